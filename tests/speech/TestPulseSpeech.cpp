/*
 * Speaks through EspeakSpeechEngine and PulseAudioSink into a running PulseAudio server and judges
 * the result from outside the program. Sound is checked in what parec records from the null sink's
 * monitor, stream state and properties in what pactl lists, and thread activity in /proc. Three of
 * the tests wait for the first recorded bytes before they speak, so the start of the speech is not
 * missed; the fourth points the sink at a server that does not exist. Each test hands its sink to
 * the engine, which owns it from then on, so hooks and the idle delay are set before that move.
 */
#include "speech/EspeakSpeechEngine.h"
#include "speech/PulseAudioSink.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

using namespace parlavox;

namespace {
// Adds a text behind those already queued; cutOff is the same plus the flag that drops what is
// playing and waiting.
constexpr int queue = SpeechEngine::Async | SpeechEngine::IsXml;
constexpr int cutOff = queue | SpeechEngine::PurgeBeforeSpeak;
constexpr int stopAll = SpeechEngine::PurgeBeforeSpeak;
// parec is asked for 16-bit mono at 22050 Hz, so one second is 44100 bytes. Offsets into a
// recording are in bytes, not samples.
constexpr int bytesPerSecond = 22050 * 2;

const QString longText =
    QStringLiteral("This is a long announcement that goes on and on, so that there is plenty of time to stop it. "
                   "It has several sentences, each of them with quite a few words in it, and none of them is short.");

// Records what the null sink plays, from its monitor.
class MonitorRecording : public QObject
{
public:
    // start() returns before parec runs, so a test checks started() and then waits for size() to
    // grow. The recording grows when Qt handles the process's output, so a test has to wait with
    // the QTRY macros or qWait, not with a plain sleep.
    MonitorRecording()
    {
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("-d"), QStringLiteral("test_sink.monitor"), QStringLiteral("--latency-msec=20"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"),
                       QStringLiteral("--raw")});
        connect(&m_parec, &QProcess::readyReadStandardOutput, this,
                [this] { m_recorded += m_parec.readAllStandardOutput(); });
    }
    // Ends parec while both members still exist. m_recorded is destroyed before m_parec, and
    // output arriving in between would be appended to a byte array that is gone.
    ~MonitorRecording() override
    {
        m_parec.kill();
        m_parec.waitForFinished();
    }
    bool started() { return m_parec.waitForStarted(); }
    qsizetype size() const { return m_recorded.size(); }
    // Byte offset just after the last loud sample in [from, to), or -1 when none is loud.
    qsizetype lastLoud(qsizetype from, qsizetype to = -1) const
    {
        // The default -1 and an end beyond the recording both mean "up to what has arrived so
        // far".
        if (to < 0 || to > m_recorded.size())
            to = m_recorded.size();
        qsizetype last = -1;
        // A start offset may fall in the middle of a sample, as output arrives in chunks of any
        // size. Clearing the lowest bit moves it back to a sample boundary, 4411 to 4410 for
        // instance, and i + 1 < to keeps a half-arrived last sample from being read.
        for (qsizetype i = from & ~qsizetype(1); i + 1 < to; i += 2) {
            // Loud means above 1000 of at most 32767, about 3 percent of full scale, so faint
            // noise does not count as speech.
            if (std::abs(qFromLittleEndian<qint16>(m_recorded.constData() + i)) > 1000)
                last = i + 2;
        }
        return last;
    }
    bool heardSince(qsizetype from) const { return lastLoud(from) >= 0; }

private:
    QProcess m_parec;
    QByteArray m_recorded;
};

// The one sink input of this process, as pactl lists it.
QString ownSinkInput()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished();
    const QString all = QString::fromUtf8(pactl.readAllStandardOutput());
    // The closing quote is part of the pattern, so process 12 does not match the entry of process
    // 123.
    const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    for (const QString& block : all.split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts)) {
        if (block.contains(pid))
            return block;
    }
    // Empty when the server lists no stream for this process; a contains() check on the result
    // then simply fails, and a QTRY macro asks again.
    return {};
}

// Context switches of every thread but the main one: each is a wake-up.
long threadWakeUps()
{
    long total = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The main thread's id equals the process id. It is left out because the test's own
        // waiting wakes it.
        if (task == self)
            continue;
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        // A thread can end between the listing and this open; it then adds nothing.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Matches two lines of the status file, the voluntary and the nonvoluntary switches,
            // and adds both numbers.
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}
} // namespace

