#pragma once

#include "speech/AudioSink.h"
#include "speech/SpeechBacklog.h"
#include "speech/SpeechEngine.h"

#include <QByteArray>
#include <condition_variable>
#include <espeak-ng/speak_lib.h>
#include <memory>
#include <mutex>
#include <thread>

struct sonicStreamStruct;

namespace parlavox {

// Speech through espeak-ng in retrieval mode: a worker thread of ours feeds
// espeak one text at a time, espeak's own thread hands the PCM to the sink,
// and the sink plays it on its thread. The UI thread only queues.
// espeak-ng is one per process: it is started with the first engine and stays
// up; only one engine may exist at a time.
class EspeakSpeechEngine : public SpeechEngine
{
    Q_OBJECT
public:
    // Throws ProgramError (429) when espeak-ng cannot start, has no voices or is in use by another engine.
    explicit EspeakSpeechEngine(std::unique_ptr<AudioSink> sink, QObject* parent = nullptr);
    ~EspeakSpeechEngine() override;

    QStringList voiceDescriptions() const override;
    bool isFemaleVoice(int index) const override;
    // The languages espeak-ng lists for the voice, its own first ("en-gb", "en").
    QStringList voiceLanguages(int index) const override;
    void setVoice(int index) override;
    void setRate(int rate) override;
    void setVolume(int volume) override;
    void setLanguage(const QString& code) override;
    QString language() const override;
    void speak(const QString& text, int flags) override;

    int voice() const { return m_voice; }
    int rate() const { return m_rate; }
    int volume() const { return m_volume; }

    // The text as espeak's SSML reader must get it so every character is read as typed.
    static QString escapeMarkup(const QString& text);
    // Speed factor of a rate: 3 to the power rate/10.
    static double speedOfRate(int rate);
    // Starts espeak-ng and reads its voices, once per process, so that an engine
    // made later (on any thread) starts at once; the program calls it on a
    // thread of its own while the window is built.
    static void prepare();
    // Length of espeak-ng's synthesis buffer: the first samples of a text are handed over this soon.
    static constexpr int synthesisBufferMilliseconds = 10;

private:
    struct Voice
    {
        QString description;
        QByteArray espeakName;
        bool female = false;
        QStringList languages;
    };
    // A text about to be synthesized, with the settings of the moment it was queued.
    struct Utterance : SpeechBacklog::Entry
    {
        quint64 generation = 0;
    };

    struct Start
    {
        int sampleRate = 0;
        QList<Voice> voices;
    };
    static const Start& started();
    static QList<Voice> listVoices();
    static int synthCallback(short* samples, int count, espeak_EVENT* events);
    int onSynth(short* samples, int count, const espeak_EVENT* events);
    // Drops what is queued and cuts the current text; `giveBack` hands the freed memory to the system.
    void purge(bool giveBack);
    void runWorker();
    void synthesize(const Utterance& utterance);
    // Emits errorOccurred on the engine's thread; warn() also prints the message.
    void reportError(const QString& message);
    void warn(const QString& message);

    std::unique_ptr<AudioSink> m_sink;
    QList<Voice> m_voices;
    int m_sampleRate = 22050;

    // Settings of later speech; UI thread.
    int m_voice = 0;
    int m_rate = 0;
    int m_volume = 100;
    QString m_language = QStringLiteral("en");

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Kept as text until just before it is played: a long backlog costs little memory.
    SpeechBacklog m_queue;
    quint64 m_generation = 0;        // raised by every purge
    quint64 m_currentGeneration = 0; // of the text espeak is synthesizing
    bool m_synthesizing = false;
    bool m_stopping = false;

    // Worker and espeak-thread state for the text being synthesized.
    QByteArray m_espeakVoice;
    int m_espeakRate = -1;
    int m_espeakVolume = -1;
    sonicStreamStruct* m_sonic = nullptr;
    bool m_silent = false;
    bool m_leadingSilence = false; // no sample of the text has been handed over yet

    std::thread m_worker;
};

} // namespace parlavox
