/*
 * Runs the update check against a real Python web server and against a server that misbehaves on
 * purpose, and compares what the user would hear and see. The fixture supplies the page's controls
 * and recording services; a test sets the address, starts a check and waits for its end, while the
 * check itself works on through the event loop. Most outcomes are read from the spoken texts, the
 * message boxes and the debug log. After a check the controls, the busy count and the error list
 * must be back at rest.
 */
#include "MisbehavingServer.h"
#include "VersionFileServer.h"
#include "core/ProgramError.h"
#include "logging/DebugLog.h"
#include "platform/RecordingMessageBoxes.h"
#include "update/VersionCheck.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

using namespace parlavox;

namespace {

const QString kCaption = QStringLiteral("Check for update");
const QString kNewer = QStringLiteral("A newer version of Parlavox is available");

QString text(int number)
{
    // Only this text carries the %a mark, which the check has to fill in; kNewer is the result
    // expected. The other texts come back as their number, so "T73" in a result shows which one
    // was loaded.
    if (number == 69)
        return QStringLiteral("A newer version of %a is available");
    return QStringLiteral("T%1").arg(number);
}

// Answers like RecordingMessageBoxes and notes the button's state while a box is up.
class WatchingBoxes : public RecordingMessageBoxes
{
public:
    explicit WatchingBoxes(QPushButton* button) : m_button(button) {}
    int show(const QString& text, int style, const QString& title = {}) override
    {
        // Noted before the callback runs, because the callback may cancel the check and so put the
        // button back.
        m_captions.append(m_button->text());
        m_enabled.append(m_button->isEnabled());
        if (m_whileShown)
            m_whileShown();
        // The base class records the call and gives the queued answer only after the callback, so
        // whatever the callback does happens while the question is still open.
        return RecordingMessageBoxes::show(text, style, title);
    }
    QStringList m_captions;
    QList<bool> m_enabled;
    std::function<void()> m_whileShown;

private:
    // Not owned; the fixture's window deletes it.
    QPushButton* m_button;
};

// The Website page's controls, the window's services and the check over them.
struct Fixture
{
    explicit Fixture(int rounds = VersionCheck::DefaultRounds)
    {
        auto* layout = new QVBoxLayout(&window);
        // Adding the controls to the layout makes them children of the window, which then owns
        // them.
        for (QWidget* w : std::initializer_list<QWidget*>{cmdUpdate, txtWebVersion, txtWinSockStatus, txtAddress})
            layout->addWidget(w);
        // The window must be shown, or isVisible() would be false for its controls whatever the
        // check does.
        window.show();
        QDir(logRoot.path()).mkpath(QStringLiteral("DebugLogs"));
        UpdateServices services;
        services.speak = [this](const QString& t, bool overruleMute, const QString& voice, bool isRepeat) {
            // Recorded before the simulated failure, so a text counts as spoken even when speaking
            // it throws.
            spoken.append(t);
            // The check may not speak over a mute, choose a voice or mark its text as a repeat.
            QVERIFY(!overruleMute && voice.isEmpty() && !isRepeat);
            if (speechFails)
                throw ProgramError(61, QStringLiteral("Disk full"));
        };
        services.loadText = &text;
        // Each true has to be matched by a false: the count is 1 during a check and 0 after it.
        services.setBusy = [this](bool busy) { busyCount += busy ? 1 : -1; };
        services.reportError = [this](const QString& module, const QString& procedure, const ProgramError&) {
            errors.append(module + QLatin1Char(' ') + procedure);
        };
        check = std::make_unique<VersionCheck>(UpdateControls{cmdUpdate, txtWebVersion, txtWinSockStatus, txtAddress},
                                               boxes, services, log, rounds);
        QObject::connect(cmdUpdate, &QPushButton::clicked, cmdUpdate, [this] { check->UpdateCheck(true); });
        QObject::connect(check.get(), &VersionCheck::finished, check.get(), [this] { ++ended; });
    }

