#include "speech/EspeakSpeechEngine.h"

#include "core/ProgramError.h"

#include <QDebug>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sonic.h>

namespace parlavox {

namespace {
const QString errorSource = QStringLiteral("EspeakSpeechEngine");
constexpr qint32 invalidArgument = 5;
constexpr qint32 cannotCreateEngine = 429;
constexpr int normalWordsPerMinute = 175;
// espeak-ng gets no slower below about 80 words a minute; below this rate the
// PCM is time-stretched instead.
constexpr int slowestWordsPerMinute = 90;

// Set while an engine owns the library.
std::atomic<bool>& espeakInUse()
{
    static std::atomic<bool> inUse = false;
    return inUse;
}

QString rangeText(int low, int high)
{
    return QStringLiteral("%1 to %2").arg(low).arg(high);
}
} // namespace

EspeakSpeechEngine::EspeakSpeechEngine(std::unique_ptr<AudioSink> sink, QObject* parent)
    : SpeechEngine(parent), m_sink(std::move(sink))
{
    if (espeakInUse().exchange(true))
        throw ProgramError(cannotCreateEngine, QStringLiteral("The speech engine espeak-ng is already in use."),
                           errorSource);
    const auto& [sampleRate, voices] = started();
    m_sampleRate = sampleRate;
    if (m_sampleRate <= 0) {
        espeakInUse() = false;
        throw ProgramError(cannotCreateEngine, QStringLiteral("The speech engine espeak-ng could not be started."),
                           errorSource);
    }
    m_voices = voices;
    // Loading the first voice proves the voice data is usable and makes the first text quick.
    if (m_voices.isEmpty() || espeak_SetVoiceByName(m_voices.first().espeakName.constData()) != EE_OK) {
        espeakInUse() = false;
        throw ProgramError(cannotCreateEngine,
                           QStringLiteral("No espeak-ng voices are installed; install the package espeak-ng-data."),
                           errorSource);
    }
    m_espeakVoice = m_voices.first().espeakName;
    espeak_SetSynthCallback(&EspeakSpeechEngine::synthCallback);
    m_sink->setErrorHook([this](const QString& message) { reportError(message); });
    m_sink->setBacklogHook([this] {
        // Under the lock, so the worker cannot miss it between its test and its wait.
        {
            std::lock_guard lock(m_mutex);
        }
        m_wake.notify_all();
    });
    m_sink->start(m_sampleRate);
    m_worker = std::thread(&EspeakSpeechEngine::runWorker, this);
}

// espeak-ng keeps its state in the process, and starting it again after
// espeak_Terminate hangs now and then (its queue thread misses the wake-up).
// So it is started once and stays up until the process ends; its sample rate
// and voice list are the library's own process-wide state mirrored, not ours.
// The first caller starts it; a caller on another thread meanwhile waits.
const EspeakSpeechEngine::Start& EspeakSpeechEngine::started()
{
    static const Start start = [] {
        Start result;
        result.sampleRate = espeak_Initialize(AUDIO_OUTPUT_RETRIEVAL, synthesisBufferMilliseconds, nullptr,
                                              espeakINITIALIZE_DONT_EXIT);
        if (result.sampleRate > 0)
            result.voices = listVoices();
        return result;
    }();
    return start;
}

void EspeakSpeechEngine::prepare()
{
    started();
}

EspeakSpeechEngine::~EspeakSpeechEngine()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        ++m_generation;
    }
    m_wake.notify_all();
    m_worker.join();
    m_sink->stop();
    espeakInUse() = false;
}

QList<EspeakSpeechEngine::Voice> EspeakSpeechEngine::listVoices()
{
    struct Language
    {
        QString name;
        QByteArray identifier;
        int group;
        QStringList languages;
    };
    QList<Language> languages;
    const espeak_VOICE** voices = espeak_ListVoices(nullptr);
    for (int i = 0; voices && voices[i]; ++i) {
        const espeak_VOICE* voice = voices[i];
        if (!voice->identifier || !voice->name)
            continue;
        const QByteArray identifier(voice->identifier);
        // MBROLA voices need data that is rarely installed.
        if (identifier.startsWith("mb/"))
            continue;
        // espeak lists a voice's languages as a priority byte and a string each, up to a zero byte.
        QStringList spoken;
        for (const char* entry = voice->languages; entry && *entry; entry += std::strlen(entry + 1) + 2)
            spoken.append(QString::fromLatin1(entry + 1).toLower());
        const QByteArray language = spoken.isEmpty() ? QByteArray() : spoken.first().toLatin1();
        int group = 3;
        if (language == "en-us")
            group = 0;
        else if (language == "en-gb")
            group = 1;
        else if (language.startsWith("en"))
            group = 2;
        languages.append({QString::fromUtf8(voice->name).trimmed(), identifier, group, spoken});
    }
    // English first, then by name: the same order on every run, whatever order espeak reports.
    std::sort(languages.begin(), languages.end(), [](const Language& a, const Language& b) {
        if (a.group != b.group)
            return a.group < b.group;
        const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return a.identifier < b.identifier;
    });
    QList<Voice> result;
    QStringList seen;
    for (const Language& language : languages) {
        QString name = language.name;
        if (name.isEmpty() || seen.contains(name, Qt::CaseInsensitive))
            name = QStringLiteral("%1 (%2)").arg(name, QString::fromUtf8(language.identifier)).trimmed();
        seen.append(name);
        result.append({name + QStringLiteral(" male"), language.identifier, false, language.languages});
        result.append({name + QStringLiteral(" female"), language.identifier + "+f3", true, language.languages});
    }
    return result;
}

