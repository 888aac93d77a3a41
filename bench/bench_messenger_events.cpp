// Cost of handling the client's events, with the debug log on against the same
// run with it off:
//  - 1 000 incoming messages back to back (name in front, abbreviations, Speak);
//  - 2 000 contacts signing in one after the other into an empty contact table.
// Speak is the real one on an engine that drops every text, so the figures are
// the program's own work plus the debug log, not speech.
// Usage: bench_messenger_events [rounds]   (median of the rounds, default 5)

#include "BenchSupport.h"
#include "NullSpeechEngine.h"
#include "TestDoubles.h"
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "core/SpeakingState.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerEvents.h"
#include "messenger/SpokenMessageRoad.h"
#include "platform/RecordingMessageBoxes.h"
#include "speech/Abbreviations.h"
#include "speech/Speaker.h"
#include "speech/SpeechEngine.h"
#include "speech/SpokenHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace parlavox;
using Clock = std::chrono::steady_clock;

using parlavox::bench::median;

namespace {

using NullEngine = parlavox::bench::NullSpeechEngine;

QString text(int number)
{
    switch (number) {
    case 29:
        return QStringLiteral("says");
    case 30:
        return QStringLiteral("is online.");
    default:
        return QStringLiteral("text %1").arg(number);
    }
}

// The rest of the program as the events, the contact table and Speak see it; the spoken-words list is kept.
struct BenchWindow : doubles::MessengerHost, doubles::SpeakerWindow
{
    BenchWindow() : context(&text)
    {
        options.notifyNewEmail = true;
        options.introduceUser = true;
        options.firstName = true;
        options.notifyUserState = true;
        options.says = text(29);
        options.online = text(30);
        context.stateBox = [](int) { return text(30); };
    }

    MessengerOptions options;
    doubles::Context context;
};

struct Result
{
    double messages; // microseconds per message
    double signIns;  // microseconds per sign-in
};

Result runOnce(bool debugLog)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
    DebugLog log(dir.path());
    log.setEnabled(debugLog);
    Abbreviations abbreviations;
    QFile::copy(QStringLiteral(PARLAVOX_SOURCE_DIR "/data/Parlavox.Txt"), Abbreviations::userFilePath(dir.path()));
    abbreviations.EmoticonRead(dir.path(), log);

    BenchWindow window;
    RecordingMessageBoxes boxes;
    BuddyList buddies(window.context, boxes);
    SpeakingState speaking;
    speaking.online = true;
    NullEngine engine;
    SpokenHistory history;
    const ConversationLog conversations(dir.path(), log);
    Speaker speaker(&engine, history, speaking, window, conversations, log, &text);
    SpokenMessageRoad road(abbreviations, log, [](const char*, const std::function<void()>& body) { body(); });
    road.setSpeaker(&speaker);
    MessengerEvents events(window, road, buddies, speaking, log, &text);
    events.setOptions(window.options);

    // Messages from 50 contacts already in the table.
    for (int i = 0; i < 50; ++i)
        buddies.ListAdd(QStringLiteral("friend%1@example.org").arg(i), QStringLiteral("Friend Number%1").arg(i), 10);
    const QStringList texts{
        QStringLiteral("are you coming tonight? :) brb"), QStringLiteral("LOL that was great!!! see you tmrw"),
        QStringLiteral("the meeting moved to Tuesday, 10 am; btw bring the slides"), QStringLiteral("ok")};
    std::vector<MessengerContact> senders;
    for (int i = 0; i < 50; ++i)
        senders.push_back(
            {QStringLiteral("Friend Number%1").arg(i), QStringLiteral("friend%1@example.org").arg(i), MSTATE_ONLINE});

    const auto messagesStart = Clock::now();
    for (int i = 0; i < 1000; ++i)
        events.OnTextReceived(senders[i % senders.size()], QString(), texts.at(i % texts.size()));
    const auto messagesTime = Clock::now() - messagesStart;

    BuddyList fresh(window.context, boxes);
    MessengerEvents signIns(window, road, fresh, speaking, log, &text);
    signIns.setOptions(window.options);
    std::vector<MessengerContact> contacts;
    for (int i = 0; i < 2000; ++i)
        contacts.push_back(
            {QStringLiteral("Contact %1").arg(i), QStringLiteral("contact%1@example.org").arg(i), MSTATE_ONLINE});
    const auto signInStart = Clock::now();
    for (const MessengerContact& contact : contacts)
        signIns.OnUserStateChanged(contact);
    const auto signInTime = Clock::now() - signInStart;

    if (window.lines.size() != 1000 + 2000 || fresh.BuddyCount() != 2000)
        std::fprintf(stderr, "unexpected result: %d lines spoken, %d contacts\n", int(window.lines.size()),
                     fresh.BuddyCount());
    return {std::chrono::duration<double, std::micro>(messagesTime).count() / 1000,
            std::chrono::duration<double, std::micro>(signInTime).count() / 2000};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> messagesOn, messagesOff, signInsOn, signInsOff;
    for (int round = 0; round < rounds; ++round) {
        const Result off = runOnce(false);
        const Result on = runOnce(true);
        messagesOff.push_back(off.messages);
        signInsOff.push_back(off.signIns);
        messagesOn.push_back(on.messages);
        signInsOn.push_back(on.signIns);
    }
    const double mOn = median(messagesOn), mOff = median(messagesOff);
    const double sOn = median(signInsOn), sOff = median(signInsOff);
    std::printf("median of %d rounds, time per event\n", rounds);
    std::printf("1000 messages:  debug log on %8.1f us, off %8.1f us, ratio %.1f\n", mOn, mOff, mOn / mOff);
    std::printf("2000 sign-ins:  debug log on %8.1f us, off %8.1f us, ratio %.1f\n", sOn, sOff, sOn / sOff);
    // The log's cost is one write() a line (about 17 lines a message), so that a kill loses nothing.
    std::printf("goal: messages with the debug log on at most 2x off: %s\n", mOn / mOff <= 2 ? "met" : "not met");
    return 0;
}