    // Starts a check and lets events run until it has ended.
    bool run(bool manual)
    {
        // Compared with the count from before, so a fixture can run several checks, and a check
        // that ends inside UpdateCheck() is noticed too. False means it had not ended after 60
        // seconds.
        const int before = ended;
        check->UpdateCheck(manual);
        return QTest::qWaitFor([&] { return ended > before; }, 60000);
    }

    // What every check leaves behind, however it ended.
    void verifyIdle() const
    {
        QCOMPARE(cmdUpdate->text(), kCaption);
        QVERIFY(cmdUpdate->isEnabled());
        // isHidden() asks whether the field itself was hidden, so a hidden window could not make
        // this pass.
        QVERIFY(txtWebVersion->isHidden());
        QVERIFY(txtWinSockStatus->isHidden());
        QCOMPARE(busyCount, 0);
        // A test that provokes an error has to clear the list before it calls this.
        QVERIFY(errors.isEmpty());
        QVERIFY(!check->running());
    }

    // Every line of the debug log so far.
    QString logText() const
    {
        // Joins all log files in the folder, so a test can search for a reason without knowing the
        // file's name.
        QString all;
        const QDir folder(log.folder());
        for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    QWidget window;
    QPushButton* cmdUpdate = new QPushButton(kCaption);
    QLineEdit* txtWebVersion = new QLineEdit;
    QLineEdit* txtWinSockStatus = new QLineEdit;
    QLineEdit* txtAddress = new QLineEdit;
    QTemporaryDir logRoot;
    // Declared after logRoot, so the log is destroyed before its folder is removed.
    DebugLog log{logRoot.path()};
    WatchingBoxes boxes{cmdUpdate};
    bool speechFails = false;
    QStringList spoken;
    QStringList errors;
    int busyCount = 0;
    int ended = 0; // finished() so far
    // Declared last and so destroyed first, while the controls, boxes and log given to it still
    // exist.
    std::unique_ptr<VersionCheck> check;
};

// The box text expected for an outcome. report("T72", 75, "2.9.999") gives the lines "T72", "T70
// 3.1.200" and "T75 2.9.999". Label 71 goes with a newer version and 75 with one that is not. The
// middle line is fixed at 3.1.200, the version the test rows are measured against.
QString report(const QString& phrase, int webLabel, const QString& web)
{
    return phrase + "\r\nT70 3.1.200\r\nT" + QString::number(webLabel) + ' ' + web;
}

} // namespace

// Qt Test calls each slot once per row of the matching _data slot, or once when there is none. The
// Python server is shared by all tests, so a test that depends on the version file's content
// writes it first; every other piece of state is made anew in the test.
class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void realServer_data();
    void realServer();
    void notFoundOnRealServer();
    void misbehaving_data();
    void misbehaving();
    void connectionRefused();
    void answerForms_data();
    void answerForms();
    void redirectToHttps_data();
    void redirectToHttps();
    void silentServerYesThenNo();
    void automaticTimesOutSilently();
    void unusableAddress_data();
    void unusableAddress();
    void secondCheckWhileOneRuns();
    void cancelEndsTheWaitSilently();
    void checkDoesNotHoldItsCaller_data();
    void checkDoesNotHoldItsCaller();
    void announcementComesWithTheAnswer_data();
    void announcementComesWithTheAnswer();
    void cancelWhileAsking();
    void errorWhileReportingIsReported();

private:
    VersionFileServer m_http;
};

void TestUpdateCheck::initTestCase()
{
    // Some _data slots already need this server's address. When this fails, Qt Test runs none of
    // the tests.
    QVERIFY2(m_http.start(), "python3 -m http.server did not answer");
}

