// The real program beside a private speech-dispatcher: the stored choice speaks through the
// service as Parlavox's own client, PARLAVOX_SPEECH overrides it without touching it, and
// without a service the built-in engine speaks and the program says so once.
#include "../speech/StoppedProcess.h"
#include "ProgramRunner.h"
#include "SpeechServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using parlavox::test::ProgramRunner;
using parlavox::test::SpeechServer;

namespace {

const QString kGeneral = QStringLiteral("HKCU\\Software\\Parlavox\\General");
// Searched for in both the error output and the debug log, where it must appear once each.
const QString kNotice = QStringLiteral("Speech Dispatcher is not available");

// The service's priority of Parlavox's texts: text, so that a screen reader is heard at once.
constexpr int kTextPriority = 3;

} // namespace

class TestSpeechServiceProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(parlavox::test::speechServiceInstalled(), "speech-dispatcher or python3-speechd is missing");
    }

    void storedChoiceSpeaksThroughTheServiceAndTheOverrideLeavesIt()
    {
        SpeechServer server;
        QVERIFY(server.start());
        ProgramRunner runner;
        runner.environment().insert(QStringLiteral("SPEECHD_ADDRESS"), server.address());

        // A first start speaks with the built-in engine, the default.
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForSpoken(1), qPrintable(runner.standardError()));
        QCOMPARE(runner.terminate(), 0);
        const QString introduction = runner.spokenTexts().first();
        QCOMPARE(runner.registryValue(kGeneral, QStringLiteral("UseSpeechService")), QStringLiteral("0"));
        QVERIFY(!server.log().contains(introduction));

        int status = 0;
        runner.reg({QStringLiteral("add"), kGeneral, QStringLiteral("/v"), QStringLiteral("UseSpeechService"),
                    QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")},
                   &status);
        QCOMPARE(status, 0);
        QVERIFY(runner.start());
        QVERIFY2(server.waitForQueued(introduction, kTextPriority), qPrintable(server.log() + runner.standardError()));
        QVERIFY(server.log().contains(QStringLiteral(":parlavox:main\"")));
        // The debug log holds the first start's completion too.
        QTRY_COMPARE_WITH_TIMEOUT(runner.debugLog().count(QStringLiteral("Form_Load Startup - Completed")), 2, 30000);
        QCOMPARE(runner.sim({QStringLiteral("text"), QStringLiteral("anna@example.org"), QStringLiteral("Anna"),
                             QStringLiteral("hello there")}),
                 0);
        QVERIFY2(QTest::qWaitFor(
                     [&] { return !server.queuedTexts(kTextPriority).filter(QStringLiteral("hello there")).isEmpty(); },
                     15000),
                 qPrintable(server.log()));
        QCOMPARE(runner.terminate(), 0);
        QCOMPARE(runner.spokenTexts().size(), 1);
        QCOMPARE(runner.registryValue(kGeneral, QStringLiteral("UseSpeechService")), QStringLiteral("1"));

        // The override speaks with the built-in engine and leaves the stored choice as it is.
        runner.environment().insert(QStringLiteral("PARLAVOX_SPEECH"), QStringLiteral("espeak"));
        QVERIFY(runner.start());
        QVERIFY(runner.waitForSpoken(2));
        QCOMPARE(runner.terminate(), 0);
        QCOMPARE(server.queuedTexts(kTextPriority).count(introduction), 1);
        QCOMPARE(runner.registryValue(kGeneral, QStringLiteral("UseSpeechService")), QStringLiteral("1"));
    }

    void stoppedServiceDoesNotHoldTheShutdown();

    void withoutAServiceTheBuiltInEngineSpeaks()
    {
        ProgramRunner runner;
        runner.environment().insert(QStringLiteral("PARLAVOX_SPEECH"), QStringLiteral("speechd"));
        // Names a socket in the runner's home that the test never creates, so connecting has to
        // fail.
        runner.environment().insert(QStringLiteral("SPEECHD_ADDRESS"),
                                    QStringLiteral("unix_socket:") + runner.home() + QStringLiteral("/none.sock"));
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForSpoken(1), qPrintable(runner.standardError()));
        QVERIFY(runner.waitForStartup());
        QCOMPARE(runner.sim({QStringLiteral("text"), QStringLiteral("anna@example.org"), QStringLiteral("Anna"),
                             QStringLiteral("hello there")}),
                 0);
        QVERIFY(runner.waitForSpoken(2));
        QVERIFY(runner.spokenTexts().at(1).contains(QStringLiteral("hello there")));
        QCOMPARE(runner.terminate(), 0);
        // Two texts were spoken, but the notice stands there once: it is not repeated for each
        // text. Counting after the end covers the shutdown as well.
        QCOMPARE(runner.standardError().count(kNotice), 1);
        int inLog = 0;
        // The notice is only part of a log line, so each line is searched instead of compared as a
        // whole.
        for (const QString& line : runner.debugLog())
            inLog += line.contains(kNotice) ? 1 : 0;
        QCOMPARE(inLog, 1);
        // The service was asked for through the environment alone, so the stored choice keeps its
        // default.
        QCOMPARE(runner.registryValue(kGeneral, QStringLiteral("UseSpeechService")), QStringLiteral("0"));
    }
};

// A service stopped with SIGSTOP, and staying so, while the program ends: the end waits a
// second for it, then goes on, with everything saved and status 0.
void TestSpeechServiceProgram::stoppedServiceDoesNotHoldTheShutdown()
{
    SpeechServer server;
    QVERIFY(server.start());
    ProgramRunner runner;
    runner.environment().insert(QStringLiteral("SPEECHD_ADDRESS"), server.address());
    runner.environment().insert(QStringLiteral("PARLAVOX_SPEECH"), QStringLiteral("speechd"));
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QCOMPARE(runner.sim({QStringLiteral("state"), QStringLiteral("anna@example.org"), QStringLiteral("Anna"),
                         QStringLiteral("online")}),
             0);
    QCOMPARE(runner.sim({QStringLiteral("text"), QStringLiteral("anna@example.org"), QStringLiteral("Anna"),
                         QStringLiteral("hello there")}),
             0);
    QVERIFY2(QTest::qWaitFor(
                 [&] { return !server.queuedTexts(kTextPriority).filter(QStringLiteral("hello there")).isEmpty(); },
                 15000),
             qPrintable(server.log()));

    const pid_t service = parlavox::test::listenerOf(server.address().section(QLatin1Char(':'), 1));
    QVERIFY(service > 0);
    parlavox::test::StoppedProcess stopped(service);
    // A text on its way to the stopped service as the end comes.
    QCOMPARE(runner.sim({QStringLiteral("state"), QStringLiteral("bob@example.org"), QStringLiteral("Bob"),
                         QStringLiteral("online")}),
             0);
    QElapsedTimer ending;
    ending.start();
    const int status = runner.terminate(15000);
    QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1 after %2 ms").arg(status).arg(ending.elapsed())));
    QFile contacts(runner.dataFolder() + QStringLiteral("/Parlavox.Lst"));
    QVERIFY(contacts.open(QIODevice::ReadOnly));
    const QByteArray saved = contacts.readAll();
    QVERIFY2(saved.contains("anna@example.org") && saved.contains("bob@example.org"), saved.constData());
    QCOMPARE(runner.registryValue(kGeneral, QStringLiteral("UseSpeechService")), QStringLiteral("0"));
}

QTEST_MAIN(TestSpeechServiceProgram)
#include "TestSpeechServiceProgram.moc"
