#pragma once

#include "speech/SpeechEngine.h"

#include <QList>
#include <memory>

namespace parlavox {

// Speech through the desktop's speech service (speech-dispatcher, over libspeechd), as a client
// of its own ("parlavox") at text priority, so that a screen reader (message priority) never
// waits behind it. The texts go to the service one at a time, in order, each with its own voice;
// one that the screen reader's speech cancelled goes again from the sentence it was in (SSML
// index marks), as often as it is cut off. A cut-off of its own cancels only this client's
// speech, and a text it cancelled itself is not resumed.
//
// Every call to the service runs on a thread of the engine's own, so a missing, slow or dying
// service never holds up the caller. While the service cannot be reached, texts (also those
// waiting when it went away, and the one it was reading from the sentence it had reached) go to
// `fallback` on the caller's thread; the next text tries the service again.
class SpeechdSpeechEngine : public SpeechEngine
{
    Q_OBJECT
public:
    // The symbolic voices listed before the service's own: the service picks a male or female
    // voice of the language, as its modules report no gender.
    static constexpr int SymbolicVoices = 2;

    explicit SpeechdSpeechEngine(SpeechEngine& fallback, QObject* parent = nullptr);
    ~SpeechdSpeechEngine() override;

    // "MALE1", "FEMALE1", then the service's voices of the language (once it has listed them).
    QStringList voiceDescriptions() const override;
    bool isFemaleVoice(int index) const override;
    // Only MALE1 is known to be male: the service's own voices have no gender.
    bool isMaleVoice(int index) const override;
    // MALE1 and FEMALE1 speak the language sent; the service's voices their own.
    QStringList voiceLanguages(int index) const override;
    void setVoice(int index) override;
    // -10..10 as the service's -100..100.
    void setRate(int rate) override;
    // 0..100 as the service's -100..100, so 100 is the service's normal loudness.
    void setVolume(int volume) override;
    // ISO 639-1 code of the texts: the service reads them with a voice of that language.
    void setLanguage(const QString& code) override;
    // The ISO 639-1 code sent to the service ("pt" for "pt-BR").
    QString language() const override;
    void speak(const QString& text, int flags) override;

    // The fallback engine's voice for the texts spoken while the service is away.
    void setFallbackVoice(int index);
    // Connects now rather than at the first text, so that the voices are listed early.
    void connectNow();

signals:
    // The list of voiceDescriptions() changed (the service listed its voices, or the language changed).
    void voicesChanged();
    // The service could not be reached or went away; said once until it is back.
    void serviceLost(const QString& reason);
    // The service answers again after it was lost.
    void serviceBack();
    // A line for the debug log (a sentence given up after being cut off again and again).
    void debugLine(const QString& line);

private:
    struct NamedVoice
    {
        QString name;
        QString language;
    };
    class Worker;

    void takeVoices(const QList<NamedVoice>& voices);
    void updateDescriptions();

    SpeechEngine& m_fallback;
    QList<NamedVoice> m_allVoices;
    QStringList m_descriptions;
    QString m_language = QStringLiteral("en");
    int m_voice = 0;
    int m_rate = 0;
    int m_volume = 100;
    int m_fallbackVoice = 0;
    std::unique_ptr<Worker> m_worker;
};

} // namespace parlavox
