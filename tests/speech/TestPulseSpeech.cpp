#include "speech/EspeakSpeechEngine.h"
#include "speech/PulseAudioSink.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

using namespace parlavox;

namespace {
constexpr int queue = SpeechEngine::Async | SpeechEngine::IsXml;
}

// Runs beside a private PulseAudio server with the null sink "test_sink".
class TestPulseSpeech : public QObject
{
    Q_OBJECT

private slots:
    void speechReachesTheServer();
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
    QTRY_VERIFY_WITH_TIMEOUT(heard(), 10000);
    QCOMPARE(errors.size(), 0);
    recorder.kill();
    recorder.waitForFinished();
}

void TestPulseSpeech::missingServerIsReportedOnce()
{
    // An explicit server address also keeps libpulse from starting a server of its own.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const QRegularExpression warning(QStringLiteral("PulseAudio"));
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::failOnWarning(warning);
    {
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
        QTRY_COMPARE_WITH_TIMEOUT(ended.load(), 2, 10000);
        QTRY_VERIFY(raw->idle());
        QTRY_COMPARE(errors.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.at(0).at(0).toString().contains(QLatin1String("PulseAudio")));
    }
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
}

QTEST_GUILESS_MAIN(TestPulseSpeech)
#include "TestPulseSpeech.moc"
