// The real program's version check against version servers on loopback that
// answer slowly or never finish: the check holds no event, a quit or SIGTERM
// during it ends the program at once with status 0, sign-ins go on meanwhile,
// and the announcement comes when the answer does.
#include "MisbehavingServer.h"
#include "ProgramRunner.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace parlavox::test;

namespace {

const QString kGeneral = QStringLiteral("HKCU\\Software\\Parlavox\\General");
const QString kNewer = QStringLiteral("A new version of Parlavox is available.");

qsizetype startsCompleted(const ProgramRunner& runner)
{
    return runner.debugLog().count(QStringLiteral("Form_Load Startup - Completed"));
}

// Starts the program again and waits until this start is done.
bool startAgain(ProgramRunner& runner)
{
    const qsizetype before = startsCompleted(runner);
    return runner.start() && QTest::qWaitFor([&] { return startsCompleted(runner) > before; }, 30000);
}

// The automatic check on, asking this server, in a home whose first start has
// stored its defaults already.
bool checkAgainst(ProgramRunner& runner, const MisbehavingServer& server)
{
    if (!runner.start() || !runner.waitForStartup() || runner.terminate() != 0)
        return false;
    const QString address = QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port());
    int first = -1;
    int second = -1;
    runner.reg({QStringLiteral("add"), kGeneral, QStringLiteral("/v"), QStringLiteral("CheckNewVersionsParlavox"),
                QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")},
               &first);
    runner.reg({QStringLiteral("add"), kGeneral, QStringLiteral("/v"), QStringLiteral("VersionFileAddress"),
                QStringLiteral("/d"), address, QStringLiteral("/f")},
               &second);
    return first == 0 && second == 0;
}

// A tool run while this test's own events (the server's) go on. Started only;
// finished() tells whether it has ended, exitCode() how.
class Tool
{
public:
    Tool(ProgramRunner& runner, const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment environment = runner.environment();
        if (program == QLatin1String("parlavox-sim"))
            environment.insert(QStringLiteral("PARLAVOX_SIM_SOCKET"), runner.socketPath());
        m_process.setProcessEnvironment(environment);
        m_process.start(ProgramRunner::binary(program), arguments);
    }
    ~Tool()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    QString standardError() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
};

} // namespace

class TestUpdateCheckProgram : public QObject
{
    Q_OBJECT
private slots:
    void endDuringTheCheck_data();
    void endDuringTheCheck();
    void signInsDoNotWaitForTheCheck();
    void announcementComesWithTheAnswer();
};

void TestUpdateCheckProgram::endDuringTheCheck_data()
{
    QTest::addColumn<bool>("afterSignIn"); // else the check of the start-up
    QTest::addColumn<bool>("bySignal");    // SIGTERM, else parlavox --quit
    QTest::newRow("start-up check, --quit") << false << false;
    QTest::newRow("start-up check, SIGTERM") << false << true;
    QTest::newRow("check after a sign-in, --quit") << true << false;
    QTest::newRow("check after a sign-in, SIGTERM") << true << true;
}

void TestUpdateCheckProgram::endDuringTheCheck()
{
    QFETCH(bool, afterSignIn);
    QFETCH(bool, bySignal);
    MisbehavingServer server(MisbehavingServer::Behaviour::Unfinished);
    QVERIFY(server.port() != 0);
    ProgramRunner runner;
    QVERIFY(checkAgainst(runner, server));
    const QString unloaded = QStringLiteral("Form_UnLoad Unloading forms");
    const qsizetype unloadsBefore = runner.debugLog().count(unloaded);
    std::unique_ptr<Tool> signIn;
    if (afterSignIn) {
        runner.environment().insert(QStringLiteral("PARLAVOX_SIM_STATE"), QStringLiteral("offline"));
        QVERIFY2(startAgain(runner), qPrintable(runner.standardError()));
        QCOMPARE(server.connections(), 0);
        signIn = std::make_unique<Tool>(runner, QStringLiteral("parlavox-sim"),
                                        QStringList{QStringLiteral("local"), QStringLiteral("online")});
    } else {
        QVERIFY(runner.start());
    }
    // The answer has begun and will never end.
    QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(server.received().endsWith("\r\n\r\n"), 10000);
    QTest::qWait(200);

    if (bySignal) {
        QVERIFY(runner.isRunning());
        QCOMPARE(runner.terminate(5000), 0);
    } else {
        Tool quit(runner, QStringLiteral("parlavox"), {QStringLiteral("--quit")});
        QTRY_VERIFY_WITH_TIMEOUT(quit.finished(), 30000);
        QCOMPARE(quit.exitCode(), 0);
        // Promptly: long before the check would have given up by itself (10 s).
        QCOMPARE(runner.waitForExit(5000), 0);
    }
    QCOMPARE(runner.debugLog().count(unloaded), unloadsBefore + 1);
    QVERIFY(!runner.spokenTexts().contains(kNewer));
    if (signIn) {
        QTRY_VERIFY_WITH_TIMEOUT(signIn->finished(), 10000);
        QCOMPARE(signIn->exitCode(), 0);
    }

    // The lock went with the program: the next start runs.
    QVERIFY2(startAgain(runner), qPrintable(runner.standardError()));
    QCOMPARE(runner.terminate(10000), 0);
}