bool EspeakSpeechEngine::isFemaleVoice(int index) const
{
    return index >= 0 && index < m_voices.size() && m_voices[index].female;
}

QStringList EspeakSpeechEngine::voiceLanguages(int index) const
{
    return index >= 0 && index < m_voices.size() ? m_voices[index].languages : QStringList();
}

void EspeakSpeechEngine::setLanguage(const QString& code)
{
    m_language = code;
}

QString EspeakSpeechEngine::language() const
{
    return m_language;
}

QStringList EspeakSpeechEngine::voiceDescriptions() const
{
    QStringList descriptions;
    descriptions.reserve(m_voices.size());
    for (const Voice& voice : m_voices)
        descriptions.append(voice.description);
    return descriptions;
}

void EspeakSpeechEngine::setVoice(int index)
{
    if (index < 0 || index >= m_voices.size())
        throw ProgramError(invalidArgument,
                           QStringLiteral("There is no voice number %1; the voices are numbered %2.")
                               .arg(QString::number(index), rangeText(0, int(m_voices.size()) - 1)),
                           errorSource);
    m_voice = index;
}

void EspeakSpeechEngine::setRate(int rate)
{
    if (rate < -10 || rate > 10)
        throw ProgramError(invalidArgument,
                           QStringLiteral("The speech rate %1 is out of range; it must be %2.")
                               .arg(QString::number(rate), rangeText(-10, 10)),
                           errorSource);
    m_rate = rate;
}

void EspeakSpeechEngine::setVolume(int volume)
{
    if (volume < 0 || volume > 100)
        throw ProgramError(invalidArgument,
                           QStringLiteral("The speech volume %1 is out of range; it must be %2.")
                               .arg(QString::number(volume), rangeText(0, 100)),
                           errorSource);
    m_volume = volume;
}

QString EspeakSpeechEngine::escapeMarkup(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

double EspeakSpeechEngine::speedOfRate(int rate)
{
    return std::pow(3.0, rate / 10.0);
}

void EspeakSpeechEngine::speak(const QString& text, int flags)
{
    // A stop (the stop key, mute) ends a session's worth of speech: the memory it and the
    // texts spoken before it freed goes back too. A cut-off before a text stays cheap.
    if (flags & PurgeBeforeSpeak)
        purge(text.isEmpty());
    if (text.isEmpty())
        return;
    // Everything is captured now, so later settings apply only to later texts.
    SpeechBacklog::Entry entry;
    entry.text = text;
    entry.markup = flags & IsXml;
    entry.voice = m_voice;
    entry.rate = m_rate;
    entry.volume = m_volume;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push(entry);
    }
    m_wake.notify_all();
}

void EspeakSpeechEngine::purge(bool giveBack)
{
    bool large = false;
    {
        std::lock_guard lock(m_mutex);
        large = m_queue.bytes() >= SpeechBacklog::kGiveBackBytes;
        m_queue.clear();
        ++m_generation;
        // Under the lock, so no chunk of the purged text can reach the sink after it.
        m_sink->purge();
    }
    m_wake.notify_all();
    if (giveBack || large)
        SpeechBacklog::giveBackFreedMemory();
}

void EspeakSpeechEngine::runWorker()
{
    for (;;) {
        Utterance utterance;
        {
            std::unique_lock lock(m_mutex);
            // Just in time: the next text is synthesized once the sink has begun playing the one
            // before, so at most one utterance of audio waits beside the one being played.
            m_wake.wait(lock, [this] { return m_stopping || (!m_queue.empty() && m_sink->utterancesWaiting() == 0); });
            if (m_stopping)
                return;
            // A purge empties the backlog, so whatever is in it belongs to the current generation.
            static_cast<SpeechBacklog::Entry&>(utterance) = m_queue.pop();
            utterance.generation = m_generation;
        }
        synthesize(utterance);
    }
}

