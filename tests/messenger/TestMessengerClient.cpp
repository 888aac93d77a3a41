/*
 * Tests a messenger client that takes its events as JSON lines over a local socket, the parser for
 * command lines that become such requests, and the parlavox-sim tool that sends them. Before each
 * test a fresh client listens on one shared socket path, and its signals are written as strings to
 * a shared list, which most socket and tool tests compare with the expected events. Requests come
 * from a socket in the test itself or from the tool as a child process. The client runs in the
 * test's own event loop, so waiting for a reply must keep that loop running. A test that needs the
 * path for another client has to drop the fixture's client first.
 */
#include "core/ProgramError.h"
#include "messenger/MessengerClient.h"
#include "messenger/SimulatedMessengerClient.h"
#include "messenger/SimulatorCommandParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace parlavox;

namespace {

QString describe(const MessengerContact& contact)
{
    return contact.signinName + QLatin1Char('|') + contact.friendlyName + QLatin1Char('|') +
           QString::number(contact.state);
}

// Compact JSON holds no raw line break, because line breaks inside strings are escaped. The one
// added here is therefore the end of exactly one request, even when the text itself contains CR
// LF.
QByteArray jsonLine(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Restores an environment variable when the test ends.
class EnvironmentGuard
{
public:
    // Whether the variable was set is remembered apart from its value, since qgetenv gives an
    // empty array both for an unset variable and for one set to nothing.
    explicit EnvironmentGuard(const char* name) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_value = qgetenv(name);
    }
    // Runs on every way out of the test, including the early return of a failed QVERIFY and a
    // thrown exception, so one data row cannot change the environment of the next.
    ~EnvironmentGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, perhaps after another guard or test had
    // already changed it.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    // The pointer is kept and the name is not copied, so it must outlive the guard. The tests pass
    // string literals.
    const char* m_name;
    bool m_had;
    QByteArray m_value;
};

} // namespace

// Qt Test finds the private slots by name: init() and cleanup() surround each test and each data
// row, and a slot ending in _data fills the table for the slot of the same name without that
// ending.
class TestMessengerClient : public QObject
{
    Q_OBJECT
private:
    // One folder serves the whole run, so files such as scenario.txt stay there from one test to
    // the next. It is deleted together with the test object.
    QTemporaryDir m_dir;
    // The socket path of the fixture's client. It is the same for all tests, which works because
    // each client removes its socket file when it is destroyed.
    QString m_path;
    std::unique_ptr<SimulatedMessengerClient> m_client;
    // One entry for each recorded signal, in the order of delivery. Tests compare the whole list,
    // so an unexpected extra event fails them as well.
    QStringList m_events;

    // Turns each signal of the client into one string. The slots run directly inside the emit, so
    // the entry exists before the client goes on to its reply. The connections end with the
    // client, so a test that makes a new one and wants its events must call this again.
    void record(MessengerClient& client)
    {
        connect(&client, &MessengerClient::OnTextReceived, this,
                [this](const MessengerContact& sender, const QString& header, const QString& text) {
                    m_events << QStringLiteral("OnTextReceived|") + describe(sender) + QLatin1Char('|') + header +
                                    QLatin1Char('|') + text;
                });
        connect(&client, &MessengerClient::OnUserStateChanged, this, [this](const MessengerContact& contact) {
            m_events << QStringLiteral("OnUserStateChanged|") + describe(contact);
        });
        connect(&client, &MessengerClient::OnLocalStateChangeResult, this,
                [this](qint32 state) { m_events << QStringLiteral("OnLocalStateChangeResult|%1").arg(state); });
        connect(&client, &MessengerClient::OnAppInviteReceived, this,
                [this](const MessengerContact& contact, const QString& app) {
                    m_events << QStringLiteral("OnAppInviteReceived|") + describe(contact) + QLatin1Char('|') + app;
                });
        connect(&client, &MessengerClient::OnFileTransferInviteReceived, this,
                [this](const MessengerContact& contact, const QString& file) {
                    m_events << QStringLiteral("OnFileTransferInviteReceived|") + describe(contact) + QLatin1Char('|') +
                                    file;
                });
        connect(&client, &MessengerClient::OnNewerClientAvailable, this,
                [this](const QString& url) { m_events << QStringLiteral("OnNewerClientAvailable|") + url; });
        // These events carry nothing but their name, so the entry is the bare name, such as
        // "OnLogoff", without any bar.
        connect(&client, &MessengerClient::logOnlyEvent, this, [this](const QString& name) { m_events << name; });
    }

    // Sends one line and gives the reply; an empty object when none came.
    static QJsonObject exchange(QLocalSocket& peer, const QByteArray& line)
    {
        peer.write(line);
        // The client that has to answer lives in this same thread. qWaitFor keeps the event loop
        // turning so that it can read the line; a blocking wait on the socket would hold it up
        // until the time ran out.
        if (!QTest::qWaitFor([&] { return peer.canReadLine(); }, 20000))
            return {};
        // A reply that is not a JSON object also gives an empty object. Its "ok" is then
        // undefined, which equals neither true nor false, so the caller's comparison fails.
        return QJsonDocument::fromJson(peer.readLine()).object();
    }

    // May block without running the event loop: the system completes a connection to a listening
    // local socket before the server has accepted it.
    static bool connectPeer(QLocalSocket& peer, const QString& path)
    {
        peer.connectToServer(path);
        return peer.waitForConnected(5000);
    }

    // The macro is joined to the rest of the path at compile time, so the build must define it as
    // a string literal. The tool must be built before this test runs.
    QString toolPath() const { return QStringLiteral(PARLAVOX_BINARY_DIR "/bin/parlavox-sim"); }