void TestUpdateCheck::realServer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QStringList>("spoken");
    QTest::addColumn<QStringList>("boxes");
    // The parts count as numbers: 3.01.0200 is 3, 1 and 200 and thus equals 3.1.200. The box still
    // shows it as the file spells it.
    const QString same = report("T72", 75, "3.01.0200");
    QTest::newRow("same, manual") << QByteArray("3.01.0200") << true << QStringList{"T72"} << QStringList{same};
    QTest::newRow("same with line break, manual")
        << QByteArray("3.01.0200\r\n") << true << QStringList{"T72"} << QStringList{same};
    // An automatic check stays quiet unless there is something newer.
    QTest::newRow("same, automatic") << QByteArray("3.01.0200") << false << QStringList{} << QStringList{};
    QTest::newRow("revision up, manual") << QByteArray("3.1.201") << true << QStringList{kNewer}
                                         << QStringList{report(kNewer, 71, "3.1.201")};
    QTest::newRow("minor up, manual") << QByteArray("3.2.0\n") << true << QStringList{kNewer}
                                      << QStringList{report(kNewer, 71, "3.2.0")};
    // When something is newer, an automatic check says so but opens no box; only a manual check
    // does both.
    QTest::newRow("minor up, automatic") << QByteArray("3.2.0") << false << QStringList{kNewer} << QStringList{};
    QTest::newRow("older, manual") << QByteArray("2.9.999") << true << QStringList{"T72"}
                                   << QStringList{report("T72", 75, "2.9.999")};
    // 99999 is larger than 3, yet a version out of range must not be announced as newer.
    QTest::newRow("out of range, manual")
        << QByteArray("99999.1.1") << true << QStringList{"T72"} << QStringList{report("T72", 75, "99999.1.1")};
    QTest::newRow("out of range, automatic") << QByteArray("99999.1.1") << false << QStringList{} << QStringList{};
}

void TestUpdateCheck::realServer()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, manual);
    QFETCH(QStringList, spoken);
    QFETCH(QStringList, boxes);
    QVERIFY(m_http.setVersionFile(body));
    Fixture f;
    f.txtAddress->setText(m_http.address());
    QVERIFY(f.run(manual));

    QCOMPARE(f.spoken, spoken);
    QStringList shown;
    for (const auto& call : f.boxes.calls()) {
        shown.append(call.text.trimmed()); // the body's own line break ends the box text
        QCOMPARE(call.style, 64);
        QCOMPARE(call.title, QString());
    }
    QCOMPARE(shown, boxes);
    f.verifyIdle();
}

void TestUpdateCheck::notFoundOnRealServer()
{
    // A missing version file is a failure, not a version.
    Fixture f;
    // The same running server, but a path it has no file for, so the 404 and its page are genuine.
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/missing.txt").arg(m_http.port()));
    QVERIFY(f.run(true));
    QCOMPARE(f.spoken, QStringList{"T73"});
    // A failure is spoken only; boxes are for a version that was read.
    QVERIFY(f.boxes.calls().isEmpty());
    f.verifyIdle();
}

void TestUpdateCheck::misbehaving_data()
{
    QTest::addColumn<MisbehavingServer::Behaviour>("behaviour");
    QTest::addColumn<QString>("reason");
    using B = MisbehavingServer::Behaviour;
    QTest::newRow("no empty line") << B::NoEmptyLine << "WebGetVersionInfo The answer has no empty line";
    // 10 * 1024 * 1024 is 10485760 bytes, far beyond the limit of 65536 named in the reason.
    QTest::newRow("10 MiB answer") << B::Huge << "WebGetVersionInfo The answer is larger than 65536 bytes";
    // Nothing arrives at all, which gives the same reason as headers without an end.
    QTest::newRow("closes at once") << B::CloseAtOnce << "WebGetVersionInfo The answer has no empty line";
    // The page holds 4.0.0, which would count as newer if the body were read before the status was
    // checked.
    QTest::newRow("404 with a version in the page")
        << B::NotFound << "WebGetVersionInfo The server answered with status 404";
    QTest::newRow("empty body") << B::EmptyBody << "WebGetVersionInfo The version file is empty";
}

