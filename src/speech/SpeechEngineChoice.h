#pragma once

#include "speech/SpeechEngine.h"

#include <memory>
#include <optional>

namespace parlavox {

class DebugLog;
class SpeechdSpeechEngine;

// The engine the program speaks through: the built-in one, or the desktop's speech service
// (speech-dispatcher) when the user chose it; PARLAVOX_SPEECH=speechd|espeak overrides the
// choice. The service speaks with the built-in engine standing in while it is away.
class SpeechEngineChoice : public SpeechEngine
{
    Q_OBJECT
public:
    // Throws ProgramError when PARLAVOX_SPEECH holds something else.
    SpeechEngineChoice(std::unique_ptr<SpeechEngine> builtIn, const DebugLog& log, QObject* parent = nullptr);
    ~SpeechEngineChoice() override;

    // The user's choice; it takes effect with the next text (voicesChanged follows when the
    // engine in use changes).
    void useService(bool use);
    bool serviceInUse() const;
    SpeechEngine& builtIn() { return *m_builtIn; }
    // The built-in voice that speaks in the service's place while it is away.
    void setFallbackVoice(int builtInIndex) override;

    QStringList voiceDescriptions() const override;
    bool isFemaleVoice(int index) const override;
    bool isMaleVoice(int index) const override;
    QStringList voiceLanguages(int index) const override;
    void setVoice(int index) override;
    void setRate(int rate) override;
    void setVolume(int volume) override;
    // Both engines get it.
    void setLanguage(const QString& code) override;
    // As given, with its region: the language the texts are written in.
    QString language() const override;
    // A stop (an empty text with PurgeBeforeSpeak) silences both engines' own speech.
    void speak(const QString& text, int flags) override;

signals:
    // The voices of the engine in use changed, or another engine is in use: the voice lists
    // are filled again.
    void voicesChanged();
    // Another engine speaks now, or the service came back: its voice settings must be given again.
    void engineInUseChanged();

private:
    SpeechEngine& inUse() const;
    void note(const QString& text) const;

    std::unique_ptr<SpeechEngine> m_builtIn;
    std::unique_ptr<SpeechdSpeechEngine> m_service; // made when first chosen
    const DebugLog& m_log;
    std::optional<bool> m_override;
    bool m_chosen = false;
    QString m_language = QStringLiteral("en");
};

// The built-in engine (createSpeechEngine) inside a choice.
std::unique_ptr<SpeechEngineChoice> createSpeechEngineChoice(const DebugLog& log, QObject* parent = nullptr);

} // namespace parlavox