// Runs beside a private PulseAudio server with the null sink "test_sink".
class TestPulseSpeech : public QObject
{
    Q_OBJECT

private slots:
    void speechReachesTheServer();
    // Qt Test calls this first and then runs stopSilences once for each row it adds.
    void stopSilences_data();
    void stopSilences();
    void idleStreamIsCorkedAndSpeaksAgain();
    void missingServerIsReportedOnce();
};

void TestPulseSpeech::speechReachesTheServer()
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("test_sink.monitor"), QStringLiteral("--latency-msec=20"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"),
                    QStringLiteral("--raw")});
    QVERIFY(recorder.waitForStarted());
    QByteArray recorded;
    connect(&recorder, &QProcess::readyReadStandardOutput, this, [&] { recorded += recorder.readAllStandardOutput(); });
    QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty(), 10000);

    // Atomic, so the counts hold whichever thread calls the hook. They are declared before the
    // engine and so outlive the sink whose hook refers to them.
    std::atomic<int> started = 0;
    std::atomic<int> ended = 0;
    auto sink = std::make_unique<PulseAudioSink>();
    sink->setEventHook([&](AudioSink::Event event) {
        if (event == AudioSink::Event::FirstSamples)
            ++started;
        else if (event == AudioSink::Event::UtteranceEnded)
            ++ended;
    });
    EspeakSpeechEngine engine(std::move(sink));
    QSignalSpy errors(&engine, &SpeechEngine::errorOccurred);
    engine.speak(QStringLiteral("Hello from the speech engine."), queue);

    QTRY_COMPARE_WITH_TIMEOUT(ended.load(), 1, 20000);
    QCOMPARE(started.load(), 1);
    auto heard = [&] {
        for (qsizetype i = 0; i + 1 < recorded.size(); i += 2) {
            if (std::abs(qFromLittleEndian<qint16>(recorded.constData() + i)) > 1000)
                return true;
        }
        return false;
    };
    // The end of the utterance can be reported before its sound has come back through the monitor
    // and parec, so the recording is polled instead of checked once.
    QTRY_VERIFY_WITH_TIMEOUT(heard(), 10000);
    QCOMPARE(errors.size(), 0);
    recorder.kill();
    recorder.waitForFinished();
}

void TestPulseSpeech::stopSilences_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("next");
    QTest::newRow("stop key") << stopAll << QString();
    QTest::newRow("cut-off by the next text") << cutOff << QStringLiteral("This next one is heard instead.");
}

void TestPulseSpeech::stopSilences()
{
    QFETCH(int, flags);
    QFETCH(QString, next);
    MonitorRecording recording;
    QVERIFY(recording.started());
    QTRY_VERIFY_WITH_TIMEOUT(recording.size() > 0, 10000);
    auto sink = std::make_unique<PulseAudioSink>();
    // The engine takes over the sink in the next line; this pointer stays valid as long as the
    // engine lives.
    AudioSink* raw = sink.get();
    EspeakSpeechEngine engine(std::move(sink));
    engine.speak(longText, queue);
    QTRY_VERIFY_WITH_TIMEOUT(recording.heardSince(0), 10000);

    // Taken once the long text is audible, so the stop hits a text that is playing and not one
    // still waiting.
    const qsizetype stoppedAt = recording.size();
    engine.speak(next, flags);
    // In the cut-off row this also waits for the next text to finish.
    QTRY_VERIFY_WITH_TIMEOUT(raw->idle(), 10000);
    // Four seconds of recording after the stop; the long text had several seconds more.
    QTRY_VERIFY_WITH_TIMEOUT(recording.size() > stoppedAt + 4 * bytesPerSecond, 20000);
    // Looks at the 176400 bytes after the stop. The result is -1 when nothing in them is loud:
    // that passes the stop row, which allows half a second of remaining sound, and fails the
    // cut-off row, which wants the last loud sample between 0.5 and 3 seconds after the stop.
    const qsizetype lastLoud = recording.lastLoud(stoppedAt, stoppedAt + 4 * bytesPerSecond);
    const double lastSeconds = double(lastLoud - stoppedAt) / bytesPerSecond;
    if (next.isEmpty()) {
        // Only what was on its way to the monitor when the stop came.
        QVERIFY2(lastLoud < stoppedAt + bytesPerSecond / 2, qPrintable(QString::number(lastSeconds)));
    } else {
        // The next text, short, is heard instead of the rest of the long one.
        QVERIFY2(lastLoud > stoppedAt + bytesPerSecond / 2 && lastLoud < stoppedAt + 3 * bytesPerSecond,
                 qPrintable(QString::number(lastSeconds)));
    }
}