void EspeakSpeechEngine::synthesize(const Utterance& utterance)
{
    // espeak is idle here, so the voice can be changed safely; it is slow, so only when it changes.
    const Voice& voice = m_voices.at(utterance.voice);
    if (voice.espeakName != m_espeakVoice) {
        if (espeak_SetVoiceByName(voice.espeakName.constData()) == EE_OK)
            m_espeakVoice = voice.espeakName;
        else
            warn(QStringLiteral("espeak-ng could not load the voice %1.").arg(voice.description));
    }
    const double speed = speedOfRate(utterance.rate);
    int wordsPerMinute = int(std::lround(normalWordsPerMinute * speed));
    double stretch = 1.0;
    if (wordsPerMinute < slowestWordsPerMinute) {
        wordsPerMinute = slowestWordsPerMinute;
        stretch = speed * normalWordsPerMinute / slowestWordsPerMinute;
    }
    // Each parameter is a command in espeak's queue ahead of the text: only send changes.
    if (wordsPerMinute != m_espeakRate && espeak_SetParameter(espeakRATE, wordsPerMinute, 0) == EE_OK)
        m_espeakRate = wordsPerMinute;
    if (utterance.volume != m_espeakVolume && espeak_SetParameter(espeakVOLUME, utterance.volume, 0) == EE_OK)
        m_espeakVolume = utterance.volume;

    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || utterance.generation != m_generation)
            return;
        if (stretch != 1.0) {
            m_sonic = sonicCreateStream(m_sampleRate, 1);
            if (m_sonic)
                sonicSetSpeed(m_sonic, float(stretch));
        }
        m_silent = utterance.volume == 0;
        m_leadingSilence = true;
        m_currentGeneration = utterance.generation;
        m_synthesizing = true;
        m_sink->begin({voice.description, utterance.rate, utterance.volume, utterance.text});
    }

    const QByteArray synthText = (utterance.markup ? escapeMarkup(utterance.text) : utterance.text).toUtf8();
    const unsigned int flags = espeakCHARS_UTF8 | (utterance.markup ? espeakSSML : 0);
    const espeak_ERROR result =
        espeak_Synth(synthText.constData(), size_t(synthText.size()) + 1, 0, POS_CHARACTER, 0, flags, nullptr, this);
    bool cancel = false;
    {
        std::unique_lock lock(m_mutex);
        if (result != EE_OK) {
            m_synthesizing = false;
            m_sink->end();
        } else {
            m_wake.wait(lock, [this] { return !m_synthesizing || m_stopping || m_currentGeneration != m_generation; });
            cancel = m_synthesizing;
        }
    }
    if (result != EE_OK)
        warn(QStringLiteral("espeak-ng could not speak the text (error %1).").arg(int(result)));
    if (cancel) {
        // The callback now returns 1, which stops the text at once; espeak_Cancel alone would wait for it.
        // It also drops queued parameter commands, so they are sent again next time.
        espeak_Cancel();
        m_espeakRate = -1;
        m_espeakVolume = -1;
        std::lock_guard lock(m_mutex);
        m_synthesizing = false;
    }
    if (m_sonic)
        sonicDestroyStream(m_sonic);
    m_sonic = nullptr;
}

int EspeakSpeechEngine::synthCallback(short* samples, int count, espeak_EVENT* events)
{
    if (!events || !events->user_data)
        return 1;
    return static_cast<EspeakSpeechEngine*>(events->user_data)->onSynth(samples, count, events);
}

int EspeakSpeechEngine::onSynth(short* samples, int count, const espeak_EVENT* events)
{
    bool terminated = false;
    for (const espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type == espeakEVENT_MSG_TERMINATED)
            terminated = true;
    }
    if (m_leadingSilence && !m_silent && samples) {
        // espeak-ng starts most texts with up to 13 ms of exact zeros: played, they only delay the first sound.
        // (At volume 0 every sample is zero; such a text keeps its length.)
        const short* sound = std::find_if(samples, samples + std::max(0, count), [](short s) { return s != 0; });
        count -= int(sound - samples);
        samples = const_cast<short*>(sound);
        m_leadingSilence = count <= 0;
    }
    std::vector<qint16> pcm;
    if (m_sonic) {
        if (samples && count > 0)
            sonicWriteShortToStream(m_sonic, samples, count);
        if (terminated)
            sonicFlushStream(m_sonic);
        pcm.resize(size_t(std::max(0, sonicSamplesAvailable(m_sonic))));
        if (!pcm.empty())
            pcm.resize(size_t(sonicReadShortFromStream(m_sonic, pcm.data(), int(pcm.size()))));
    } else if (samples && count > 0) {
        pcm.assign(samples, samples + count);
    }
    if (m_silent)
        std::fill(pcm.begin(), pcm.end(), qint16(0));

    std::lock_guard lock(m_mutex);
    if (!m_synthesizing || m_stopping || m_currentGeneration != m_generation)
        return 1;
    if (!pcm.empty())
        m_sink->write(pcm.data(), int(pcm.size()));
    if (terminated) {
        m_sink->end();
        m_synthesizing = false;
        m_wake.notify_all();
    }
    return 0;
}

void EspeakSpeechEngine::warn(const QString& message)
{
    qWarning().noquote() << message;
    reportError(message);
}

void EspeakSpeechEngine::reportError(const QString& message)
{
    // Called from the worker and the sink's thread; the signal is emitted on the engine's own thread.
    QMetaObject::invokeMethod(
        this, [this, message] { emit errorOccurred(message); }, Qt::QueuedConnection);
}

} // namespace parlavox
