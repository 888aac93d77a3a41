#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace parlavox {

// The text-to-speech engine the program speaks through. All calls are made on
// the UI thread and return at once; synthesis and playback run elsewhere.
class SpeechEngine : public QObject
{
    Q_OBJECT
public:
    // Flags of speak(), as numbers: 9 queues behind current speech, 11 cuts it
    // off first, 2 with an empty text stops all speech.
    enum Flag
    {
        Async = 1,
        PurgeBeforeSpeak = 2,
        IsXml = 8,
    };

    using QObject::QObject;
    ~SpeechEngine() override = default;

    // Descriptions of every installed voice, always in the same order; an
    // index into this list selects a voice.
    virtual QStringList voiceDescriptions() const = 0;
    // Whether the voice at this index speaks with a female voice (unknown: false).
    virtual bool isFemaleVoice(int index) const
    {
        Q_UNUSED(index);
        return false;
    }
    // Whether the voice at this index speaks with a male voice (unknown: when it is not female).
    virtual bool isMaleVoice(int index) const { return !isFemaleVoice(index); }
    // The languages the voice at this index speaks, the most fitting first, as lower-case tags
    // ("pt-br", "pt"); empty when the engine cannot tell.
    virtual QStringList voiceLanguages(int index) const
    {
        Q_UNUSED(index);
        return {};
    }
    // Makes the voice at this index the one later speech uses. Throws ProgramError when out of range.
    virtual void setVoice(int index) = 0;
    // Speed of later speech, -10 (a third of normal) to 10 (three times). Throws ProgramError when out of range.
    virtual void setRate(int rate) = 0;
    // Loudness of later speech, 0 to 100. Throws ProgramError when out of range.
    virtual void setVolume(int volume) = 0;
    // The built-in voice that speaks while a speech service is away; engines without one ignore it.
    virtual void setFallbackVoice(int builtInIndex) { Q_UNUSED(builtInIndex); }
    // ISO 639-1 code of the texts to come ("en", "es"), or the code with the region they are
    // written for ("pt-BR"), for an engine that picks its voice by language; an engine whose
    // voices name their language only keeps it.
    virtual void setLanguage(const QString& code) { Q_UNUSED(code); }
    // The language last given to setLanguage, as given ("en" until then).
    virtual QString language() const { return QStringLiteral("en"); }
    // Queues the text (or purges first, by the flags) and returns at once; never waits for speech,
    // also without Async. With IsXml the text is markup, but every character is spoken as typed.
    virtual void speak(const QString& text, int flags) = 0;

signals:
    // The audio path failed (reported once per failure, never blocking the caller).
    void errorOccurred(const QString& message);
};

// The engine chosen by PARLAVOX_AUDIO: "pulse" (default), "null" (no sound) or "wav:DIR"
// (each utterance played becomes DIR/NNNNNN.wav with a line in DIR/spoken.tsv).
// Throws ProgramError when the engine cannot be created.
std::unique_ptr<SpeechEngine> createSpeechEngine(QObject* parent = nullptr);

} // namespace parlavox