void TestPulseSpeech::idleStreamIsCorkedAndSpeaksAgain()
{
    MonitorRecording recording;
    QVERIFY(recording.started());
    QTRY_VERIFY_WITH_TIMEOUT(recording.size() > 0, 10000);
    auto sink = std::make_unique<PulseAudioSink>();
    // A short delay, so the stream is corked soon after each text and the test need not sit out
    // the default.
    sink->setIdleDelay(std::chrono::milliseconds(300));
    AudioSink* raw = sink.get();
    EspeakSpeechEngine engine(std::move(sink));
    QSignalSpy errors(&engine, &SpeechEngine::errorOccurred);

    // The second round starts from a corked stream, so it shows that speaking resumes it. Sound is
    // looked for from "before" on, otherwise the first text would satisfy the second round.
    for (const QString& text : {QStringLiteral("Hello there."), QStringLiteral("Still here after a rest.")}) {
        const qsizetype before = recording.size();
        engine.speak(text, queue);
        QTRY_VERIFY_WITH_TIMEOUT(recording.heardSince(before), 10000);
        QTRY_VERIFY(raw->idle());
        QTRY_VERIFY_WITH_TIMEOUT(ownSinkInput().contains(QLatin1String("Corked: yes")), 10000);
    }
    const QString input = ownSinkInput();
    QVERIFY2(input.contains(QLatin1String("media.role = \"a11y\"")), qPrintable(input));
    QVERIFY2(input.contains(QLatin1String("application.name = \"Parlavox\"")), qPrintable(input));
    QVERIFY2(input.contains(QLatin1String("application.icon_name = \"parlavox\"")), qPrintable(input));
    QVERIFY2(input.contains(QLatin1String("application.id = \"parlavox\"")), qPrintable(input));

    // At rest no thread of the engine wakes: no timer, no audio.
    const long wakeUps = threadWakeUps();
    // Five times the idle delay, enough for a timer that repeats at that interval to show up. One
    // context switch in any thread but the main one fails the comparison below.
    QTest::qWait(1500);
    QCOMPARE(threadWakeUps() - wakeUps, 0L);
    QCOMPARE(errors.size(), 0);
}

void TestPulseSpeech::missingServerIsReportedOnce()
{
    // An explicit server address also keeps libpulse from starting a server of its own.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const QRegularExpression warning(QStringLiteral("PulseAudio"));
    // Expects one matching warning and swallows it; the next line makes any further one fail the
    // test. Together they demand exactly one.
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::failOnWarning(warning);
    {
        // The inner block destroys the engine and its sink before PULSE_SERVER is put back.
        std::atomic<int> ended = 0;
        auto sink = std::make_unique<PulseAudioSink>();
        AudioSink* raw = sink.get();
        sink->setEventHook([&](AudioSink::Event event) {
            if (event == AudioSink::Event::UtteranceEnded)
                ++ended;
        });
        EspeakSpeechEngine engine(std::move(sink));
        QSignalSpy errors(&engine, &SpeechEngine::errorOccurred);
        engine.speak(QStringLiteral("Nobody is listening."), queue);
        engine.speak(QStringLiteral("Still nobody."), queue);
        // Utterances have to end even with no server to play them, or whoever waits for the end of
        // a text would wait forever.
        QTRY_COMPARE_WITH_TIMEOUT(ended.load(), 2, 10000);
        QTRY_VERIFY(raw->idle());
        QTRY_COMPARE(errors.size(), 1);
        // A second error signal may still be queued for this thread; handling pending events lets
        // the spy count it before the final check.
        QCoreApplication::processEvents();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.at(0).at(0).toString().contains(QLatin1String("PulseAudio")));
    }
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so both cases are restored as they were.
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

QTEST_GUILESS_MAIN(TestPulseSpeech)
#include "TestPulseSpeech.moc"