void TestUpdateCheck::misbehaving()
{
    QFETCH(MisbehavingServer::Behaviour, behaviour);
    MisbehavingServer server(behaviour);
    // Port 0 would mean that the server does not listen, and the test would then show a refused
    // connection instead.
    QVERIFY(server.port() != 0);
    // Few rounds: a failure must end the wait by itself, long before any time-out question.
    Fixture f(3000);
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    QVERIFY(f.run(true));

    QCOMPARE(f.spoken, QStringList{"T73"});
    QVERIFY(f.boxes.calls().isEmpty());
    // A failed check does not connect again by itself.
    QCOMPARE(server.connections(), 1);
    QFETCH(QString, reason);
    QVERIFY2(f.logText().contains(reason), qPrintable(f.logText()));
    // That behaviour closes the socket before a reader is attached, so no request is recorded.
    if (behaviour != MisbehavingServer::Behaviour::CloseAtOnce) {
        // The request is compared byte for byte: Host carries the port, and Connection: close lets
        // the end of the connection mark the end of the answer.
        QCOMPARE(server.received(), QByteArray("GET /download/version.txt HTTP/1.1\r\nHost: 127.0.0.1:") +
                                        QByteArray::number(server.port()) +
                                        "\r\nConnection: close\r\nAccept: */*\r\n\r\n");
    }
    f.verifyIdle();
}

void TestUpdateCheck::connectionRefused()
{
    quint16 port = 0;
    {
        // Listening on port 0 yields a free port. The probe closes at the end of the block, so
        // nothing listens there when the check connects.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Fixture f(3000);
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(port));
    QVERIFY(f.run(true));
    QCOMPARE(f.spoken, QStringList{"T73"});
    QVERIFY(f.boxes.calls().isEmpty());
    f.verifyIdle();

    // The manual run left T73 in the list. The same failure in an automatic check must add
    // nothing.
    f.spoken.clear();
    QVERIFY(f.run(false));
    QVERIFY(f.spoken.isEmpty());
    f.verifyIdle();
}

