// What a listener hears of the built-in engine on the PulseAudio path, against the desktop's
// speech service (a private speech-dispatcher with espeak-ng) and pa_simple, in the same run.
// Sound is taken at the null sink's monitor: a sample counts as sound when |s| >= 32.
//  1. resident size with 5 000 and 50 000 texts queued against at rest (goal: <= 1.3x);
//  2. speak() -> first sound against spd_say on an open connection, both texts (goal: <= 0.3x),
//     and the same after the stream was corked for idleness;
//  3. stop -> last sound against spd_cancel (goal: <= 0.15x);
//  4. wake-ups per minute of our threads at rest against an idle pa_simple stream (goal: 0).
// Run beside a private PulseAudio:  tests/with-pulse.sh build/bin/bench_speech_sound [repetitions]

#include "BenchSupport.h"
#include "SinkMonitor.h"
#include "SpeechServer.h"
#include "speech/EspeakSpeechEngine.h"
#include "speech/PulseAudioSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <libspeechd.h>
#include <memory>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace parlavox;
using Clock = std::chrono::steady_clock;

using parlavox::bench::median;
using parlavox::bench::MonitorRecorder;

namespace {

constexpr int queue = SpeechEngine::Async | SpeechEngine::IsXml;
constexpr int stopAll = SpeechEngine::PurgeBeforeSpeak;
// Has to last clearly longer than the 400 ms that lastSound lets it run, or there would be nothing
// left to stop.
const QString longText = QStringLiteral(
    "This is a long announcement that goes on and on, so that there is plenty of time to stop it somewhere in "
    "the middle of a word, and it has several sentences, each of them with quite a few words in it.");

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns true as soon as the condition holds and false once the limit has passed. The condition
// may itself take time, as the connection attempts below do; the limit is only looked at between
// two checks.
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

// The desktop's speech service, private: its own runtime folder, our PulseAudio.
class PrivateSpeechDispatcher
{
public:
    bool start()
    {
        if (!m_server.start())
            return false;
        // Has to be set before the default address is asked for, as libspeechd takes it from this
        // variable.
        qputenv("SPEECHD_ADDRESS", m_server.address().toUtf8());
        char* error = nullptr;
        SPDConnectionAddress* where = spd_get_default_address(&error);
        free(error);
        waitFor(
            [&] {
                // The server may need a moment before it accepts connections, so this is tried
                // every 50 ms for up to 15 seconds. Each attempt can leave an error text, which is
                // ours to free. The 0 keeps the library from starting a service by itself.
                char* openError = nullptr;
                m_connection = spd_open2("parlavox-bench", "bench", nullptr, SPD_MODE_THREADED, where, 0, &openError);
                free(openError);
                if (!m_connection)
                    pause(50);
                return m_connection != nullptr;
            },
            std::chrono::seconds(15));
        SPDConnectionAddress__free(where);
        return m_connection != nullptr;
    }

    // The body runs before the members are destroyed, so the connection is closed while the server
    // object still exists.
    ~PrivateSpeechDispatcher()
    {
        if (m_connection)
            spd_close(m_connection);
    }

