// Latency of the speech-service engine against libspeechd alone, on one private speech-dispatcher
// in the same run, measured where the user hears it: at the null sink's monitor.
//  - request -> first non-silent sample: SpeechdSpeechEngine::speak(text, 9) against spd_say on an
//    open connection (goal: ratio <= 1.1), for "Anna says hello there" and "Bob is online";
//  - stop -> last sound: the engine's stop (speak("", 2)) against spd_cancel (reported);
//  - the other client speaks while Parlavox reads a 20-second message: another client's request at
//    message priority (a screen reader) -> its first sound, against the same request while a
//    python3-speechd client (not Parlavox) reads a 20-second text at text priority (goal: ratio
//    <= 1.2). Both readers speak at volume 0, so that the monitor hears only the other client.
// Usage, from the build folder: ../tests/with-pulse.sh bin/bench_speechd_latency [ROUNDS]
// It starts its own speech-dispatcher with the tests' configuration (tests/speechd).

#include "BenchSupport.h"
#include "SpeechServer.h"
#include "speech/SpeechdSpeechEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <libspeechd.h>
#include <pulse/simple.h>
#include <thread>
#include <vector>

using namespace parlavox;
using Clock = std::chrono::steady_clock;

using parlavox::bench::median;

namespace {

constexpr int kRate = 22050;
constexpr int kChunk = 55;   // 2.5 ms
constexpr int kSilence = 32; // below this a sample counts as silence

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Reads the null sink's monitor and keeps the time of the last chunk that held sound.
class Monitor
{
public:
    bool open()
    {
        const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = kChunk * 2;
        int error = 0;
        m_stream = pa_simple_new(nullptr, "bench_speechd_latency", PA_STREAM_RECORD, "test_sink.monitor", "monitor",
                                 &format, nullptr, &attr, &error);
        if (!m_stream)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    ~Monitor()
    {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            pa_simple_free(m_stream);
    }
    // Sound counted from here on only.
    void reset() { m_soundCount = 0; }
    long soundCount() const { return m_soundCount; }
    Clock::time_point firstSound() const { return m_first.load(); }
    Clock::time_point lastSound() const { return m_last.load(); }

private:
    void run()
    {
        std::vector<int16_t> chunk(kChunk);
        while (!m_quit) {
            int error = 0;
            if (pa_simple_read(m_stream, chunk.data(), chunk.size() * 2, &error) < 0)
                return;
            const bool sound =
                std::any_of(chunk.begin(), chunk.end(), [](int16_t s) { return std::abs(s) > kSilence; });
            if (sound) {
                const auto now = Clock::now();
                if (m_soundCount++ == 0)
                    m_first = now;
                m_last = now;
            }
        }
    }
    pa_simple* m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<long> m_soundCount{0};
    std::atomic<Clock::time_point> m_first{};
    std::atomic<Clock::time_point> m_last{};
};

// Stands in for the built-in engine; the service is up all along, so it is never asked.
class SilentEngine : public SpeechEngine
{
public:
    QStringList voiceDescriptions() const override { return {QStringLiteral("none")}; }
    void setVoice(int) override {}
    void setRate(int) override {}
    void setVolume(int) override {}
    void speak(const QString& text, int) override
    {
        if (!text.isEmpty())
            std::fprintf(stderr, "the built-in engine was asked to speak: the service was lost\n");
    }
};

template <typename Condition> bool waitFor(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Waits until the monitor has heard nothing for a while.
void waitForQuiet(const Monitor& monitor)
{
    waitFor([&] { return milliseconds(Clock::now() - monitor.lastSound()) > 250; }, std::chrono::seconds(20));
}

struct Trial
{
    double firstSound = -1;
    double lastSound = -1;
};

// 20.7 seconds of speech at the normal rate (measured begin to end), in four sentences.
const QString kTwentySeconds = QStringLiteral(
    "Bob says the train was late again this morning, so he waited on the cold platform for a long time. "
    "Then he met an old friend from school, and they talked about the years that had gone by since then. "
    "The friend told him about a new job in another town, far away from the sea. "
    "When the train came at last, it was so full that they had to stand all the way.");

// The other client's request while something else reads: its first sound at the monitor, in ms;
// -1 when there was none, or when the reader was heard (it must be silent).
double otherClientFirstSound(Monitor& monitor, SPDConnection* other, const QByteArray& text,
                             const std::function<bool()>& startReader)
{
    waitForQuiet(monitor);
    if (!startReader())
        return -1;
    // Well into the reader's text, which has made no sound for the last 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    monitor.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool heard = monitor.soundCount() > 0;
    if (heard)
        std::fprintf(stderr, "the reader was heard: it must speak at volume 0\n");
    const auto asked = Clock::now();
    spd_say(other, SPD_MESSAGE, text.constData());
    if (!waitFor([&] { return monitor.soundCount() > 0; }, std::chrono::seconds(10)))
        return -1;
    const double first = milliseconds(monitor.firstSound() - asked);
    waitForQuiet(monitor);
    return heard ? -1 : first;
}

SPDConnection* openConnection(const char* component)
{
    SPDConnection* connection = nullptr;
    waitFor(
        [&] {
            char* error = nullptr;
            SPDConnectionAddress* address = spd_get_default_address(&error);
            free(error);
            connection = spd_open2("bench", component, nullptr, SPD_MODE_THREADED, address, 0, &error);
            free(error);
            SPDConnectionAddress__free(address);
            return connection != nullptr;
        },
        std::chrono::seconds(15));
    return connection;
}

// One request: speak, wait for sound, let it play a little, stop, wait for silence.
Trial measure(Monitor& monitor, const std::function<void()>& speak, const std::function<void()>& stop)
{
    waitForQuiet(monitor);
    monitor.reset();
    Trial trial;
    const auto asked = Clock::now();
    speak();
    if (!waitFor([&] { return monitor.soundCount() > 0; }, std::chrono::seconds(10)))
        return trial;
    trial.firstSound = milliseconds(monitor.firstSound() - asked);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto stopped = Clock::now();
    stop();
    waitForQuiet(monitor);
    trial.lastSound = milliseconds(monitor.lastSound() - stopped);
    return trial;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    parlavox::test::SpeechServer server;
    if (!server.start()) {
        std::fprintf(stderr, "speech-dispatcher did not start\n");
        return 1;
    }
    qputenv("SPEECHD_ADDRESS", server.address().toUtf8());

    SPDConnection* baseline = openConnection("baseline");
    SPDConnection* screenReader = openConnection("screenreader");
    Monitor monitor;
    if (!baseline || !screenReader || !monitor.open()) {
        std::fprintf(stderr, "needs PulseAudio with test_sink (tests/with-pulse.sh) and speech-dispatcher\n");
        return 1;
    }
    // The same voice for both: the service's defaults for English.
    spd_set_language(baseline, "en");
    spd_set_voice_type(baseline, SPD_MALE1);
    spd_set_voice_rate(baseline, 0);
    spd_set_volume(baseline, 100);

    SilentEngine builtIn;
    SpeechdSpeechEngine engine(builtIn);
    engine.setLanguage(QStringLiteral("en"));

    const QStringList texts{QStringLiteral("Anna says hello there"), QStringLiteral("Bob is online")};
    // Warm both up: connection, module start, first synthesis.
    for (int i = 0; i < 2; ++i) {
        measure(
            monitor, [&] { engine.speak(texts[0], 9); }, [&] { engine.speak(QString(), 2); });
        measure(
            monitor, [&] { spd_say(baseline, SPD_MESSAGE, texts[0].toUtf8().constData()); },
            [&] { spd_cancel(baseline); });
    }

    std::printf("speech-service engine against spd_say on an open connection, %d rounds, medians\n", rounds);
    std::vector<double> engineStops, baselineStops;
    bool met = true;
    for (const QString& text : texts) {
        std::vector<double> engineFirst, baselineFirst;
        const QByteArray utf8 = text.toUtf8();
        for (int round = 0; round < rounds; ++round) {
            // Alternating, so that both see the same machine.
            const Trial e = measure(
                monitor, [&] { engine.speak(text, 9); }, [&] { engine.speak(QString(), 2); });
            const Trial b = measure(
                monitor, [&] { spd_say(baseline, SPD_MESSAGE, utf8.constData()); }, [&] { spd_cancel(baseline); });
            if (e.firstSound >= 0)
                engineFirst.push_back(e.firstSound);
            if (b.firstSound >= 0)
                baselineFirst.push_back(b.firstSound);
            if (e.lastSound >= 0)
                engineStops.push_back(e.lastSound);
            if (b.lastSound >= 0)
                baselineStops.push_back(b.lastSound);
        }
        const double ratio = median(engineFirst) / median(baselineFirst);
        met = met && ratio <= 1.1;
        std::printf("  request -> first sound, \"%s\": engine %.1f ms, spd_say %.1f ms, ratio %.2f (goal <= 1.10)\n",
                    utf8.constData(), median(engineFirst), median(baselineFirst), ratio);
    }
    std::printf("  stop -> last sound: engine %.1f ms, spd_cancel %.1f ms, ratio %.2f\n", median(engineStops),
                median(baselineStops), median(engineStops) / median(baselineStops));

    // The other client speaks while Parlavox reads a 20-second message.
    spd_set_language(screenReader, "en");
    spd_set_voice_type(screenReader, SPD_MALE1);
    spd_set_volume(screenReader, 100);
    engine.setVolume(0);
    auto parlavoxReads = [&] {
        engine.speak(kTwentySeconds, 11);
        return true;
    };
    QProcess python;
    auto pythonReads = [&] {
        // Parlavox's text, resumed after the other client's, would cancel the python client's.
        engine.speak(QString(), 2);
        python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/speech/other_client.py"), QStringLiteral("--priority"),
                      QStringLiteral("text"), QStringLiteral("--volume"), QStringLiteral("-100"), kTwentySeconds});
        // Its "begin" line: the service has begun its text.
        return python.waitForReadyRead(15000) && python.readLine().startsWith("begin");
    };
    // Its text was cancelled for good: it ends by itself.
    auto pythonDone = [&] {
        if (!python.waitForFinished(5000)) {
            python.kill();
            python.waitForFinished();
        }
        python.readAll();
    };
    const QByteArray request = texts[0].toUtf8();
    otherClientFirstSound(monitor, screenReader, request, parlavoxReads);
    otherClientFirstSound(monitor, screenReader, request, pythonReads);
    pythonDone();
    std::vector<double> besideParlavox, besidePython;
    for (int round = 0; round < rounds; ++round) {
        const double p = otherClientFirstSound(monitor, screenReader, request, parlavoxReads);
        const double b = otherClientFirstSound(monitor, screenReader, request, pythonReads);
        pythonDone();
        if (p >= 0)
            besideParlavox.push_back(p);
        if (b >= 0)
            besidePython.push_back(b);
    }
    engine.speak(QString(), 2);
    const double besideRatio = median(besideParlavox) / median(besidePython);
    met = met && besideRatio <= 1.2 && !besideParlavox.empty() && !besidePython.empty();
    std::printf("  the other client speaks while Parlavox reads a 20-second message, request -> its first sound: "
                "beside Parlavox %.1f ms, beside a python3-speechd client at text priority %.1f ms, ratio %.2f "
                "(goal <= 1.20; %zu and %zu of %d rounds)\n",
                median(besideParlavox), median(besidePython), besideRatio, besideParlavox.size(), besidePython.size(),
                rounds);

    spd_close(screenReader);
    spd_close(baseline);
    server.kill();
    return met ? 0 : 2;
}