void TestUpdateCheck::answerForms_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QString>("web");    // the version shown; empty: a failure
    QTest::addColumn<QString>("reason"); // what the debug log says, for a failure
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n3.2.0";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // One chunk of 5 bytes, 3.0.0, then the chunk of size 0 that ends the body. That is older than
    // 3.1.200, so the outcome is T72.
    QTest::newRow("chunked") << QList<QByteArray>{chunked + "5\r\n3.0.0\r\n0\r\n\r\n"} << "3.0.0"
                             << "";
    // The chunks of 2 and 3 bytes join to "3." and "2.0", so 3.2.0. The extension after the
    // semicolon, the trailer line and the capital in Chunked must not disturb this.
    QTest::newRow("chunked in pieces, extension and trailer")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
                             "2;x=y\r\n3.\r\n3\r\n2.0\r\n0\r\nX-Trailer: 1\r\n\r\n"}
        << "3.2.0"
        << "";
    // The 9 bytes announced take in 3.2.0, its line break, the 0 and a carriage return, so no line
    // break follows the chunk where one must stand.
    QTest::newRow("chunk longer than the body") << QList<QByteArray>{chunked + "9\r\n3.2.0\r\n0\r\n\r\n"} << ""
                                                << "The chunked answer is broken";
    // The chunk itself is complete, but without the size 0 chunk the answer may have been cut off,
    // so its version is not used.
    QTest::newRow("chunked without its end") << QList<QByteArray>{chunked + "5\r\n3.2.0\r\n"} << ""
                                             << "The chunked answer is broken";
    QTest::newRow("unknown transfer coding")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxyz"} << ""
        << "The answer's transfer coding is not understood: gzip";
    for (const char* status :
         {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect", "308 Permanent Redirect"}) {
        // Connection 0 gets the redirect and connection 1 the version. The Location has no host,
        // so it must be resolved against the server that sent it.
        QTest::newRow(status) << QList<QByteArray>{QByteArray("HTTP/1.1 ") + status +
                                                       "\r\nLocation: /download/moved.txt\r\n\r\n",
                                                   ok}
                              << "3.2.0"
                              << "";
    }
    // The port is unknown until the server listens, so %1 stays here and the server's answer()
    // fills it in.
    const QByteArray toSelf = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:%1/again.txt\r\n\r\n";
    // Connections 0 to 4 are redirected and connection 5 gets the version: five redirects are
    // still allowed. In the next row connection 5 brings the sixth, and the version behind it is
    // never asked for.
    QTest::newRow("five redirects") << (QList<QByteArray>(5, toSelf) << ok) << "3.2.0"
                                    << "";
    QTest::newRow("six redirects") << (QList<QByteArray>(6, toSelf) << ok) << ""
                                   << "More than 5 redirects";
    // Leads to the Python server, whose file the test sets to 3.1.200, the same version and so
    // T72.
    QTest::newRow("redirect to another server")
        << QList<QByteArray>{"HTTP/1.1 301 Moved\r\nLocation: " + m_http.address().toLatin1() + "\r\n\r\n"} << "3.1.200"
        << "";
    QTest::newRow("redirect to ftp") << QList<QByteArray>{"HTTP/1.1 301 Moved\r\nLocation: ftp://h/v.txt\r\n\r\n"} << ""
                                     << "no usable address to go to: ftp://h/v.txt";
    QTest::newRow("redirect without an address") << QList<QByteArray>{"HTTP/1.1 302 Found\r\n\r\n"} << ""
                                                 << "status 302 and no usable address";
    QTest::newRow("redirect to a host-less address")
        << QList<QByteArray>{"HTTP/1.1 302 Found\r\nLocation: http:///v.txt\r\n\r\n"} << ""
        << "status 302 and no usable address";
    // It has a Location too, but only the five statuses above are followed.
    QTest::newRow("300 is no redirect")
        << QList<QByteArray>{"HTTP/1.1 300 Multiple Choices\r\nLocation: /v.txt\r\n\r\n"} << ""
        << "The server answered with status 300";
}

void TestUpdateCheck::answerForms()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, web);
    QFETCH(QString, reason);
    QVERIFY(m_http.setVersionFile("3.1.200"));
    MisbehavingServer server(answers);
    Fixture f(3000);
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    QVERIFY(f.run(true));

    if (web.isEmpty()) {
        QCOMPARE(f.spoken, QStringList{"T73"});
        QVERIFY(f.boxes.calls().isEmpty());
        QVERIFY2(f.logText().contains(reason), qPrintable(f.logText()));
    } else {
        // Of the versions in the rows only 3.2.0 is above 3.1.200; 3.0.0 and 3.1.200 itself give
        // T72.
        const bool newer = web == QLatin1String("3.2.0");
        QCOMPARE(f.spoken, QStringList{newer ? kNewer : QStringLiteral("T72")});
        QCOMPARE(f.boxes.calls().size(), 1);
        QCOMPARE(f.boxes.calls().first().text, newer ? report(kNewer, 71, web) : report("T72", 75, web));
    }
    // Only the rows for the five redirect statuses use this path. Both requests are in the same
    // buffer, hence the search rather than a comparison of the whole.
    if (answers.first().contains("/download/moved.txt"))
        QVERIFY(server.received().contains(
            "GET /download/moved.txt HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"));
    f.verifyIdle();
}

void TestUpdateCheck::redirectToHttps_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate the system trusts") << true;
    QTest::newRow("self-signed certificate") << false;
}

