#pragma once

#include "core/GetText.h"
#include "core/SpeakingState.h"
#include "speech/SpeakingOptions.h"

#include <QString>
#include <functional>
#include <optional>

namespace parlavox {

class ConversationLog;
class DebugLog;
class SpeechEngine;
class SpokenHistory;

// What speaking shows in the main window.
class SpeakerView
{
public:
    virtual ~SpeakerView() = default;
    virtual void appendSpokenLine(const QString& line) = 0;     // "Spoken words" list, scrolled to the new line
    virtual void showHistory(const SpokenHistory& history) = 0; // the four history boxes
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
    Speaker(SpeechEngine* engine, SpokenHistory& history, SpeakingState& state, SpeakerView& view,
            const ConversationLog& conversations, const DebugLog& log, TextSource loadText);

    // The user's choices as they are now; a changed voice reaches the engine with the next text.
    void setOptions(const SpeakingOptions& options) { m_options = options; }
    const SpeakingOptions& options() const { return m_options; }
    // The engine in use changed or reconnected: the next text sets its voice again.
    void engineChanged() { m_appliedVoice.reset(); }

    // Voice: "M" male, "" the default voice, anything else female. Throws ProgramError
    // when the engine fails.
    void Speak(QString Text, bool OverruleMute, QString Voice, bool IsRepeat, const SpeakOptions& options = {});

    // Adds the text to the history shown for the repeat keys.
    void SpeakArray(const QString& text, const QString& voice);

    // Stops all speech at once.
    void stopAll();

    void setEngine(SpeechEngine* engine)
    {
        m_engine = engine;
        m_appliedVoice.reset();
    }

private:
    // Writes the voice's log lines for every text; the engine gets the settings only when
    // they differ from those it has.
    void applyVoice(bool male);

    struct AppliedVoice
    {
        bool male = true;
        VoiceSetting setting;
    };

    SpeechEngine* m_engine;
    SpokenHistory& m_history;
    SpeakingState& m_state;
    SpeakerView& m_view;
    const ConversationLog& m_conversations;
    const DebugLog& m_log;
    TextSource m_loadText;
    SpeakingOptions m_options;
    std::optional<AppliedVoice> m_appliedVoice; // what the engine was last given
};

} // namespace parlavox