    SPDConnection* connection() const { return m_connection; }

private:
    parlavox::test::SpeechServer m_server;
    SPDConnection* m_connection = nullptr;
};

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Such a line reads "VmRSS:   12345 kB": without its first six characters and the blanks
        // around it, the part before the space is the number.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Context switches of every thread of this process but the main one: each is a wake-up.
long threadWakeUps()
{
    long total = 0;
    const QString self = QString::number(getpid());
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // On Linux the main thread's id is the process id. It is left out because it runs the
        // bench itself.
        if (task == self)
            continue;
        // A thread may end between the listing and this line; it is then skipped.
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Both kinds are added: 150 voluntary and 3 forced switches count as 153.
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

// Takes the difference of two counts and scales it: 7 switches in 20 seconds are 21 a minute. No
// thread should end in between, as its switches would vanish from the second count.
double wakeUpsPerMinute(int seconds)
{
    const long before = threadWakeUps();
    pause(seconds * 1000);
    return double(threadWakeUps() - before) * 60.0 / seconds;
}

// The i-th text of a backlog, made when it is queued: the bench itself keeps none of them.
QString backlogText(int i)
{
    static const QStringList names{"Anna", "Bert", "Carla", "Dirk", "Eva", "Frank", "Greta", "Hugo", "Ines", "Jan"};
    static const QStringList messages{"see you at eight tonight", "the meeting moved to Tuesday",
                                      "did you get my mail about the tickets", "lunch is ready, come down"};
    // The number at the end makes every text different: 17 gives "Hugo says the meeting moved to
    // Tuesday, message 17".
    return QStringLiteral("%1 says %2, message %3").arg(names.at(i % 10), messages.at(i % 4)).arg(i);
}

// The ratio is ours divided by theirs, so 12 ms against 60 ms prints 0.20 and smaller is better.
// It prints 0.00 when there is nothing to divide by.
void report(const char* what, double ours, double theirs, const char* goal)
{
    std::printf("%-44s %8.2f ms  against %8.2f ms   ratio %.2f (goal %s)\n", what, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0, goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 25;
    // Unbuffered, so that each result shows as soon as it is measured, also when the output goes
    // to a pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    auto ownSink = std::make_unique<PulseAudioSink>();
    // The engine takes over the sink; the plain pointer is kept to ask for idleness and to change
    // the idle delay, and the engine lives until main ends.
    PulseAudioSink* sink = ownSink.get();
    EspeakSpeechEngine engine(std::move(ownSink));
    bool failed = false;
    QObject::connect(&engine, &SpeechEngine::errorOccurred, [&failed](const QString& message) {
        std::fprintf(stderr, "audio error: %s\n", qPrintable(message));
        failed = true;
    });
    // Loads the voice and opens the sound path before the size at rest is read; otherwise their
    // memory would be charged to the backlog.
    engine.speak(QStringLiteral("Warming up."), queue);
    waitFor([&] { return sink->idle(); }, std::chrono::seconds(10));
    QCoreApplication::processEvents();
    if (failed)
        return 1;

    // 1. Memory: a backlog against rest.
    pause(300);
    const long rest = residentKilobytes();
    std::printf("resident size at rest: %ld kB\n", rest);
    for (const int count : {5000, 50000}) {
        qint64 characters = 0;
        for (int i = 0; i < count; ++i) {
            const QString text = backlogText(i);
            characters += text.size();
            engine.speak(text, queue);
        }
        long peak = 0;
        // Looks 40 times, 50 ms apart, for about two seconds, and keeps the highest value, since
        // the engine is working on the queue meanwhile.
        for (int i = 0; i < 40; ++i) {
            peak = std::max(peak, residentKilobytes());
            pause(50);
        }
        // Drops what is still queued, so that the run with 50000 texts does not start on top of
        // the first backlog.
        engine.speak(QString(), stopAll);
        waitFor([&] { return sink->idle(); }, std::chrono::seconds(10));
        std::printf("resident size with %5d texts queued (%lld characters): %ld kB  ratio %.2f (goal <= 1.3)\n", count,
                    characters, peak, double(peak) / rest);
    }

    // Held by pointer, like the dispatcher below, so that both can be destroyed before the
    // wake-ups are counted.
    auto recorderOwner = std::make_unique<MonitorRecorder>();
    MonitorRecorder& recorder = *recorderOwner;
    if (!recorder.start()) {
        std::fprintf(stderr, "cannot record the monitor of test_sink (run under tests/with-pulse.sh)\n");
        return 1;
    }
    auto dispatcher = std::make_unique<PrivateSpeechDispatcher>();
    if (!dispatcher->start()) {
        std::fprintf(stderr, "cannot start or reach a private speech-dispatcher\n");
        return 1;
    }
    SPDConnection* spd = dispatcher->connection();
    spd_say(spd, SPD_MESSAGE, "Warming up.");
    // Gives the service time to begin speaking; waitForQuiet alone would return during the silence
    // before the first word.
    pause(1500);
    recorder.waitForQuiet(std::chrono::milliseconds(300));

    // 2. First sound, interleaved; the stream stays open (not idle) in between.
    const QStringList texts{QStringLiteral("Anna says hello there"), QStringLiteral("Bob is online")};
    std::vector<std::vector<double>> oursFirst(2), spdFirst(2), oursAfterIdle(2);
    // The clock is read before the request, so the cost of the call itself counts. When nothing is
    // heard within 5 seconds the result is 5000 ms, so a failure makes the median worse and not
    // better.
    auto firstSound = [&](auto request) {
        const auto start = Clock::now();
        request();
        const Clock::rep at = recorder.firstSoundAfter(start, std::chrono::seconds(5));
        return at == 0 ? 5000.0 : milliseconds(Clock::duration(at) - start.time_since_epoch());
    };
    for (int round = 0; round < repetitions; ++round) {
        for (int t = 0; t < 2; ++t) {
            const QByteArray utf8 = texts.at(t).toUtf8();
            oursFirst[t].push_back(firstSound([&] { engine.speak(texts.at(t), queue); }));
            // The tail of one voice must have died away before the other is asked, or it would be
            // taken for the other's first sound.
            recorder.waitForQuiet(std::chrono::milliseconds(250));
            spdFirst[t].push_back(firstSound([&] { spd_say(spd, SPD_MESSAGE, utf8.constData()); }));
            recorder.waitForQuiet(std::chrono::milliseconds(250));
        }
    }
    // After idleness: the stream is corked and must start again.
    const int idleRounds = std::max(1, repetitions / 3);
    // Shortened so that the 500 ms pause before each request outlasts it and the stream is corked
    // every time.
    sink->setIdleDelay(std::chrono::milliseconds(200));
    for (int round = 0; round < idleRounds; ++round) {
        for (int t = 0; t < 2; ++t) {
            pause(500);
            oursAfterIdle[t].push_back(firstSound([&] { engine.speak(texts.at(t), queue); }));
            recorder.waitForQuiet(std::chrono::milliseconds(250));
        }
    }
    // Put back because the stops below are measured with the normal delay, and the wait before
    // part 4 is worked out from it.
    sink->setIdleDelay(AudioSink::defaultIdleDelay);

    // 3. Stop: speak a long text, stop it in the middle, time the last sound after the stop.
    std::vector<double> oursStop, spdStop;
    // Waits for the first sound and another 400 ms, so the stop falls into running speech. The
    // last sound is known once 300 ms of silence have followed. A stop at 1000 ms with the last
    // sound at 1030 ms gives 30; a last sound before the stop counts as 0.
    auto lastSound = [&](auto speakLong, auto stop) {
        const auto start = Clock::now();
        speakLong();
        recorder.firstSoundAfter(start, std::chrono::seconds(5));
        pause(400);
        const auto stopAt = Clock::now();
        stop();
        recorder.waitForQuiet(std::chrono::milliseconds(300));
        return std::max(0.0, milliseconds(Clock::duration(recorder.lastSound()) - stopAt.time_since_epoch()));
    };
    const QByteArray longUtf8 = longText.toUtf8();
    for (int round = 0; round < repetitions; ++round) {
        oursStop.push_back(
            lastSound([&] { engine.speak(longText, queue); }, [&] { engine.speak(QString(), stopAll); }));
        spdStop.push_back(
            lastSound([&] { spd_say(spd, SPD_MESSAGE, longUtf8.constData()); }, [&] { spd_cancel(spd); }));
    }

    std::printf("\nmedians of %d (first sound after idleness: %d), sound at the monitor of test_sink:\n", repetitions,
                idleRounds);
    for (int t = 0; t < 2; ++t) {
        const QByteArray what = "first sound \"" + texts.at(t).toUtf8() + "\"";
        report(what.constData(), median(oursFirst[t]), median(spdFirst[t]), "<= 0.3");
        const QByteArray idle = what + " after idle";
        // The service has no corked stream to compare with, so its ordinary first sound serves
        // here too.
        report(idle.constData(), median(oursAfterIdle[t]), median(spdFirst[t]), "<= 0.3");
    }
    report("stop -> last sound (spd_cancel)", median(oursStop), median(spdStop), "<= 0.15");

    // 4. Wake-ups at rest: our threads once the stream is corked, then an idle pa_simple stream beside them.
    engine.speak(QStringLiteral("Last words."), queue);
    waitFor([&] { return sink->idle(); }, std::chrono::seconds(10));
    // Neither the recorder nor the service may wake threads of this process while counting.
    dispatcher.reset();
    // The spd pointer and the recorder reference lead nowhere after these two resets and must not
    // be used below.
    recorderOwner.reset();
    const int window = 20;
    // Waits out the idle delay and one second more, so that corking the stream is over before the
    // count begins.
    pause(int(AudioSink::defaultIdleDelay.count()) + 1000);
    const double oursIdle = wakeUpsPerMinute(window);
    const pa_sample_spec format{PA_SAMPLE_S16LE, 22050, 1};
    // The second value is the target length: 22050 samples of 2 bytes for 50 ms are 2205 bytes.
    // The others are left to the server.
    pa_buffer_attr attr{uint32_t(-1), 22050 * 2 * 50 / 1000, uint32_t(-1), uint32_t(-1), uint32_t(-1)};
    int code = 0;
    pa_simple* simple =
        pa_simple_new(nullptr, "bench", PA_STREAM_PLAYBACK, nullptr, "speech", &format, nullptr, &attr, &code);
    // Stays at -1 when the stream can't be opened, and is printed like that.
    double simpleIdle = -1;
    if (simple) {
        // Half a second of a tone of about 350 Hz. The pause of one second after writing outlasts
        // it, so the stream has run dry when the count starts.
        std::vector<qint16> tone(22050 / 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = qint16(8000 * std::sin(double(i) * 0.1));
        pa_simple_write(simple, tone.data(), tone.size() * 2, &code);
        pause(1000);
        // Our own threads are counted too; at rest they add nothing.
        simpleIdle = wakeUpsPerMinute(window);
        // Freed only after the count, because the open but idle stream is what is being measured.
        pa_simple_free(simple);
    }
    std::printf("wake-ups per minute at rest: ours %.1f, an idle pa_simple stream %.1f (goal: ours 0)\n", oursIdle,
                simpleIdle);
    // Gives an error that is still waiting in the event queue the chance to set the flag before
    // the exit status is chosen.
    QCoreApplication::processEvents();
    return failed ? 1 : 0;
}