void TestUpdateCheck::redirectToHttps()
{
    QFETCH(bool, trusted);
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt has no TLS backend here");
    // Has to exist first, because its port goes into the other server's Location.
    MisbehavingServer secure({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n3.2.0\r\n0\r\n\r\n"}, true);
    MisbehavingServer plain({QByteArray("HTTP/1.1 301 Moved\r\nLocation: https://127.0.0.1:") +
                             QByteArray::number(secure.port()) + "/download/version.txt\r\n\r\n"});
    // The test's own certificate stands in for one the system's authorities vouch for.
    const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration withTestAuthority = system;
        withTestAuthority.addCaCertificates(QStringLiteral(PARLAVOX_TEST_TLS_DIR "/loopback.crt"));
        // The default configuration holds for the whole process and is taken over by sockets made
        // afterwards, so it has to be set before the check connects.
        QSslConfiguration::setDefaultConfiguration(withTestAuthority);
    }
    Fixture f(3000);
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(plain.port()));
    QVERIFY(f.run(true));
    // Put back before the outcomes are compared: a failed comparison leaves the function, and
    // later tests would go on trusting the test's certificate.
    QSslConfiguration::setDefaultConfiguration(system);

    if (trusted) {
        QCOMPARE(f.spoken, QStringList{kNewer});
        QCOMPARE(secure.received(), QByteArray("GET /download/version.txt HTTP/1.1\r\nHost: 127.0.0.1:") +
                                        QByteArray::number(secure.port()) +
                                        "\r\nConnection: close\r\nAccept: */*\r\n\r\n");
    } else {
        // The handshake fails: a failure, and nothing is sent.
        QCOMPARE(f.spoken, QStringList{"T73"});
        QVERIFY2(
            f.logText().contains(QStringLiteral("Socket error %1").arg(int(QAbstractSocket::SslHandshakeFailedError))),
            qPrintable(f.logText()));
        QCOMPARE(secure.received(), QByteArray());
    }
    f.verifyIdle();
}

void TestUpdateCheck::silentServerYesThenNo()
{
    MisbehavingServer server(MisbehavingServer::Behaviour::Silent);
    // A limit of 20 rounds brings the time-out question up quickly.
    Fixture f(20);
    f.txtAddress->setText(QStringLiteral("http://localhost:%1/download/version.txt").arg(server.port()));
    // The boxes answer at once from this queue, so both answers must be in it before the check
    // starts. Yes goes on waiting, No gives up and leads to T73.
    f.boxes.queueAnswer(MsgBox::AnswerYes);
    f.boxes.queueAnswer(MsgBox::AnswerNo);
    QVERIFY(f.run(true));

    QCOMPARE(f.boxes.calls().size(), 2);
    for (const auto& call : f.boxes.calls()) {
        QCOMPARE(call.text, QStringLiteral("T74"));
        QCOMPARE(call.style, MsgBox::YesNo | MsgBox::Question);
    }
    // The caption counted to the round limit both times: Yes started the count again.
    QCOMPARE(f.boxes.m_captions, (QStringList{"20", "20"}));
    // The button is disabled while the question is up, so a click cannot start another check.
    QCOMPARE(f.boxes.m_enabled, (QList<bool>{false, false}));
    QCOMPARE(f.spoken, QStringList{"T73"});
    // One request only, although the wait was extended: Yes keeps the open connection and sends
    // nothing again. Host has the name as it was typed, not the numeric address.
    QCOMPARE(server.received(), QByteArray("GET /download/version.txt HTTP/1.1\r\nHost: localhost:") +
                                    QByteArray::number(server.port()) + "\r\nConnection: close\r\nAccept: */*\r\n\r\n");
    f.verifyIdle();
}

void TestUpdateCheck::automaticTimesOutSilently()
{
    MisbehavingServer server(MisbehavingServer::Behaviour::Silent);
    Fixture f(20);
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    // At the round limit an automatic check ends by itself where a manual one would ask.
    QVERIFY(f.run(false));
    QVERIFY(f.boxes.calls().isEmpty());
    QVERIFY(f.spoken.isEmpty());
    f.verifyIdle();
}

