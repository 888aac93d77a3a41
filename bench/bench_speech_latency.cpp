// Latency of the speech engine, against espeak-ng alone in the same run:
//  - speak() with flag 9 on an idle engine until the first samples reach the
//    sink, beside espeak_Synth until espeak's first PCM chunk (goal: ratio <= 3);
//  - purge (flag 2) while speaking until the sink is silent (goal: < 100 ms).
// Usage: bench_speech_latency [pulse|null|wav:DIR]   (pulse needs a server; see tests/with-pulse.sh)

#include "BenchSupport.h"
#include "speech/EspeakSpeechEngine.h"
#include "speech/NullAudioSink.h"
#include "speech/PulseAudioSink.h"
#include "speech/WavAudioSink.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <espeak-ng/speak_lib.h>
#include <thread>
#include <vector>

using namespace parlavox;
using Clock = std::chrono::steady_clock;

using parlavox::bench::median;

namespace {

// Builds 100 sentences from three lists whose indexes move at different speeds, so that
// neighbouring texts differ. The result is the same in every run, which keeps runs comparable.
QStringList benchmarkTexts()
{
    const QStringList names{"Anna", "Bert", "Carla", "Dirk", "Eva", "Frank", "Greta", "Hugo", "Ines", "Jan"};
    const QStringList says{"says", "writes", "asks", "replies", "adds"};
    const QStringList messages{
        "see you at eight tonight", "the meeting moved to Tuesday",      "did you get my mail about the tickets",
        "Tom & Jerry is on at six", "I'll call you back in ten minutes", "lunch is ready, come down"};
    QStringList texts;
    // For i = 22 the indexes are 2, 7 % 5 = 2 and 3, which gives "Carla asks Tom & Jerry is on at
    // six."
    for (int i = 0; texts.size() < 100; ++i)
        texts.append(names.at(i % names.size()) + u' ' + says.at((i / 3) % says.size()) + u' ' +
                     messages.at((i / 7) % messages.size()) + u'.');
    return texts;
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Checks the condition before the deadline and before any sleep, so a condition that already holds
// costs nothing. The 50 microsecond steps do not blur the results, because the times are stamped
// in the sink's hook and in rawCallback, not here.
template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// Cuts the four characters of "wav:" off, so "wav:/tmp/out" writes to "/tmp/out". Any setting that
// is neither "null" nor starts with "wav:" ends up at PulseAudio.
std::unique_ptr<AudioSink> sinkOf(const QString& setting)
{
    if (setting == QLatin1String("null"))
        return std::make_unique<NullAudioSink>();
    if (setting.startsWith(QLatin1String("wav:")))
        return std::make_unique<WavAudioSink>(setting.mid(4));
    return std::make_unique<PulseAudioSink>();
}

// espeak-ng on its own: time from espeak_Synth to the first PCM chunk.
struct RawRun
{
    std::atomic<bool> firstChunk = false;
    std::atomic<bool> finished = false;
    // A plain field, unlike the flags: it is written before firstChunk is set, so read it only
    // after firstChunk was seen as true.
    Clock::time_point firstAt;
};

// The run comes back through user_data, where espeak_Synth was given its address. Returning 0
// tells espeak-ng to go on; 1 would abort the synthesis.
int rawCallback(short* samples, int count, espeak_EVENT* events)
{
    auto* run = static_cast<RawRun*>(events->user_data);
    if (!run)
        return 0;
    // Calls without samples carry events only and must not count as the first chunk; later chunks
    // must not move the time.
    if (samples && count > 0 && !run->firstChunk) {
        run->firstAt = Clock::now();
        run->firstChunk = true;
    }
    // The array has no length and ends with the terminating event. The end of the message sets the
    // flag that main waits for before it looks at the run.
    for (const espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type == espeakEVENT_MSG_TERMINATED)
            run->finished = true;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString setting = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pulse");
    const QStringList texts = benchmarkTexts();

    std::atomic<qint64> firstSamplesAt = 0; // steady-clock ticks, 0 = not yet
    std::atomic<qint64> silencedAt = 0;
    std::vector<double> engineFirst;
    std::vector<double> purgeToSilence;
    {
        auto sink = sinkOf(setting);
        // The engine takes over the sink, so this plain pointer is for asking idle() and must not
        // be used after this block.
        AudioSink* rawSink = sink.get();
        // Set before the sink is handed over, so the first event is caught too. The hook writes to
        // variables declared outside the block, which outlive the engine.
        sink->setEventHook([&](AudioSink::Event event) {
            const qint64 now = Clock::now().time_since_epoch().count();
            if (event == AudioSink::Event::FirstSamples)
                firstSamplesAt = now;
            else if (event == AudioSink::Event::Silenced)
                silencedAt = now;
        });
        EspeakSpeechEngine engine(std::move(sink));
        bool failed = false;
        QObject::connect(&engine, &SpeechEngine::errorOccurred, [&failed](const QString&) { failed = true; });
        // One text first, so the first measurement does not pay for loading the voice.
        engine.speak(QStringLiteral("Warming up."), SpeechEngine::Async | SpeechEngine::IsXml);
        waitFor([&] { return rawSink->idle(); }, std::chrono::seconds(10));
        for (const QString& text : texts) {
            // Both stamps are cleared before the clock is read; otherwise the stamp of the
            // previous text would end the wait at once.
            firstSamplesAt = 0;
            silencedAt = 0;
            const auto start = Clock::now();
            engine.speak(text, SpeechEngine::Async | SpeechEngine::IsXml);
            if (!waitFor([&] { return firstSamplesAt != 0; }, std::chrono::seconds(5))) {
                std::fprintf(stderr, "no audio reached the sink\n");
                return 1;
            }
            // Both sides are durations since the clock's epoch, so their difference is the time
            // from the call to the first samples.
            engineFirst.push_back(milliseconds(Clock::duration(firstSamplesAt.load()) - start.time_since_epoch()));
            // Let the server's buffer fill as it does while speaking, then stop.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const auto purge = Clock::now();
            // The empty text adds nothing to say; the call is there for its purge flag. The clock
            // is read before it, so the time spent inside the call counts.
            engine.speak(QString(), SpeechEngine::PurgeBeforeSpeak);
            waitFor([&] { return silencedAt != 0; }, std::chrono::seconds(5));
            purgeToSilence.push_back(milliseconds(Clock::duration(silencedAt.load()) - purge.time_since_epoch()));
            // The next text must find an idle engine, or its first samples would be measured
            // against leftovers of this one.
            waitFor([&] { return rawSink->idle(); }, std::chrono::seconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        if (failed) {
            std::fprintf(stderr, "the audio sink reported an error\n");
            return 1;
        }
    }

    // The engine is gone but espeak-ng stays up with the same voice: measure it bare.
    std::vector<double> espeakFirst;
    // Takes the place of the callback in the library, so it can only be done once the engine has
    // left its block. Rate and volume are set anew, as values left from before would still apply;
    // the final 0 makes them absolute.
    espeak_SetSynthCallback(&rawCallback);
    espeak_SetParameter(espeakRATE, 175, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    for (const QString& text : texts) {
        RawRun run;
        // The text is read as SSML below, where the bare & of "Tom & Jerry" would not be valid, so
        // it is escaped first.
        const QByteArray utf8 = EspeakSpeechEngine::escapeMarkup(text).toUtf8();
        const auto start = Clock::now();
        // The size includes the closing zero byte. An end position of 0 means no limit, so the
        // whole text is spoken.
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML,
                     nullptr, &run);
        waitFor([&] { return run.finished.load(); }, std::chrono::seconds(5));
        if (!run.firstChunk) {
            std::fprintf(stderr, "espeak-ng produced no audio\n");
            return 1;
        }
        espeakFirst.push_back(milliseconds(run.firstAt - start));
    }

    const double engineMedian = median(engineFirst);
    const double espeakMedian = median(espeakFirst);
    const double purgeMedian = median(purgeToSilence);
    // Needs at least one value, and has one per text: the loop either adds one or leaves main.
    const double purgeWorst = *std::max_element(purgeToSilence.begin(), purgeToSilence.end());
    std::printf("sink: %s, %d texts\n", qPrintable(setting), int(texts.size()));
    std::printf("speak() to first samples at the sink, median: %.3f ms\n", engineMedian);
    std::printf("espeak_Synth to first PCM chunk, median:       %.3f ms\n", espeakMedian);
    std::printf("ratio: %.2f (goal: at most 3)\n", engineMedian / espeakMedian);
    std::printf("purge to silence at the sink, median: %.3f ms, worst: %.3f ms (goal: under 100 ms)\n", purgeMedian,
                purgeWorst);
    return 0;
}