    // Runs parlavox-sim against the client of the fixture while events are delivered.
    int runTool(const QStringList& arguments, QByteArray* out = nullptr, QByteArray* err = nullptr,
                const QString& socketPath = {})
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Changes the environment of the child alone. An empty socketPath means the fixture's
        // client; a --socket option among the arguments still takes precedence in the tool.
        environment.insert(QStringLiteral("PARLAVOX_SIM_SOCKET"), socketPath.isEmpty() ? m_path : socketPath);
        tool.setProcessEnvironment(environment);
        tool.start(toolPath(), arguments);
        // The negative results cannot be mistaken for exit codes: -1 means not started, -2 not
        // finished in time and -3 crashed. After -1 or -2 the output arrays are left as they were.
        if (!tool.waitForStarted(10000))
            return -1;
        // Waits with the event loop running, because the tool itself waits for answers that the
        // client in this process has to give. With waitForFinished() both sides would wait for
        // each other until the time ran out.
        if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 60000))
            return -2;
        if (out)
            *out = tool.readAllStandardOutput();
        if (err)
            *err = tool.readAllStandardError();
        // After a crash exitCode() means nothing, so the kind of exit is looked at first.
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -3;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set once, before the first init() makes a client on it.
        m_path = m_dir.filePath(QStringLiteral("sim.sock"));
    }

    void init()
    {
        m_events.clear();
        // The client starts online (2). The tests for refused lines and for state changes rely on
        // that value.
        m_client = std::make_unique<SimulatedMessengerClient>(m_path, MSTATE_ONLINE);
        // Connected before any test code runs, so a handler that a test adds later is called after
        // the recording one.
        record(*m_client);
    }

    // Runs after a failed test too. The client has to go here because init() makes the next one
    // while assigning, when the old one would still be listening on the path.
    void cleanup() { m_client.reset(); }

    // --- States and names ---

    void stateNames_data()
    {
        // The numbers are written out instead of using the enumerators, so a changed enumerator
        // value makes a row fail.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << 0 << "MSTATE_UNKNOWN";
        QTest::newRow("offline") << 1 << "MSTATE_OFFLINE";
        QTest::newRow("online") << 2 << "MSTATE_ONLINE";
        QTest::newRow("invisible") << 6 << "MSTATE_INVISIBLE";
        QTest::newRow("busy") << 10 << "MSTATE_BUSY";
        QTest::newRow("be right back") << 14 << "MSTATE_BE_RIGHT_BACK";
        QTest::newRow("idle") << 18 << "MSTATE_IDLE";
        QTest::newRow("away") << 34 << "MSTATE_AWAY";
        QTest::newRow("on the phone") << 50 << "MSTATE_ON_THE_PHONE";
        QTest::newRow("out to lunch") << 66 << "MSTATE_OUT_TO_LUNCH";
        QTest::newRow("finding server") << 256 << "MSTATE_LOCAL_FINDING_SERVER";
        QTest::newRow("connecting") << 512 << "MSTATE_LOCAL_CONNECTING_TO_SERVER";
        QTest::newRow("synchronizing") << 768 << "MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER";
        QTest::newRow("disconnecting") << 1024 << "MSTATE_LOCAL_DISCONNECTING_FROM_SERVER";
        // A number without a name gives an empty string. The empty cell also tells stateNames() to
        // leave out the way back from name to number.
        QTest::newRow("not a state") << 3 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void stateNames()
    {
        QFETCH(int, state);
        QFETCH(QString, name);
        QCOMPARE(messengerStateName(state), name);
        if (!name.isEmpty()) {
            QCOMPARE(parseMessengerState(name), std::optional<qint32>(state));
            // Cuts off the seven characters of "MSTATE_" and changes to small letters, so
            // "MSTATE_AWAY" is also tried as "away". Both spellings must give 34.
            QCOMPARE(parseMessengerState(name.mid(7).toLower()), std::optional<qint32>(state));
        }
    }

    void parseState_data()
    {
        QTest::addColumn<QString>("text");
        // The marker must differ from each real result in the table. A plain -1 would be a poor
        // choice, since negative numbers are accepted, as the row with -5 shows.
        QTest::addColumn<int>("expected"); // -999 = no state
        QTest::newRow("number") << "34" << 34;
        QTest::newRow("number with blanks") << " 10 " << 10;
        // A number is taken as it is, whether or not a state has it. Names, in contrast, must
        // match one in the table.
        QTest::newRow("number outside the table") << "99" << 99;
        QTest::newRow("negative number") << "-5" << -5;
        QTest::newRow("full name") << "MSTATE_AWAY" << 34;
        QTest::newRow("short name") << "away" << 34;
        QTest::newRow("mixed case") << "Be_Right_Back" << 14;
        QTest::newRow("small prefix") << "mstate_on_the_phone" << 50;
        QTest::newRow("long name") << "local_synchronizing_with_server" << 768;
        QTest::newRow("empty") << "" << -999;
        // Taking off the prefix leaves nothing, and an empty name is no state.
        QTest::newRow("prefix only") << "MSTATE_" << -999;
        QTest::newRow("misspelt") << "awayy" << -999;
        QTest::newRow("log-only name") << "MSTATE_IS_UNKNOWN" << -999;
        QTest::newRow("number with text") << "2x" << -999;
        // This is 2 to the power of 32. Cut down to 32 bits it would become 0, a valid state, so
        // the range has to be checked before the number is narrowed.
        QTest::newRow("beyond 32 bits") << "4294967296" << -999;
        QTest::newRow("blanks for underscores") << "on the phone" << -999;
    }
    void parseState()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto state = parseMessengerState(text);
        // The two cases are kept apart because a missing value and a wrong value should fail with
        // different messages.
        if (expected == -999)
            QVERIFY(!state.has_value());
        else
            QCOMPARE(state, std::optional<qint32>(expected));
    }

    void logOnlyEvents()
    {
        const QStringList& names = logOnlyEventNames();
        QCOMPARE(names.size(), 24);
        // A set drops duplicates, so 24 entries here as well prove that no name is listed twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 24);
        QVERIFY(names.contains(QStringLiteral("OnLogoff")));
        QVERIFY(names.contains(QStringLiteral("OnSPMessageReceived")));
        // Events with a signal of their own must stay out of the list, or they could be sent by
        // name alone, without their fields.
        QVERIFY(!names.contains(QStringLiteral("OnTextReceived")));
        QVERIFY(!names.contains(QStringLiteral("OnNewerClientAvailable")));
    }

    // --- Choosing the client ---

    void createFromEnvironment_data()
    {
        QTest::addColumn<QString>("messenger"); // "-" = unset
        QTest::addColumn<QString>("state");     // "-" = unset
        QTest::addColumn<int>("expectedState"); // -1 = creation fails
        // Looked at only when creation fails; the rows that succeed leave it empty.
        QTest::addColumn<QString>("errorPart");
        // No Pidgin or Finch here (tests/messenger/TestPurpleClient.cpp runs a real one).
        QTest::newRow("unset") << "-"
                               << "-" << -1 << "Finch";
        QTest::newRow("purple") << "purple"
                                << "-" << -1 << "Finch";
        QTest::newRow("unknown client") << "msn"
                                        << "-" << -1 << "\"msn\"";
        QTest::newRow("sim") << "sim"
                             << "-" << 2 << "";
        QTest::newRow("sim in capitals") << "SIM"
                                         << "-" << 2 << "";
        QTest::newRow("sim away by name") << "sim"
                                          << "away" << 34 << "";
        QTest::newRow("sim state by number") << "sim"
                                             << "1" << 1 << "";
        QTest::newRow("sim full state name") << "sim"
                                             << "MSTATE_INVISIBLE" << 6 << "";
        // The invalid value must stop the creation, not fall back to online, and the message must
        // name the variable to correct.
        QTest::newRow("sim invalid state") << "sim"
                                           << "sleepy" << -1 << "PARLAVOX_SIM_STATE";
    }
    void createFromEnvironment()
    {
        QFETCH(QString, messenger);
        QFETCH(QString, state);
        QFETCH(int, expectedState);
        QFETCH(QString, errorPart);
        // The client made below listens on the same path, and a path on which another client still
        // listens is refused.
        m_client.reset();
        // The guards come before the first change, so they save the values from outside the test
        // and put them back however the row ends.
        EnvironmentGuard messengerGuard("PARLAVOX_MESSENGER");
        EnvironmentGuard stateGuard("PARLAVOX_SIM_STATE");
        EnvironmentGuard socketGuard("PARLAVOX_SIM_SOCKET");
        EnvironmentGuard waitGuard("PARLAVOX_PURPLE_WAIT_MS");
        qputenv("PARLAVOX_PURPLE_WAIT_MS", "300");
        // Unsetting and setting to an empty value are different things for a program that reads
        // the variable, hence the "-" marker in place of an empty cell.
        auto set = [](const char* name, const QString& value) {
            if (value == QLatin1String("-"))
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        };
        set("PARLAVOX_MESSENGER", messenger);
        set("PARLAVOX_SIM_STATE", state);
        set("PARLAVOX_SIM_SOCKET", m_path);
        try {
            const std::unique_ptr<MessengerClient> client = createMessengerClient();
            // Reached only when no exception came. For a row with -1 this is the failure; the
            // other rows go on and compare the state, for example 34 for "away".
            QVERIFY2(expectedState >= 0, "creation should have failed");
            QCOMPARE(client->localState(), expectedState);
            QLocalSocket peer;
            // Connecting shows that the created client really is the simulated one and took its
            // path from PARLAVOX_SIM_SOCKET.
            QVERIFY(connectPeer(peer, m_path));
        } catch (const ProgramError& error) {
            // If a row that should succeed ends up here, the test fails and shows the program's
            // own description of the error.
            QVERIFY2(expectedState < 0, qPrintable(error.description()));
            QCOMPARE(error.number(), MessengerUnavailableError);
            QVERIFY2(error.description().contains(errorPart), qPrintable(error.description()));
        }
    }

    void defaultSocketPath_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("runtimeDir");
        // May hold %1 and %2 too, because the temporary folders are not known before the test
        // runs.
        QTest::addColumn<QString>("expected");
        // %1: a folder that exists; %2: the cache folder.
        QTest::newRow("configured") << "/x/my.sock"
                                    << "%1"
                                    << "/x/my.sock";
        QTest::newRow("runtime folder") << ""
                                        << "%1"
                                        << "%1/parlavox-sim.sock";
        QTest::newRow("no runtime folder") << ""
                                           << "" << "%2/parlavox-runtime/parlavox-sim.sock";
        // The variable is set but its folder does not exist. The result must be the same as
        // without the variable.
        QTest::newRow("runtime folder gone") << ""
                                             << "%1/gone"
                                             << "%2/parlavox-runtime/parlavox-sim.sock";
    }
    void defaultSocketPath()
    {
        QFETCH(QString, configured);
        QFETCH(QString, runtimeDir);
        QFETCH(QString, expected);
        EnvironmentGuard socketGuard("PARLAVOX_SIM_SOCKET");
        EnvironmentGuard waitGuard("PARLAVOX_PURPLE_WAIT_MS");
        qputenv("PARLAVOX_PURPLE_WAIT_MS", "300");
        EnvironmentGuard runtimeGuard("XDG_RUNTIME_DIR");
        EnvironmentGuard cacheGuard("XDG_CACHE_HOME");
        QTemporaryDir existing;
        // Only a path inside the temporary folder; this test does not create the folder itself.
        const QString cache = existing.filePath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // An empty cell stands for an unset variable here, unlike the "-" in the table of
        // createFromEnvironment().
        configured.isEmpty() ? qunsetenv("PARLAVOX_SIM_SOCKET") : qputenv("PARLAVOX_SIM_SOCKET", configured.toUtf8());
        runtimeDir.isEmpty() ? qunsetenv("XDG_RUNTIME_DIR")
                             : qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.replace(QLatin1String("%1"), existing.path())));
        // With a temporary folder /tmp/t, the expected "%2/parlavox-runtime/parlavox-sim.sock"
        // becomes /tmp/t/cache/parlavox-runtime/parlavox-sim.sock.
        QCOMPARE(SimulatedMessengerClient::defaultSocketPath(),
                 expected.replace(QLatin1String("%1"), existing.path()).replace(QLatin1String("%2"), cache));
    }

    // --- The socket ---

    void socketIsPrivate()
    {
        // The word struct is needed, as stat is also the name of a function.
        struct stat info
        {
        };
        // lstat describes the file at the path itself and does not follow a link, so a link to a
        // socket would fail the next check.
        QCOMPARE(::lstat(QFile::encodeName(m_path).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // The mask removes the file type bits and leaves the permissions: read and write for the
        // owner, nothing for anyone else. The suffix u gives both sides the same type, which
        // QCOMPARE requires.
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(m_client->socketPath(), m_path);
    }

    void staleSocketIsReplaced()
    {
        m_client.reset();
        // The client must have removed its own socket file, or the bind below would fail because
        // the address is in use.
        QVERIFY(!QFile::exists(m_path));
        // A socket file nobody listens on, as a crashed program leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(m_path);
        // sun_path is a short array of fixed size. qstrncpy ends it with a null even when it has
        // to cut the path; a cut path would show up in the check that the file exists.
        qstrncpy(address.sun_path, native.constData(), sizeof(address.sun_path));
        // bind creates the socket file, and close leaves it behind. Since nothing listens on it,
        // connecting to it is refused, which is how it differs from a live socket.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(m_path));

        // The new client has to replace the dead file at the same path. The old connections ended
        // with the old client, so recording is set up again.
        m_client = std::make_unique<SimulatedMessengerClient>(m_path, MSTATE_ONLINE);
        record(*m_client);
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        // An answered event shows that the new client works on the path, beyond merely having been
        // constructed.
        QCOMPARE(exchange(peer, "{\"event\":\"OnLogoff\"}\n").value("ok"), QJsonValue(true));
        QCOMPARE(m_events, QStringList{"OnLogoff"});
    }

    void liveSocketIsRefused()
    {
        try {
            // The fixture's client still listens here, so the constructor must throw. If it does
            // not, QFAIL records the failure and leaves the test.
            SimulatedMessengerClient second(m_path, MSTATE_ONLINE);
            QFAIL("a second client took over a live socket");
        } catch (const ProgramError& error) {
            QVERIFY2(error.description().contains(QLatin1String("already listens")), qPrintable(error.description()));
        }
        // The refused attempt must not have removed or replaced the socket file: a new peer still
        // finds the first client through the path.
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        QCOMPARE(exchange(peer, "{\"event\":\"OnLogoff\"}\n").value("ok"), QJsonValue(true));
    }

    void foreignSocketIsRefused_data()
    {
        // Both owners matter: in one row the folder changes hands and the socket file does not, in
        // the other it is the reverse.
        QTest::addColumn<bool>("foreignFolder");
        QTest::newRow("runtime folder of another user") << true;
        QTest::newRow("socket of another user") << false;
    }
    void foreignSocketIsRefused()
    {
        QFETCH(bool, foreignFolder);
        // Giving a file to another user is reserved for root, so the test is skipped for ordinary
        // users.
        if (::geteuid() != 0)
            QSKIP("handing a socket to another user needs root");
        // Without a runtime folder the socket lives in a folder of the user's own in the cache folder.
        QTemporaryDir temporary;
        EnvironmentGuard cacheGuard("XDG_CACHE_HOME");
        EnvironmentGuard runtimeGuard("XDG_RUNTIME_DIR");
        EnvironmentGuard socketGuard("PARLAVOX_SIM_SOCKET");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(temporary.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("PARLAVOX_SIM_SOCKET");
        // Worked out after the variables have been changed, so it lies in the temporary cache
        // folder and not in that of the user running the test.
        const QString path = SimulatedMessengerClient::defaultSocketPath();
        const QString folder = QFileInfo(path).absolutePath();
        QCOMPARE(folder, temporary.filePath(QStringLiteral("parlavox-runtime")));
        {
            // The block ends this client's life, and its socket file with it, before the next
            // server takes the path. While it exists, the folder must be open to its owner alone.
            SimulatedMessengerClient own(path, MSTATE_ONLINE);
            struct stat info
            {
            };
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0700u);
        }

        // Another user's socket there, as one left by a program that listened first.
        QLocalServer squatter;
        // The listener is alive on purpose: the refusal has to come from the owner of the file,
        // not from a dead socket.
        QVERIFY(squatter.listen(path));
        const QString foreign = foreignFolder ? folder : path;
        // The test runs as root here, so an id other than 0 makes the file foreign. It keeps its
        // place and its listener; only the owner changes.
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        try {
            SimulatedMessengerClient refused(path, MSTATE_ONLINE);
            QFAIL("a socket of another user was used");
        } catch (const ProgramError& error) {
            // The message must name the item that is foreign, the folder in one row and the socket
            // in the other.
            QVERIFY2(error.description().contains(QStringLiteral("%1 belongs to another user").arg(foreign)),
                     qPrintable(error.description()));
        }
        // Refusing must leave the foreign file where it is, unlike a stale socket of the user's
        // own, which is replaced.
        QVERIFY(QFileInfo::exists(path));

        // parlavox-sim sends nothing to it.
        QProcess tool;
        // Takes the environment as changed above, so the tool has to find the same default path by
        // itself. runTool() would not do here, since it sets PARLAVOX_SIM_SOCKET.
        tool.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        tool.start(toolPath(), {"text", "a@b", "A", "secret"});
        // A blocking wait is enough, because the tool should give up without needing an answer
        // from this process.
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        const QByteArray err = tool.readAllStandardError();
        QVERIFY2(err.contains("belongs to another user"), err.constData());
        // No event loop has run since the tool started, so a connection might still be waiting in
        // the system. The first check looks at what the server has already taken in, the next one
        // asks the system without waiting.
        QVERIFY(!squatter.hasPendingConnections());
        QVERIFY(!squatter.waitForNewConnection(0));
        // The owner is put back before the temporary folder is removed at the end of the test.
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), ::geteuid(), ::getegid()), 0);
    }

    void otherFileIsKept()
    {
        const QString path = m_dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        // The path holds an ordinary file, so the constructor must throw. Reading it afterwards
        // shows that it was neither deleted and made anew nor emptied.
        QVERIFY_THROWS_EXCEPTION(ProgramError, SimulatedMessengerClient(path, MSTATE_ONLINE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    // --- The line protocol ---

    void events_data()
    {
        // Without the line feed, which events() adds.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray(R"({"event":"OnTextReceived","email":"bob@example.org","name":"Bob",)"
                                            R"("state":"online","header":"MIME-Version: 1.0","text":"hi"})")
                              << "OnTextReceived|bob@example.org|Bob|2|MIME-Version: 1.0|hi";
        // The state falls back to 2 and the header to an empty string, which is why two bars stand
        // next to each other before the text.
        QTest::newRow("text without header and state")
            << QByteArray(R"({"event":"OnTextReceived","email":"a@b","name":"A","text":"x"})")
            << "OnTextReceived|a@b|A|2||x";
        QTest::newRow("text with empty text")
            << QByteArray(R"({"event":"OnTextReceived","email":"a@b","name":"A","text":""})")
            << "OnTextReceived|a@b|A|2||";
        QTest::newRow("user state by number")
            << QByteArray(R"({"event":"OnUserStateChanged","email":"bob@example.org","name":"Bob","state":34})")
            << "OnUserStateChanged|bob@example.org|Bob|34";
        QTest::newRow("user state by name")
            << QByteArray(
                   R"({"event":"OnUserStateChanged","email":"b","name":"B","state":"MSTATE_LOCAL_CONNECTING_TO_SERVER"})")
            << "OnUserStateChanged|b|B|512";
        // As in parseMessengerState(), a number that no state has is passed on unchanged.
        QTest::newRow("user state outside the table")
            << QByteArray(R"({"event":"OnUserStateChanged","email":"b","name":"B","state":99})")
            << "OnUserStateChanged|b|B|99";
        QTest::newRow("local state") << QByteArray(R"({"event":"OnLocalStateChangeResult","state":"invisible"})")
                                     << "OnLocalStateChangeResult|6";
        QTest::newRow("app invite")
            << QByteArray(R"({"event":"OnAppInviteReceived","email":"c@d","name":"Carl","app":"Whiteboard"})")
            << "OnAppInviteReceived|c@d|Carl|2|Whiteboard";
        QTest::newRow("file invite")
            << QByteArray(R"({"event":"OnFileTransferInviteReceived","email":"c@d","name":"Carl","state":"busy",)"
                          R"("file":"photo.jpg"})")
            << "OnFileTransferInviteReceived|c@d|Carl|10|photo.jpg";
        QTest::newRow("newer client") << QByteArray(R"({"event":"OnNewerClientAvailable","url":"http://x/y"})")
                                      << "OnNewerClientAvailable|http://x/y";
        QTest::newRow("log only") << QByteArray(R"({"event":"OnLogoff"})") << "OnLogoff";
        QTest::newRow("log only, last of the list")
            << QByteArray(R"({"event":"OnSPMessageReceived"})") << "OnSPMessageReceived";
        // With the line feed added by events() the line ends in CR LF, which must work like a
        // plain LF.
        QTest::newRow("CR LF line end") << QByteArray("{\"event\":\"OnUserJoin\"}\r") << "OnUserJoin";
    }
    void events()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        const QJsonObject reply = exchange(peer, line + '\n');
        // Compares the whole object, so a further field in the reply would fail the test too.
        QCOMPARE(reply, QJsonObject({{"ok", true}}));
        // Needs no further waiting: the reply is sent after the handlers have returned, so the
        // list is complete once it has arrived.
        QCOMPARE(m_events, QStringList{expected});
    }

    void localStateEventUpdatesState()
    {
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        // Stays -1 if the handler is not called, so a missing signal cannot pass for state 1.
        qint32 seenInHandler = -1;
        // Reads the state from inside the handler. The client must store the new value before it
        // emits the signal, or this would still see 2, the state it started in.
        connect(m_client.get(), &MessengerClient::OnLocalStateChangeResult, this,
                [&] { seenInHandler = m_client->localState(); });
        QCOMPARE(exchange(peer, R"({"event":"OnLocalStateChangeResult","state":1})"
                                "\n")
                     .value("ok"),
                 QJsonValue(true));
        QCOMPARE(seenInHandler, 1);
        QCOMPARE(m_client->localState(), 1);
    }

    void replyFollowsHandlers()
    {
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        bool replySeenInHandler = false;
        // The handler runs an event loop of its own, as a message box does; the
        // next line must wait, and no reply may leave before the handler returns.
        connect(m_client.get(), &MessengerClient::OnTextReceived, this, [&] {
            // record() connected first, and slots run in the order of connection, so the event's
            // own entry comes before this one.
            m_events << QStringLiteral("handler start");
            replySeenInHandler =
                QTest::qWaitFor([&] { return peer.bytesAvailable() > 0 || peer.waitForReadyRead(0); }, 300);
            m_events << QStringLiteral("handler end");
        });
        // Both lines go out in one write, so the second is normally waiting already while the
        // handler of the first still runs.
        peer.write(R"({"event":"OnTextReceived","email":"a","name":"A","text":"one"})"
                   "\n"
                   R"({"event":"OnLogoff"})"
                   "\n");
        // The four entries are the text event, the start and end of the handler, and OnLogoff.
        // Their order is checked below.
        QTRY_COMPARE_WITH_TIMEOUT(m_events.size(), 4, 20000);
        QVERIFY(!replySeenInHandler);
        QCOMPARE(m_events, QStringList({"OnTextReceived|a|A|2||one", "handler start", "handler end", "OnLogoff"}));
        QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine(), 20000);
        QCOMPARE(QJsonDocument::fromJson(peer.readLine()).object().value("ok"), QJsonValue(true));
        QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine(), 20000);
        QCOMPARE(QJsonDocument::fromJson(peer.readLine()).object().value("ok"), QJsonValue(true));
    }

    void malformedLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("bad JSON") << QByteArray(R"({"event":)") << "bad JSON";
        QTest::newRow("array") << QByteArray("[1,2]") << "JSON object";
        QTest::newRow("string") << QByteArray(R"("OnLogoff")") << "JSON object";
        // An empty line is not skipped silently; it gets an error reply like other bad JSON, so a
        // peer can count one reply per line.
        QTest::newRow("empty line") << QByteArray("") << "bad JSON";
        QTest::newRow("neither event nor control") << QByteArray(R"({"email":"a"})") << "either";
        // The request has to name exactly one of the two. Both together is as wrong as neither in
        // the row above.
        QTest::newRow("event and control")
            << QByteArray(R"({"event":"OnLogoff","control":"conversations"})") << "either";
        QTest::newRow("unknown event") << QByteArray(R"({"event":"OnTeaReady"})") << "unknown event \"OnTeaReady\"";
        // The protocol compares event names exactly. The tool is more lenient and puts the right
        // spelling into its request.
        QTest::newRow("event name in small letters") << QByteArray(R"({"event":"onlogoff"})") << "unknown event";
        QTest::newRow("unknown control") << QByteArray(R"({"control":"reboot"})") << "unknown control";
        QTest::newRow("missing text") << QByteArray(R"({"event":"OnTextReceived","email":"a","name":"A"})")
                                      << "missing field \"text\"";
        QTest::newRow("missing state") << QByteArray(R"({"event":"OnUserStateChanged","email":"a","name":"A"})")
                                       << "missing field \"state\"";
        QTest::newRow("email not a string")
            << QByteArray(R"({"event":"OnTextReceived","email":7,"name":"A","text":"x"})") << "\"email\" must be";
        // The type is checked before the name is looked up, so the message speaks of the field and
        // not of an unknown event.
        QTest::newRow("event not a string") << QByteArray(R"({"event":1})") << "\"event\" must be";
        QTest::newRow("unknown state name")
            << QByteArray(R"({"event":"OnUserStateChanged","email":"a","name":"A","state":"sleepy"})")
            << "unknown state";
        QTest::newRow("fractional state")
            << QByteArray(R"({"event":"OnLocalStateChangeResult","state":1.5})") << "whole 32-bit";
        // The largest signed 32-bit number is 2147483647, so 5000000000 must be refused rather
        // than cut to some other state.
        QTest::newRow("state beyond 32 bits")
            << QByteArray(R"({"event":"OnLocalStateChangeResult","state":5000000000})") << "whole 32-bit";
        QTest::newRow("state as Boolean")
            << QByteArray(R"({"event":"OnLocalStateChangeResult","state":true})") << "\"state\" must be";
        // OnLogoff has no fields. An extra one is an error instead of being ignored, which brings
        // misspelt field names to light.
        QTest::newRow("unknown field") << QByteArray(R"({"event":"OnLogoff","email":"a"})") << "unknown field";
        QTest::newRow("setLocalState without state") << QByteArray(R"({"control":"setLocalState"})") << "missing field";
    }
    void malformedLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, errorPart);
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        const QJsonObject reply = exchange(peer, line + '\n');
        QCOMPARE(reply.value("ok"), QJsonValue(false));
        QVERIFY2(reply.value("error").toString().contains(errorPart), qPrintable(reply.value("error").toString()));
        // A refused line must have no effect at all: no signal is emitted and the state stays as
        // init() set it.
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_client->localState(), qint32(MSTATE_ONLINE));
        // The connection goes on working.
        QCOMPARE(exchange(peer, "{\"event\":\"OnLogoff\"}\n").value("ok"), QJsonValue(true));
        // The list holds the good event alone, so nothing of the refused line was delivered late.
        QCOMPARE(m_events, QStringList{"OnLogoff"});
    }

    void overlongLineIsDiscarded()
    {
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        QByteArray line = R"({"event":"OnTextReceived","email":"a","name":"A","text":")";
        // The x's alone reach the limit, so the JSON around them takes the line beyond it.
        line += QByteArray(SimulatedMessengerClient::maxLineBytes, 'x');
        line += "\"}\n";
        const QJsonObject reply = exchange(peer, line);
        QCOMPARE(reply.value("ok"), QJsonValue(false));
        QVERIFY2(reply.value("error").toString().contains("longer than"), qPrintable(reply.value("error").toString()));
        QVERIFY(m_events.isEmpty());
        // Reads the very next reply. If the rest of the long line had been taken for a line of its
        // own, its error reply would arrive here in place of this one.
        QCOMPARE(exchange(peer, "{\"event\":\"OnLogoff\"}\n").value("ok"), QJsonValue(true));
        QCOMPARE(m_events, QStringList{"OnLogoff"});
    }

    void largeUnicodeTextArrivesIntact()
    {
        QString text;
        // Covers what JSON must escape, a null character, which would end a C string, several
        // scripts, an emoji of two UTF-16 units and marks that change the writing direction.
        const QString pieces[] = {QStringLiteral("\r\n\t\x01\x1b\x7f"),
                                  QString(QChar(0)),
                                  QStringLiteral("Привет, мир"),
                                  QStringLiteral("こんにちは"),
                                  QStringLiteral("\U0001F600 emoji"),
                                  QStringLiteral("\"quotes\" \\ back"),
                                  QStringLiteral("\u202Eright-to-left\u202C"),
                                  QStringLiteral("plain ascii text")};
        // Goes round the pieces until there are at least 100000 UTF-16 units, so the text holds
        // each piece many times.
        for (int i = 0; text.size() < 100000; ++i)
            text += pieces[i % std::size(pieces)];
        text.truncate(100000);
        // The cut counts UTF-16 units and may fall in the middle of the emoji. Half a pair has no
        // valid UTF-8 form and could not come back unchanged, so it is replaced by a letter.
        if (text.back().isHighSurrogate())
            text.back() = QLatin1Char('z');
        const QString name = QStringLiteral("Ζωή \u0001 Łukasz");

        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        const QJsonObject request{{"event", "OnTextReceived"},
                                  {"email", "zoe@example.org"},
                                  {"name", name},
                                  {"header", "H\r\nX"},
                                  {"text", text}};
        QCOMPARE(exchange(peer, jsonLine(request)).value("ok"), QJsonValue(true));
        QCOMPARE(m_events.size(), 1);
        QCOMPARE(m_events.first(), "OnTextReceived|zoe@example.org|" + name + "|2|H\r\nX|" + text);
    }

    void controlRequests()
    {
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        // The list is present and empty when no window was opened, not missing.
        QCOMPARE(exchange(peer, R"({"control":"conversations"})"
                                "\n"),
                 QJsonObject({{"ok", true}, {"conversations", QJsonArray()}}));
        m_client->openInstantMessageWindow(QStringLiteral("bob@example.org"));
        m_client->openInstantMessageWindow(QStringLiteral("ann@example.org"));
        // The addresses come back in the order in which the windows were opened; sorting would put
        // ann first.
        QCOMPARE(exchange(peer, R"({"control":"conversations"})"
                                "\n"),
                 QJsonObject({{"ok", true}, {"conversations", QJsonArray({"bob@example.org", "ann@example.org"})}}));

        // Sets the state without a signal, unlike the event OnLocalStateChangeResult, which does
        // both. The empty event list at the end checks this.
        QCOMPARE(exchange(peer, R"({"control":"setLocalState","state":"busy"})"
                                "\n"),
                 QJsonObject({{"ok", true}}));
        QCOMPARE(m_client->localState(), qint32(MSTATE_BUSY));
        QCOMPARE(exchange(peer, R"({"control":"setLocalState","state":1024})"
                                "\n"),
                 QJsonObject({{"ok", true}}));
        QCOMPARE(m_client->localState(), 1024);
        QVERIFY(m_events.isEmpty());
    }

    void severalPeersAtOnce()
    {
        QLocalSocket first;
        QLocalSocket second;
        QVERIFY(connectPeer(first, m_path));
        QVERIFY(connectPeer(second, m_path));
        // Half a request without a line end. The client has to keep it until the rest comes,
        // separately for each connection.
        first.write(R"({"event":"OnTextReceived","email":"a","name":"A",)");
        // Pushes the bytes out at once, so the half line is on its way before the other peer sends
        // its request.
        QVERIFY(first.waitForBytesWritten(5000));
        QCOMPARE(exchange(second, "{\"event\":\"OnUserJoin\"}\n").value("ok"), QJsonValue(true));
        // Completes the line begun above. Without its first half this would be bad JSON.
        QCOMPARE(exchange(first, "\"text\":\"half\"}\n").value("ok"), QJsonValue(true));
        // The order follows the completion of the lines: the first peer began earlier but finished
        // later.
        QCOMPARE(m_events, QStringList({"OnUserJoin", "OnTextReceived|a|A|2||half"}));
        second.disconnectFromServer();
        // A peer that leaves must not disturb the connection of another.
        QCOMPARE(exchange(first, "{\"event\":\"OnUserLeave\"}\n").value("ok"), QJsonValue(true));
    }

    // A peer that sends a large backlog at once: the lines are handled in
    // order, a slice per turn of the event loop, so the loop keeps running.
    void backlogIsHandledInSlices()
    {
        constexpr int lines = 500;
        int turns = 0;
        QTimer turn;
        // A timer without interval fires about once per turn of the event loop, so its count
        // serves as a clock that does not depend on the speed of the machine.
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&] { ++turns; });
        QList<int> turnOfLine;
        // Notes the turn in which each line was handled; the lines of one slice share a number.
        connect(m_client.get(), &MessengerClient::OnTextReceived, this,
                [&](const MessengerContact&, const QString&, const QString&) { turnOfLine << turns; });
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        QByteArray backlog;
        for (int i = 0; i < lines; ++i)
            backlog += jsonLine({{"event", "OnTextReceived"}, {"email", "b"}, {"name", "B"}, {"text", QString::number(i)}});
        peer.write(backlog);
        // The whole backlog should be waiting before the clock starts, so that the slices are set
        // by the client and not by the pace of the sender.
        QVERIFY(peer.waitForBytesWritten(5000));
        turn.start();
        QTRY_COMPARE_WITH_TIMEOUT(turnOfLine.size(), lines, 20000);

        // Counts the lines for each turn. The list has 500 entries by now, so there is a largest
        // count to find.
        QMap<int, int> linesPerTurn;
        for (int t : turnOfLine)
            ++linesPerTurn[t];
        const int most = *std::max_element(linesPerTurn.cbegin(), linesPerTurn.cend());
        QVERIFY2(most <= SimulatedMessengerClient::sliceLines, qPrintable(QString::number(most)));
        // Stated as a whole-number division: with slices of n lines, 500 lines need at least 500 /
        // n turns. If all were handled in one go, a single turn would be on record.
        QVERIFY(linesPerTurn.size() >= lines / SimulatedMessengerClient::sliceLines);
        // The text is the last field of the entry and holds the line's number, so entry 7 must end
        // in "7". This proves the order and that no line was lost or doubled.
        for (int i = 0; i < lines; ++i)
            QCOMPARE(m_events.at(i).section(QLatin1Char('|'), -1), QString::number(i));
        // Every line is answered.
        QByteArray answers;
        // Each poll adds what has newly arrived and then counts line ends in the whole, so replies
        // that come in pieces are counted correctly.
        QTRY_COMPARE_WITH_TIMEOUT((answers += peer.readAll()).count('\n'), lines, 20000);
        QCOMPARE(answers.count("{\"ok\":true}\n"), lines);
    }

    // Once the program closes, what is still queued is neither handled nor answered.
    void stopEventsLeavesTheBacklog()
    {
        constexpr int lines = 300;
        int handled = 0;
        connect(m_client.get(), &MessengerClient::logOnlyEvent, this, [&] {
            // Stops from inside the fifth handler, when the rest of the slice may already have
            // been read. The client has to check again after each handler, not just once per turn.
            if (++handled == 5)
                m_client->stopEvents();
        });
        QLocalSocket peer;
        QVERIFY(connectPeer(peer, m_path));
        QByteArray backlog;
        for (int i = 0; i < lines; ++i)
            backlog += "{\"event\":\"OnLogoff\"}\n";
        peer.write(backlog);
        QVERIFY(peer.waitForBytesWritten(5000));
        QTRY_COMPARE_WITH_TIMEOUT(handled, 5, 20000);
        // Many more turns of the event loop than the backlog would need.
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, this, [&] { ++turns; });
        turn.start();
        // This is more than 600 turns for 300 lines, so even a client that handled one line per
        // turn would have gone past five.
        QTRY_VERIFY_WITH_TIMEOUT(turns > 2 * lines, 20000);
        QCOMPARE(handled, 5);
        QByteArray answers;
        // Collects both what the socket has already buffered and what still waits in the system.
        while (peer.waitForReadyRead(0) || peer.bytesAvailable() > 0)
            answers += peer.readAll();
        // The line whose handler stopped the client is still answered, so there are as many
        // replies as handled lines.
        QCOMPARE(answers.count('\n'), 5);
        // Nobody new is let in.
        QLocalSocket late;
        late.connectToServer(m_path);
        // After the stop the path accepts no connection, though the client object still exists.
        QVERIFY(!late.waitForConnected(1000));
    }

    // --- The command syntax of parlavox-sim ---

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        // When true, the line must throw, and the empty word list beside it is not looked at.
        QTest::addColumn<bool>("fails");
        QTest::newRow("plain") << "state bob Bob away" << QStringList{"state", "bob", "Bob", "away"} << false;
        QTest::newRow("many blanks and tabs") << "  a \t b  " << QStringList{"a", "b"} << false;
        QTest::newRow("blank line") << "   " << QStringList{} << false;
        QTest::newRow("comment line") << "# local offline" << QStringList{} << false;
        QTest::newRow("comment after words") << "event OnLogoff # bye" << QStringList{"event", "OnLogoff"} << false;
        // A # starts a comment at the beginning of a word; inside one it is an ordinary character.
        QTest::newRow("hash inside a word") << "text a A c#sharp" << QStringList{"text", "a", "A", "c#sharp"} << false;
        // Between single quotes nothing is special: the double quotes, the backslash and the # all
        // stay.
        QTest::newRow("single quotes") << "x 'a \"b\" \\n #c'" << QStringList{"x", "a \"b\" \\n #c"} << false;
        // Between double quotes a backslash takes away the meaning of a quote or another
        // backslash. Before an n it stays, so \n remains two characters.
        QTest::newRow("double quotes") << "x \"say \\\"hi\\\" \\\\ \\n $\"" << QStringList{"x", "say \"hi\" \\ \\n $"}
                                       << false;
        QTest::newRow("backslash outside quotes") << "a\\ b \\#c" << QStringList{"a b", "#c"} << false;
        // Quoted and unquoted parts without a blank between them form one word: ab, "c d" and 'e'
        // give "abc de".
        QTest::newRow("joined quotes") << "ab\"c d\"'e'" << QStringList{"abc de"} << false;
        // Empty quotes make an empty word, so an empty text can be passed as an argument.
        QTest::newRow("empty quotes") << "a '' \"\"" << QStringList{"a", "", ""} << false;
        QTest::newRow("C escapes") << "$'\\r\\n\\t\\x41\\u00e9\\U0001F600\\'\\\\'"
                                   << QStringList{QStringLiteral("\r\n\tA\u00e9\U0001F600'\\")} << false;
        QTest::newRow("non-Latin") << "text a Ярослав 你好" << QStringList{"text", "a", "Ярослав", "你好"} << false;
        QTest::newRow("unterminated single") << "a 'b" << QStringList{} << true;
        QTest::newRow("unterminated double") << "a \"b" << QStringList{} << true;
        // The escaped quote belongs to the text, so the end of the quote is missing.
        QTest::newRow("unterminated C quote") << "a $'b\\'" << QStringList{} << true;
        QTest::newRow("backslash at the end") << "a \\" << QStringList{} << true;
        QTest::newRow("hex escape without digits") << "$'\\xg'" << QStringList{} << true;
        // U+10FFFF is the highest code point and must still work, while the rows below lie beyond
        // it.
        QTest::newRow("last character escape")
            << "$'\\U0010FFFF'" << QStringList{QStringLiteral("\U0010FFFF")} << false;
        // This and the next value do not fit a signed 32-bit number. Read as one they would be
        // negative and slip past a check for the upper limit alone.
        QTest::newRow("escape beyond Unicode") << "$'\\U80000000'" << QStringList{} << true;
        QTest::newRow("largest escape") << "$'\\UFFFFFFFF'" << QStringList{} << true;
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QFETCH(bool, fails);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(ProgramError, SimulatorCommandParser::splitLine(line));
            return;
        }
        QCOMPARE(SimulatorCommandParser::splitLine(line), words);
    }

    void parseCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("inPlayFile");
        QTest::addColumn<QString>("expected"); // the request lines, or "!" and part of the error
        // QJsonObject keeps its keys sorted, so the expected lines list them in alphabetical
        // order, whatever order the parser adds them in.
        QTest::newRow("text") << QStringList{"text", "b@x", "Bob", "hi"} << false
                              << R"({"email":"b@x","event":"OnTextReceived","header":"","name":"Bob","text":"hi"})";
        // The state appears in the request only when the option gives one, and as a number: away
        // becomes 34. The header is sent even when empty, as the row above shows.
        QTest::newRow("text with header and state")
            << QStringList{"text", "b@x", "Bob", "hi", "--header", "H: 1", "--state=away"} << false
            << R"({"email":"b@x","event":"OnTextReceived","header":"H: 1","name":"Bob","state":34,"text":"hi"})";
        // After -- a word that starts with dashes is taken as an argument.
        QTest::newRow("text after --") << QStringList{"text", "b@x", "Bob", "--", "--not an option"} << false
                                       << R"({"email":"b@x","event":"OnTextReceived","header":"","name":"Bob",)"
                                          R"("text":"--not an option"})";
        QTest::newRow("state") << QStringList{"state", "b@x", "Bob", "MSTATE_ON_THE_PHONE"} << false
                               << R"({"email":"b@x","event":"OnUserStateChanged","name":"Bob","state":50})";
        // One command makes two requests, and their order matters: the state is set first, then
        // the event reports it.
        QTest::newRow("local")
            << QStringList{"local", "Offline"} << false
            << "{\"control\":\"setLocalState\",\"state\":1}\n{\"event\":\"OnLocalStateChangeResult\",\"state\":1}";
        QTest::newRow("app invite")
            << QStringList{"app-invite", "c@x", "Carl", "Whiteboard"} << false
            << R"({"app":"Whiteboard","email":"c@x","event":"OnAppInviteReceived","name":"Carl"})";
        QTest::newRow("file invite") << QStringList{"file-invite", "c@x", "Carl", "a.jpg"} << false
                                     << R"({"email":"c@x","event":"OnFileTransferInviteReceived","file":"a.jpg",)"
                                        R"("name":"Carl"})";
        QTest::newRow("newer client") << QStringList{"newer-client", "http://x"} << false
                                      << R"({"event":"OnNewerClientAvailable","url":"http://x"})";
        // The request carries the spelling from the list of events, which the protocol needs
        // because it compares names exactly.
        QTest::newRow("log-only event, any case")
            << QStringList{"event", "onlogoff"} << false << R"({"event":"OnLogoff"})";
        QTest::newRow("conversations") << QStringList{"conversations"} << false << R"({"control":"conversations"})";
        // The option says where to send and therefore leaves no trace in the request.
        QTest::newRow("socket option") << QStringList{"--socket", "/x.sock", "event", "OnLogoff"} << false
                                       << R"({"event":"OnLogoff"})";
        QTest::newRow("unknown state") << QStringList{"state", "b", "B", "sleepy"} << false << "!unknown state";
        QTest::newRow("too few arguments") << QStringList{"text", "b", "B"} << false << "!takes 3 arguments";
        QTest::newRow("too many arguments") << QStringList{"local", "away", "now"} << false << "!takes 1 argument";
        QTest::newRow("unknown option") << QStringList{"text", "b", "B", "t", "--colour", "red"} << false
                                        << "!unknown option --colour";
        QTest::newRow("option without value")
            << QStringList{"text", "b", "B", "t", "--header"} << false << "!needs a value";
        // An event with fields has a command of its own; sent through this one, its fields would
        // be missing.
        QTest::newRow("handled event via event")
            << QStringList{"event", "OnTextReceived"} << false << "!not an event that is only logged";
        QTest::newRow("unknown command") << QStringList{"dance"} << false << "!unknown command";
        QTest::newRow("no command") << QStringList{} << false << "!no command";
        QTest::newRow("sleep on the command line") << QStringList{"sleep", "1"} << false << "!only for play files";
        // A play file cannot start another one, which also rules out files that call themselves.
        QTest::newRow("play in a play file") << QStringList{"play", "x"} << true << "!inside a play file";
        QTest::newRow("socket in a play file")
            << QStringList{"--socket", "x", "event", "OnLogoff"} << true << "!unknown option";
        QTest::newRow("negative sleep") << QStringList{"sleep", "-1"} << true << "!sleep needs";
    }
    void parseCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, inPlayFile);
        QFETCH(QString, expected);
        const auto context =
            inPlayFile ? SimulatorCommandParser::Context::PlayFile : SimulatorCommandParser::Context::CommandLine;
        try {
            const SimulatorCommandParser::Command command = SimulatorCommandParser::parse(arguments, context);
            QVERIFY2(!expected.startsWith(QLatin1Char('!')), "parsing should have failed");
            // The rows without "!" all describe commands that send something; the other kinds are
            // checked in parseOtherKinds().
            QCOMPARE(command.kind, SimulatorCommandParser::Command::Kind::Send);
            QStringList lines;
            for (const QJsonObject& request : command.requests)
                lines << QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
            QCOMPARE(lines.join(QLatin1Char('\n')), expected);
        } catch (const ProgramError& error) {
            // An error is right only for rows marked with "!"; the rest of the cell after the mark
            // must be part of the message.
            QVERIFY2(expected.startsWith(QLatin1Char('!')), qPrintable(error.description()));
            QVERIFY2(error.description().contains(expected.mid(1)), qPrintable(error.description()));
        }
    }

    void parseOtherKinds()
    {
        using Kind = SimulatorCommandParser::Command::Kind;
        QCOMPARE(SimulatorCommandParser::parse({"--help"}).kind, Kind::Help);
        QCOMPARE(SimulatorCommandParser::parse({"play", "scenario.txt"}).kind, Kind::Play);
        QCOMPARE(SimulatorCommandParser::parse({"play", "scenario.txt"}).playFile, QStringLiteral("scenario.txt"));
        // Needs the play file context, since sleep is refused on the command line.
        const auto sleep = SimulatorCommandParser::parse({"sleep", "0.25"}, SimulatorCommandParser::Context::PlayFile);
        QCOMPARE(sleep.kind, Kind::Sleep);
        QCOMPARE(sleep.sleepSeconds, 0.25);
        QVERIFY(SimulatorCommandParser::parse({"conversations"}).printConversations);
        // The option stands before the command here and has its value after an equals sign; the
        // table above has the form with a separate word.
        QCOMPARE(SimulatorCommandParser::parse({"--socket=/a.sock", "conversations"}).socketPath,
                 QStringLiteral("/a.sock"));
    }

    // --- parlavox-sim against a running client ---

    void toolCommands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("text") << QStringList{"text", "bob@example.org", "Bob", "hello there", "--header", "H"}
                              << QStringList{"OnTextReceived|bob@example.org|Bob|2|H|hello there"};
        QTest::newRow("text in Cyrillic")
            << QStringList{"text", "i@x", "Иван", "Привет"} << QStringList{"OnTextReceived|i@x|Иван|2||Привет"};
        QTest::newRow("state by name") << QStringList{"state", "bob@example.org", "Bob", "away"}
                                       << QStringList{"OnUserStateChanged|bob@example.org|Bob|34"};
        QTest::newRow("state by number") << QStringList{"state", "b", "B", "512"}
                                         << QStringList{"OnUserStateChanged|b|B|512"};
        // The tool sends two requests for this, but setting the state emits no signal, so a single
        // event is recorded.
        QTest::newRow("local") << QStringList{"local", "MSTATE_INVISIBLE"} << QStringList{"OnLocalStateChangeResult|6"};
        QTest::newRow("app invite") << QStringList{"app-invite", "c@x", "Carl", "Whiteboard"}
                                    << QStringList{"OnAppInviteReceived|c@x|Carl|2|Whiteboard"};
        QTest::newRow("file invite") << QStringList{"file-invite", "c@x", "Carl", "photo.jpg"}
                                     << QStringList{"OnFileTransferInviteReceived|c@x|Carl|2|photo.jpg"};
        QTest::newRow("newer client") << QStringList{"newer-client", "http://example.org/new"}
                                      << QStringList{"OnNewerClientAvailable|http://example.org/new"};
        QTest::newRow("log-only event") << QStringList{"event", "OnLogoff"} << QStringList{"OnLogoff"};
    }
    void toolCommands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, events);
        QByteArray err;
        // Once the tool has ended, the events are complete: it waits for its reply, and the reply
        // follows the handlers.
        QCOMPARE(runTool(arguments, nullptr, &err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        QCOMPARE(m_events, events);
    }

    void toolSendsLargeText()
    {
        // One argument may hold at most 128 KiB, so mostly ASCII here.
        QString text;
        // Each round adds 12 UTF-16 units, which are 15 bytes in UTF-8. The 100000 units thus make
        // 125000 bytes, just below the limit of 131072.
        while (text.size() < 100000)
            text += QStringLiteral("ж\x01\r\n\tword \u4F60 ");
        text.truncate(100000);
        QByteArray err;
        QCOMPARE(runTool({"text", "b@x", "B", text}, nullptr, &err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        QCOMPARE(m_events, QStringList{"OnTextReceived|b@x|B|2||" + text});
    }

    void toolLocalSetsState()
    {
        qint32 seenInHandler = -1;
        connect(m_client.get(), &MessengerClient::OnLocalStateChangeResult, this,
                [&] { seenInHandler = m_client->localState(); });
        QCOMPARE(runTool({"local", "offline"}), 0);
        // The state must already be right when the event arrives, not only after the tool has
        // ended.
        QCOMPARE(seenInHandler, qint32(MSTATE_OFFLINE));
        QCOMPARE(m_client->localState(), qint32(MSTATE_OFFLINE));
    }

    void toolConversations()
    {
        m_client->openInstantMessageWindow(QStringLiteral("bob@example.org"));
        m_client->openInstantMessageWindow(QStringLiteral("zoë@example.org"));
        QByteArray out;
        QCOMPARE(runTool({"conversations"}, &out), 0);
        // One address per line in the order of opening, written as UTF-8, which the ë puts to the
        // test.
        QCOMPARE(QString::fromUtf8(out), QStringLiteral("bob@example.org\nzoë@example.org\n"));
    }

    void toolPlay()
    {
        const QString scenario = m_dir.filePath(QStringLiteral("scenario.txt"));
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Mixes what a play file may hold: comments, an empty line, a line ending in CR LF, all
        // three kinds of quotes, a pause and a command that prints. In the file itself the escape
        // reads \r, since C++ takes away one backslash.
        file.write("# Bob comes online and says hello\n"
                   "\n"
                   "state bob@example.org 'Bob Smith' online\r\n"
                   "text bob@example.org \"Bob Smith\" \"hello, how are you?\" --header 'X: 1'\n"
                   "sleep 0.01\n"
                   "text bob@example.org Bob $'\\rhidden'   # a message that starts with CR\n"
                   "local away\n"
                   "event onlogoff\n"
                   "conversations\n");
        // Closing writes out what is still buffered, so the tool reads the complete file.
        file.close();
        m_client->openInstantMessageWindow(QStringLiteral("ann@example.org"));
        QByteArray out;
        QByteArray err;
        QCOMPARE(runTool({"play", scenario}, &out, &err), 0);
        QVERIFY2(err.isEmpty(), err.constData());
        // The comments, the empty line, the pause and the conversations command leave no entry.
        // The CR at the end of the third line must not become part of its last word.
        QCOMPARE(m_events, QStringList({"OnUserStateChanged|bob@example.org|Bob Smith|2",
                                        "OnTextReceived|bob@example.org|Bob Smith|2|X: 1|hello, how are you?",
                                        "OnTextReceived|bob@example.org|Bob|2||\rhidden", "OnLocalStateChangeResult|34",
                                        "OnLogoff"}));
        QCOMPARE(m_client->localState(), qint32(MSTATE_AWAY));
        QCOMPARE(out, QByteArray("ann@example.org\n"));
    }

    void toolPlayStopsAtBadLineBeforeSending()
    {
        const QString scenario = m_dir.filePath(QStringLiteral("broken.txt"));
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("event OnLogoff\n# fine so far\nstate bob Bob sleepy\n");
        file.close();
        QByteArray err;
        // The first line is correct and could have been sent. That no event arrives shows that the
        // whole file is checked before anything goes out.
        QCOMPARE(runTool({"play", scenario}, nullptr, &err), 2);
        // Comment lines count too, so the number given is the one an editor shows.
        QVERIFY2(err.contains("broken.txt:3: unknown state \"sleepy\""), err.constData());
        QVERIFY(m_events.isEmpty());
    }

    void toolErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // 2 stands for a command or play file that cannot be used, found before anything is sent;
        // 1 stands for trouble in reaching the program.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("wrong arguments") << QStringList{"state", "bob"} << 2 << QByteArray("takes 3 arguments");
        QTest::newRow("unknown state") << QStringList{"local", "sleepy"} << 2 << QByteArray("unknown state");
        QTest::newRow("missing play file")
            << QStringList{"play", "/nonexistent/scenario"} << 2 << QByteArray("cannot find the play file");
        // The option wins over the variable that runTool() sets; otherwise the tool would reach
        // the fixture's client and succeed.
        QTest::newRow("nothing listens") << QStringList{"--socket", "/nonexistent/sim.sock", "event", "OnLogoff"} << 1
                                         << QByteArray("nothing listens on /nonexistent/sim.sock");
    }
    void toolErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        QByteArray err;
        QCOMPARE(runTool(arguments, nullptr, &err), exitCode);
        QVERIFY2(err.contains(message), err.constData());
        QVERIFY(m_events.isEmpty());
    }

    void toolReportsProgramErrors_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the connection is closed without an answer
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("error answer") << QByteArray(R"({"ok":false,"error":"boom"})"
                                                    "\n")
                                      << QByteArray("the program answered: boom");
        QTest::newRow("no answer") << QByteArray() << QByteArray("closed the connection");
    }
    void toolReportsProgramErrors()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, message);
        const QString path = m_dir.filePath(QStringLiteral("fake.sock"));
        // Takes the place of the client, because these answers cannot be brought about with a
        // correct request to the real one.
        QLocalServer fake;
        QVERIFY(fake.listen(path));
        connect(&fake, &QLocalServer::newConnection, this, [&] {
            // The socket belongs to the server object and is deleted with it, so nothing has to be
            // freed here.
            QLocalSocket* peer = fake.nextPendingConnection();
            connect(peer, &QLocalSocket::readyRead, peer, [peer, answer] {
                // The request may arrive in several pieces. The answer waits for the complete
                // line, so that the tool is not cut off while still sending.
                if (!peer->canReadLine())
                    return;
                if (answer.isEmpty()) {
                    peer->disconnectFromServer();
                } else {
                    peer->write(answer);
                    peer->flush();
                }
            });
        });
        QByteArray err;
        // Passes the path of the fake server. Its handlers run in the event loop that runTool()
        // keeps turning.
        QCOMPARE(runTool({"event", "OnLogoff"}, nullptr, &err, path), 1);
        QVERIFY2(err.contains(message), err.constData());
    }

    void toolHelp()
    {
        QByteArray out;
        // Help that was asked for is a success: exit code 0, and the text goes to standard output
        // rather than to the error output.
        QCOMPARE(runTool({"--help"}, &out), 0);
        QVERIFY(out.startsWith("Usage: parlavox-sim"));
        QVERIFY(out.contains("play FILE"));
    }
};

// Runs the tests with a core application, which gives the sockets and timers an event loop without
// needing a display. The include that follows brings in the code moc makes for the class, needed
// because the class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMessengerClient)
#include "TestMessengerClient.moc"