void TestUpdateCheck::unusableAddress_data()
{
    QTest::addColumn<QString>("address");
    // As the address to start from, https counts as a failure, while redirectToHttps shows that it
    // is followed when a redirect leads there.
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1:%1/download/version.txt").arg(m_http.port());
    QTest::newRow("empty") << QString();
    // 70000 is above 65535, the highest port there is.
    QTest::newRow("port out of range") << QStringLiteral("http://127.0.0.1:70000/download/version.txt");
}

void TestUpdateCheck::unusableAddress()
{
    QFETCH(QString, address);
    Fixture f(3000);
    f.txtAddress->setText(address);
    QVERIFY(f.run(true));
    QCOMPARE(f.spoken, QStringList{"T73"});
    QVERIFY(f.boxes.calls().isEmpty());
    f.verifyIdle();
}

void TestUpdateCheck::secondCheckWhileOneRuns()
{
    MisbehavingServer server(MisbehavingServer::Behaviour::Silent);
    Fixture f(20);
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    // While the question is up: a click on the button and an automatic check.
    f.boxes.m_whileShown = [&f] {
        // The button is disabled at this moment, so the click must have no effect; the direct call
        // below it must be turned away by the running check itself.
        QTest::mouseClick(f.cmdUpdate, Qt::LeftButton);
        f.check->UpdateCheck(false);
    };
    f.boxes.queueAnswer(MsgBox::AnswerNo);
    // Started through the button instead of run(), so the connection from the click to the check
    // is covered as well.
    QTest::mouseClick(f.cmdUpdate, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&f] { return f.ended == 1; }, 60000));

    // A second check would show as another question, another connection or another spoken failure.
    QCOMPARE(f.boxes.calls().size(), 1);
    QCOMPARE(server.connections(), 1);
    QCOMPARE(f.spoken, QStringList{"T73"});
    f.verifyIdle();
}

void TestUpdateCheck::cancelEndsTheWaitSilently()
{
    MisbehavingServer server(MisbehavingServer::Behaviour::Silent);
    Fixture f;
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    f.check->UpdateCheck(true);
    // Makes sure the cancel comes in the middle of the wait, after the connection was made.
    QTRY_COMPARE(server.connections(), 1);
    f.check->cancel();
    // At once: the controls are back and the check has ended.
    QCOMPARE(f.ended, 1);
    f.verifyIdle();
    // Leaves time for a timer or socket event of the cancelled check to arrive; it must not speak,
    // ask or finish a second time.
    QTest::qWait(300);
    QVERIFY(f.boxes.calls().isEmpty());
    QVERIFY(f.spoken.isEmpty());
    QCOMPARE(f.ended, 1);
}

void TestUpdateCheck::checkDoesNotHoldItsCaller_data()
{
    QTest::addColumn<MisbehavingServer::Behaviour>("behaviour");
    QTest::newRow("silent server") << MisbehavingServer::Behaviour::Silent;
    // A status line and one header arrive here, but as the answer stays incomplete the wait must
    // go on just the same.
    QTest::newRow("answer never finished") << MisbehavingServer::Behaviour::Unfinished;
}

// The check returns to its caller at once and waits while the caller's events
// go on; the button counts the rounds meanwhile.
void TestUpdateCheck::checkDoesNotHoldItsCaller()
{
    QFETCH(MisbehavingServer::Behaviour, behaviour);
    MisbehavingServer server(behaviour);
    Fixture f;
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    bool laterEventRan = false;
    // Queued before the check starts. If UpdateCheck() ran an event loop of its own, this would
    // already have run when it returns.
    QTimer::singleShot(0, f.check.get(), [&] { laterEventRan = true; });
    f.check->UpdateCheck(false);
    QVERIFY(f.check->running());
    QVERIFY(!laterEventRan);
    QVERIFY(!f.cmdUpdate->isEnabled());
    QVERIFY(f.txtWebVersion->isVisible());
    QCOMPARE(f.busyCount, 1);

    QTRY_VERIFY(laterEventRan);
    QTRY_VERIFY(server.received().endsWith("\r\n\r\n"));
    // The resting caption is no number, so toInt() gives 0 for it; 10 is reached only by counting
    // rounds.
    QTRY_VERIFY(f.cmdUpdate->text().toInt() >= 10);
    QVERIFY(f.check->running());
    QCOMPARE(f.ended, 0);
    // The server never completes an answer, so the test ends the check itself instead of waiting
    // for the default number of rounds.
    f.check->cancel();
    f.verifyIdle();
    QVERIFY(f.spoken.isEmpty());
}

