// Desktop notifications against client messages, through the same message road:
//  - the cost of one notification (the source's checks, markup, contact lookup, then
//    the message rules and Speak) against one client message, both from 50 known senders;
//  - resident size over 10 000 notifications from ever new senders and ids, after the
//    first 1 000 against after all of them (the sender records stop at 1 000).
// Speak is the real one on an engine that drops every text; the debug log is off.
// Usage: bench_notifications [rounds]   (median of the rounds, default 5)

#include "BenchSupport.h"
#include "NullSpeechEngine.h"
#include "TestDoubles.h"
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "core/SpeakingState.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerEvents.h"
#include "messenger/NotificationSource.h"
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
#include <unistd.h>
#include <vector>

using namespace parlavox;
using Clock = std::chrono::steady_clock;

using parlavox::bench::median;

namespace {

using NullEngine = parlavox::bench::NullSpeechEngine;

// The rest of the program as the events and Speak see it; listed lines are counted, not kept.
struct BenchWindow : doubles::MessengerHost, doubles::SpeakerWindow
{
    BenchWindow()
    {
        keepLines = false;
        options.introduceUser = true;
        options.firstName = true;
        options.says = QStringLiteral("says");
        options.speakNotifications = true;
        options.notificationApps = QStringLiteral("Signal;Element;Telegram Desktop;Slack;Thunderbird");
        context.stateBox = [](int) { return QString(); };
    }

    MessengerOptions options;
    doubles::Context context;
};

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct World
{
    QTemporaryDir dir;
    DebugLog log{dir.path()};
    Abbreviations abbreviations;
    BenchWindow window;
    RecordingMessageBoxes boxes;
    BuddyList buddies{window.context, boxes};
    SpeakingState speaking;
    NullEngine engine;
    SpokenHistory history;
    ConversationLog conversations{dir.path(), log};
    Speaker speaker{&engine, history, speaking, window, conversations, log, &doubles::numberedText};
    SpokenMessageRoad road{abbreviations, log, [](const char*, const std::function<void()>& body) { body(); }};
    MessengerEvents events{window, road, buddies, speaking, log, &doubles::numberedText};
    NotificationSource source{events, buddies, log, [](const char*, const std::function<void()>& body) { body(); }};

    World()
    {
        QDir(dir.path()).mkpath(QStringLiteral("DebugLogs"));
        log.setEnabled(false);
        QFile::copy(QStringLiteral(PARLAVOX_SOURCE_DIR "/data/Parlavox.Txt"), Abbreviations::userFilePath(dir.path()));
        abbreviations.EmoticonRead(dir.path(), log);
        road.setSpeaker(&speaker);
        events.setOptions(window.options);
        speaking.online = true;
    }
};

const QStringList kTexts{QStringLiteral("are you coming tonight? :) brb"),
                         QStringLiteral("LOL that was great!!! see you tmrw"),
                         QStringLiteral("the meeting moved to Tuesday, 10 am; btw bring the slides"),
                         QStringLiteral("ok")};

struct Costs
{
    double message;      // microseconds per client message
    double notification; // microseconds per notification
};

Costs runCosts(int count)
{
    World world;
    std::vector<MessengerContact> senders;
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("Friend Number%1").arg(i);
        world.buddies.ListAdd(QStringLiteral("friend%1@example.org").arg(i), name, 10);
        world.buddies.ListAdd(NotificationSource::senderKey(QStringLiteral("Signal"), name), name, 9);
        senders.push_back({name, QStringLiteral("friend%1@example.org").arg(i), MSTATE_ONLINE});
    }
    const auto messagesStart = Clock::now();
    for (int i = 0; i < count; ++i)
        world.events.OnTextReceived(senders[i % senders.size()], QString(), kTexts.at(i % kTexts.size()));
    const auto messagesTime = Clock::now() - messagesStart;

    std::vector<DesktopNotification> notifications;
    for (int i = 0; i < count; ++i) {
        DesktopNotification n;
        n.appName = QStringLiteral("Signal");
        n.summary = senders[i % senders.size()].friendlyName;
        n.body = kTexts.at(i % kTexts.size());
        notifications.push_back(n);
    }
    const auto notificationsStart = Clock::now();
    for (const DesktopNotification& n : notifications) {
        world.source.take(n);
        world.source.handleWaiting();
    }
    const auto notificationsTime = Clock::now() - notificationsStart;
    if (world.window.lineCount != 2 * count)
        std::fprintf(stderr, "unexpected result: %d lines spoken\n", world.window.lineCount);
    return {std::chrono::duration<double, std::micro>(messagesTime).count() / count,
            std::chrono::duration<double, std::micro>(notificationsTime).count() / count};
}

// Resident size after the first 1 000 and after 10 000 notifications.
std::pair<long, long> runResident()
{
    World world;
    long afterFirst = 0;
    for (int i = 0; i < 10000; ++i) {
        DesktopNotification n;
        n.appId = QStringLiteral("org.signal.Signal");
        n.gtkId = QString::number(i);
        n.summary = QStringLiteral("Sender %1").arg(i);
        n.body = kTexts.at(i % kTexts.size()) + QStringLiteral(" <b>%1</b>").arg(i);
        world.source.take(n);
        world.source.handleWaiting();
        if (i == 999)
            afterFirst = residentKiB();
    }
    return {afterFirst, residentKiB()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> messages, notifications;
    for (int round = 0; round < rounds; ++round) {
        const Costs costs = runCosts(2000);
        messages.push_back(costs.message);
        notifications.push_back(costs.notification);
    }
    const double m = median(messages), n = median(notifications);
    std::printf("median of %d rounds, 2000 events each, time per event\n", rounds);
    std::printf("notification %8.1f us, client message %8.1f us, ratio %.2f (goal <= 1.5)\n", n, m, n / m);
    const auto [first, all] = runResident();
    std::printf("resident size: after 1000 notifications %ld KiB, after 10000 %ld KiB, ratio %.2f (flat: about 1)\n",
                first, all, first > 0 ? double(all) / first : 0.0);
    return 0;
}