void TestUpdateCheckProgram::signInsDoNotWaitForTheCheck()
{
    MisbehavingServer server(MisbehavingServer::Behaviour::Unfinished);
    ProgramRunner runner;
    QVERIFY(checkAgainst(runner, server));
    runner.environment().insert(QStringLiteral("PARLAVOX_SIM_STATE"), QStringLiteral("offline"));
    QVERIFY2(startAgain(runner), qPrintable(runner.standardError()));

    QTemporaryDir scratch;
    QFile play(scratch.filePath(QStringLiteral("signins.txt")));
    QVERIFY(play.open(QIODevice::WriteOnly));
    for (int i = 0; i < 10; ++i)
        play.write("local online\nlocal offline\n");
    play.write("local online\ntext anna@example.org Anna 'still heard'\n");
    play.close();

    // Each sign-in asks for a check; none holds the client's next event, so all
    // of them together take less than one check could wait (10 s).
    Tool sim(runner, QStringLiteral("parlavox-sim"), {QStringLiteral("play"), play.fileName()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.finished(), 9000);
    QCOMPARE(sim.exitCode(), 0);
    // Taken at once (it is spoken after the 21 announcements before it).
    QVERIFY(runner.debugLog().join(u'|').contains(QStringLiteral("Text  :still heard")));
    QCOMPARE(server.connections(), 1);
    QVERIFY(runner.debugLog().contains(QStringLiteral("UpdateCheck A check is already running; this one is skipped")));
    QCOMPARE(runner.terminate(5000), 0);
}

void TestUpdateCheckProgram::announcementComesWithTheAnswer()
{
    MisbehavingServer server({"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n9.0.0\n"});
    server.holdAnswers();
    ProgramRunner runner;
    QVERIFY(checkAgainst(runner, server));
    QVERIFY2(startAgain(runner), qPrintable(runner.standardError()));
    QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 1, 30000);

    // While the answer is held, a message is spoken; the announcement follows it.
    Tool sim(runner, QStringLiteral("parlavox-sim"),
             {QStringLiteral("text"), QStringLiteral("anna@example.org"), QStringLiteral("Anna"),
              QStringLiteral("meanwhile")});
    QTRY_VERIFY_WITH_TIMEOUT(sim.finished(), 20000);
    QCOMPARE(sim.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(runner.spokenTexts().join(u'|').contains(QStringLiteral("meanwhile")), 20000);
    QVERIFY(!runner.spokenTexts().contains(kNewer));
    server.release();
    QTRY_VERIFY_WITH_TIMEOUT(runner.spokenTexts().contains(kNewer), 20000);
    const QStringList texts = runner.spokenTexts();
    QCOMPARE(texts.last(), kNewer);
    QVERIFY(texts.at(texts.size() - 2).contains(QStringLiteral("meanwhile")));
    QCOMPARE(texts.count(kNewer), 1);
    QCOMPARE(runner.terminate(5000), 0);
}

QTEST_GUILESS_MAIN(TestUpdateCheckProgram)
#include "TestUpdateCheckProgram.moc"
