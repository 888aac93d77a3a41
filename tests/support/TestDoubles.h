#pragma once

// Stand-ins for the program's host interfaces, for tests and benchmarks that drive
// the subsystems without the window.
#include "contacts/BuddyListContext.h"
#include "messenger/MessengerEvents.h"
#include "platform/MessageBoxes.h"
#include "speech/Speaker.h"
#include "speech/SpeechEngine.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

namespace doubles {

using parlavox::MessengerOptions;

// Texts by number: "text N" unless a test gives its own.
using Texts = parlavox::TextSource;
inline QString numberedText(int number)
{
    return QStringLiteral("text %1").arg(number);
}

// The values the contact table reads, set by the test (or those of `follow`, when
// given); the state boxes follow the options' phrases unless `stateBox` is given.
class Context : public parlavox::BuddyListContext
{
public:
    explicit Context(Texts texts = numberedText, const MessengerOptions* follow = nullptr)
        : texts(std::move(texts)), m_follow(follow)
    {}
    bool useMyNames() const override { return current().useMyNames; }
    bool defaultVoiceFemale() const override { return female; }
    QString stateBoxText(int code) const override
    {
        if (stateBox)
            return stateBox(code);
        const MessengerOptions& values = current();
        switch (code) {
        case 10:
            return values.online;
        case 11:
            return values.offline;
        case 12:
            return values.away;
        case 13:
            return values.busy;
        default:
            return {};
        }
    }
    QString loadText(int number) const override { return texts(number); }

    MessengerOptions options;
    bool female = false;
    std::function<QString(int)> stateBox;
    Texts texts;

private:
    const MessengerOptions& current() const { return m_follow ? *m_follow : options; }
    const MessengerOptions* m_follow;
};

// Records what the event handlers ask of the rest of the program.
class MessengerHost : public parlavox::MessengerEventsHost
{
public:
    void showOnlineState(bool online) override { calls << (online ? "caption online" : "caption offline"); }
    void UpdateCheck(bool manual) override { calls << (manual ? "update check manual" : "update check"); }
    void closeStatus() override { calls << QStringLiteral("close status"); }
    int messageBox(const QString& text, int style, const QString& title) override
    {
        return boxes ? boxes->show(text, style, title) : answer;
    }
    void openAddress(const QString& address) override { calls << QStringLiteral("open ") + address; }

    QStringList calls;
    parlavox::MessageBoxes* boxes = nullptr; // asked when set, else `answer` is given
    int answer = parlavox::MsgBox::AnswerNo;
};

// The window as the speaker shows its texts.
class SpeakerWindow : public parlavox::SpeakerView
{
public:
    void appendSpokenLine(const QString& line) override
    {
        ++lineCount;
        if (keepLines)
            lines.append(line);
    }
    void showHistory(const parlavox::SpokenHistory&) override { ++historyShown; }
    void setBusy(bool busy) override { busyDepth += busy ? 1 : -1; }

    bool keepLines = true;
    QStringList lines;
    int lineCount = 0;
    int historyShown = 0;
    int busyDepth = 0;
};

// An engine with two voices (male, female) that records what it is asked to say.
class RecordingEngine : public parlavox::SpeechEngine
{
public:
    QStringList voiceDescriptions() const override { return {QStringLiteral("male"), QStringLiteral("female")}; }
    bool isFemaleVoice(int index) const override { return index == 1; }
    void setVoice(int index) override
    {
        voices.append(index);
        currentVoice = index;
    }
    void setRate(int rate) override { rates.append(rate); }
    void setVolume(int volume) override { volumes.append(volume); }
    void speak(const QString& text, int flags) override
    {
        if (keepTexts) {
            calls.append({text, flags});
            if (!text.isEmpty()) {
                texts.append(text);
                voiceOfText.append(currentVoice);
            }
        }
        ++spokenCount;
    }

    bool keepTexts = true;
    QList<QPair<QString, int>> calls;
    QStringList texts;                 // what was said, stops left out
    QList<int> voiceOfText;            // the voice each of them was said with
    QList<int> voices, rates, volumes; // as they were set
    int currentVoice = -1;
    int spokenCount = 0;
};

// The messages of a log file of the program (debug or conversation log), without their date and time.
inline QStringList logMessages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.mid(20); // "yyyy-MM-dd HH:mm:ss "
    return lines;
}

// Speaking options whose male voice is engine voice 0 and female voice 1.
inline parlavox::SpeakingOptions twoVoices()
{
    parlavox::SpeakingOptions options;
    options.male.index = 0;
    options.male.description = QStringLiteral("male");
    options.female.index = 1;
    options.female.description = QStringLiteral("female");
    return options;
}

} // namespace doubles
