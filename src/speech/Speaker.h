#pragma once

#include "core/SpeakingState.h"

#include <QString>

#include <functional>

namespace parlavox {

class DebugLog;
class SpeechEngine;
class SpokenHistory;

// What speaking reads from and shows in the main window.
class SpeakerView
{
public:
    virtual ~SpeakerView() = default;
    virtual bool muted() const = 0;              // the mute check box
    virtual bool defaultVoiceFemale() const = 0; // the default-voice option
    virtual void appendSpokenLine(const QString& line) = 0; // "Spoken words" list, scrolled to the new line
    virtual void applyVoice(bool male) = 0;      // puts the male or female voice settings into the engine
    virtual void showHistory(const SpokenHistory& history) = 0; // the four history boxes
    virtual void writeConversation(const QString& text) = 0;    // the conversation log
    virtual void setBusy(bool busy) = 0;         // the busy pointer
};

// How a text from outside the messaging client is spoken.
struct SpeakOptions
{
    bool whileSignedOut = false; // spoken and logged whether or not the user is signed in to the client
    QString conversationText;    // the conversation log's line, when it is longer than what is spoken
};

// The one path by which anything is spoken.
class Speaker
{
public:
    using TextSource = std::function<QString(int)>;

    Speaker(SpeechEngine* engine, SpokenHistory& history, SpeakingState& state, SpeakerView& view,
            const DebugLog& log, TextSource loadText);

    // Voice: "M" male, "" the default voice, anything else female. Throws ProgramError
    // when the engine fails.
    void Speak(QString Text, bool OverruleMute, QString Voice, bool IsRepeat, const SpeakOptions& options = {});

    // Adds the text to the history shown for the repeat keys.
    void SpeakArray(const QString& text, const QString& voice);

    // Stops all speech at once.
    void stopAll();

    void setEngine(SpeechEngine* engine) { m_engine = engine; }

private:
    SpeechEngine* m_engine;
    SpokenHistory& m_history;
    SpeakingState& m_state;
    SpeakerView& m_view;
    const DebugLog& m_log;
    TextSource m_loadText;
};

} // namespace parlavox
