/*
 * Takes a text through one fixed path: clean it, settle its voice, record it for the repeat keys,
 * hand it to the engine, then show it in the view and perhaps write it to the conversation log.
 * Mute or being signed out skips only the middle of that path, so a silent text still appears in
 * the view. The last voice sent to the engine is remembered in m_appliedVoice, which must be reset
 * whenever the engine is replaced or reconnects, or the new one would never get its settings.
 */
#include "speech/Speaker.h"

#include "core/ProgramError.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"
#include "speech/SpeechEngine.h"
#include "speech/SpokenHistory.h"
#include "speech/TextNormalisation.h"

namespace parlavox {

namespace {

// Lowers the busy mark however Speak leaves.
class BusyScope
{
public:
    explicit BusyScope(SpeakerView& view) : m_view(view) { m_view.setBusy(true); }
    ~BusyScope() { m_view.setBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    SpeakerView& m_view;
};

} // namespace

Speaker::Speaker(SpeechEngine* engine, SpokenHistory& history, SpeakingState& state, SpeakerView& view,
                 const ConversationLog& conversations, const DebugLog& log, TextSource loadText)
    : m_engine(engine), m_history(history), m_state(state), m_view(view), m_conversations(conversations), m_log(log),
      m_loadText(std::move(loadText))
{
}

void Speaker::Speak(QString Text, bool OverruleMute, QString Voice, bool IsRepeat, const SpeakOptions& options)
{
    const QString proc = QStringLiteral("Speak");
    BusyScope busy(m_view);
    m_log.DebugWrite(proc, [&] { return QStringLiteral("Text to speak :") + Text; });

    QString listPrefix;
    QString conversation = options.conversationText;
    // Decides both whether the text may be spoken and whether it may be logged. OverruleMute lifts
    // only the first limit: signed out, without whileSignedOut, an overruled text is spoken and
    // shown but not written to the conversation log.
    const bool signedIn = m_state.online || options.whileSignedOut;
    const bool muted = m_options.muted;
    if (muted) {
        m_log.DebugWrite(proc, OverruleMute ? QStringLiteral("Mute is on but overruled by /talk")
                                            : QStringLiteral("Mute is on, nothing is spoken"));
        listPrefix = m_loadText(OverruleMute ? 114 : 13) + QStringLiteral(": ");
    }

    if (!muted || OverruleMute) {
        if (!signedIn && !OverruleMute) {
            m_log.DebugWrite(proc, QStringLiteral("Not online, nothing spoken"));
        } else {
            m_log.DebugWrite(proc, QStringLiteral("Checking for illegal characters"));
            m_log.DebugWrite(proc, QStringLiteral(" - Known illegal characters are: <>"));
            // Text is changed in place, so the history, the engine, the view and the log all get
            // the cleaned form: "<b>" becomes "(b)". A text that is not spoken skips this and is
            // shown as it came.
            Text.replace(QLatin1Char('<'), QLatin1Char('(')).replace(QLatin1Char('>'), QLatin1Char(')'));
            Text = RemoveRepeatedCharacters(Text, m_log);
            if (!conversation.isEmpty()) {
                conversation.replace(QLatin1Char('<'), QLatin1Char('(')).replace(QLatin1Char('>'), QLatin1Char(')'));
                // The spoken part is in the debug log already.
                DebugLog quiet{QString()};
                quiet.setEnabled(false);
                conversation = RemoveRepeatedCharacters(conversation, quiet);
            }

            m_log.DebugWrite(proc, QStringLiteral("Setting the voice"));
            if (!Voice.isEmpty()) {
                m_log.DebugWrite(proc, [&] { return QStringLiteral("Setting the voice to ") + Voice; });
            } else {
                m_log.DebugWrite(proc, QStringLiteral("Setting the voice to default"));
                // Filled in before SpeakArray runs, so the history holds a definite letter and not
                // the empty string.
                Voice = m_options.defaultVoiceFemale ? QStringLiteral("F") : QStringLiteral("M");
            }
            applyVoice(Voice == QLatin1String("M"));
            // A repeated text came from the history already; pushing it again would add a
            // duplicate.
            if (!IsRepeat)
                SpeakArray(Text, Voice);
            m_log.DebugWrite(proc, [&] { return QStringLiteral("Speaking text: ") + Text; });
            // Without an engine the text is in the history by now, but the throw skips the view's
            // line and the conversation log. BusyScope still lowers the busy mark.
            if (!m_engine)
                throw ProgramError(91, QStringLiteral("Object variable or With block variable not set"), proc);
            m_engine->speak(Text, m_state.speakFlags);
        }
    }

    m_view.appendSpokenLine(listPrefix + Text);
    if (m_state.saveConversations && signedIn)
        m_conversations.write(conversation.isEmpty() ? Text : conversation);
}

namespace {

// Runs one engine call; a failure keeps the engine's setting as it was.
template <typename Call> void tryEngineCall(Call&& call)
{
    // Each setting gets its own call, so a rejected rate does not keep the volume from being set.
    // Exceptions other than ProgramError pass through.
    try {
        call();
    } catch (const ProgramError&) {
    }
}

} // namespace

void Speaker::applyVoice(bool male)
{
    const VoiceSetting& setting = male ? m_options.male : m_options.female;
    const QString word = male ? QStringLiteral("male") : QStringLiteral("female");
    const QString label = male ? QStringLiteral("SetVoiceMale") : QStringLiteral("SetVoiceFemale");
    // A debug log that cannot be written must not stop the voice from being set, so its error ends
    // here.
    auto logged = [&](const QString& proc, const auto& makeText) {
        try {
            m_log.DebugWrite(proc, makeText);
        } catch (const ProgramError&) {
        }
    };
    logged(QStringLiteral("SetVoice"),
           [&] { return QStringLiteral("Setting %1 voice to ").arg(word) + setting.description; });
    if (!m_engine)
        return;
    if (setting.speed)
        logged(label, [&] {
            return QStringLiteral("Setting %1 voice speed to ").arg(word) + QString::number(*setting.speed);
        });
    if (setting.volume)
        logged(label, [&] {
            return QStringLiteral("Setting %1 voice volume to ").arg(word) + QString::number(*setting.volume);
        });
    // Only the last voice sent is remembered, so going from male to female and back sends the
    // settings each time. The comparison covers the whole VoiceSetting, so a new fallback index
    // alone also sends everything again.
    if (m_appliedVoice && m_appliedVoice->male == male && m_appliedVoice->setting == setting)
        return;
    tryEngineCall([&] { m_engine->setVoice(setting.index); });
    if (setting.speed)
        tryEngineCall([&] { m_engine->setRate(*setting.speed); });
    if (setting.volume)
        tryEngineCall([&] { m_engine->setVolume(*setting.volume); });
    if (setting.fallbackIndex >= 0)
        m_engine->setFallbackVoice(setting.fallbackIndex);
    // Recorded even when a call above was refused, so the same refused value is not tried again
    // with every text; a changed setting or an engine reset brings the next attempt.
    m_appliedVoice = AppliedVoice{male, setting};
}

void Speaker::SpeakArray(const QString& text, const QString& voice)
{
    m_log.DebugWrite(QStringLiteral("Speak"), QStringLiteral("Text to array (for 'say what' keys)"));
    m_history.push(text, voice);
    m_view.showHistory(m_history);
}

void Speaker::stopAll()
{
    if (!m_engine)
        throw ProgramError(91, QStringLiteral("Object variable or With block variable not set"), QStringLiteral("Speak"));
    m_engine->speak(QString(), SpeechEngine::PurgeBeforeSpeak);
}

} // namespace parlavox