void TestUpdateCheck::announcementComesWithTheAnswer_data()
{
    QTest::addColumn<bool>("manual");
    QTest::newRow("manual") << true;
    QTest::newRow("automatic") << false;
}

// What is said while the answer is on its way comes first; the outcome is said
// once the answer is in.
void TestUpdateCheck::announcementComesWithTheAnswer()
{
    QFETCH(bool, manual);
    MisbehavingServer server({"HTTP/1.1 200 OK\r\n\r\n3.2.0\n"});
    // Set before the check starts, or the answer could go out before the test has looked.
    server.holdAnswers();
    Fixture f;
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    f.check->UpdateCheck(manual);
    // The request has arrived in full, so from here only the held answer keeps the check waiting.
    QTRY_VERIFY(server.received().endsWith("\r\n\r\n"));
    f.spoken.append(QStringLiteral("said meanwhile"));
    // Gives an announcement made too early the time to show up in the list.
    QTest::qWait(100);
    QCOMPARE(f.spoken, QStringList{"said meanwhile"});
    server.release();
    QTRY_COMPARE(f.ended, 1);
    QCOMPARE(f.spoken, (QStringList{"said meanwhile", kNewer}));
    // Both kinds of check speak the news, but only the manual one adds a box.
    QCOMPARE(f.boxes.calls().size(), manual ? 1 : 0);
    f.verifyIdle();
}

// The question whether to go on waiting is up when the program closes: the
// check ends silently and asks nothing more.
void TestUpdateCheck::cancelWhileAsking()
{
    MisbehavingServer server(MisbehavingServer::Behaviour::Silent);
    Fixture f(20);
    f.txtAddress->setText(QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(server.port()));
    // The check is cancelled while its own call to show the box has not returned yet.
    f.boxes.m_whileShown = [&f] { f.check->cancel(); };
    // The box still returns Yes afterwards, and the ended check must not take that as a reason to
    // count again.
    f.boxes.queueAnswer(MsgBox::AnswerYes);
    QVERIFY(f.run(true));
    QCOMPARE(f.boxes.calls().size(), 1);
    QTest::qWait(500); // 20 rounds would have passed again
    QCOMPARE(f.boxes.calls().size(), 1);
    QVERIFY(f.spoken.isEmpty());
    QCOMPARE(f.ended, 1);
    f.verifyIdle();
}

// An error while the outcome is said goes to the common error report as the
// check's own, and the check still ends.
void TestUpdateCheck::errorWhileReportingIsReported()
{
    QVERIFY(m_http.setVersionFile("3.2.0"));
    Fixture f;
    // The speak service now throws a ProgramError, just as the outcome is being said.
    f.speechFails = true;
    f.txtAddress->setText(m_http.address());
    QVERIFY(f.run(true));
    // The check passes the error on with these two names instead of letting it out into the event
    // loop, and still ends, as run() has shown.
    QCOMPARE(f.errors, QStringList{"frmMain UpdateCheck"});
    // The error was expected; verifyIdle() demands an empty list.
    f.errors.clear();
    f.verifyIdle();
}

// Provides main() with the application object that the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestUpdateCheck)
#include "TestUpdateCheck.moc"
