/*
 * Builds a chat setup of real processes for tests: a private D-Bus daemon, a Prosody server on
 * loopback, Finch inside tmux as Alice, and Python scripts as the people she talks to. The order
 * is startBus(), startServer(), startFinch(), then peers, because Finch is given the bus address
 * and the server's port, and the peers need the port and the accounts. Files live in m_dir, which
 * the processes share. Steps that fail store a reason through fail(). Waits run the event loop
 * through qWaitFor() where process output or state has to be noticed.
 */
#include "PurpleWorld.h"

#include "messenger/PurpleInterface.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace parlavox {

namespace {

// Upper limit for one wait, not a fixed delay: the waits return as soon as their condition holds.
constexpr int startTimeoutMs = 20000;
const QString python = QStringLiteral("/usr/bin/python3");
const QString tmuxSession = QStringLiteral("finch");
const QString crowdPassword = QStringLiteral("secret-crowd");
const QString crowdPrefix = QStringLiteral("friend");

// Port 0 lets the system choose. The probe closes on return, which leaves the number for Prosody
// to bind; 0 means that no port could be had.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the process can be signalled. The check for
    // a positive pid matters because kill() takes 0 and negative numbers as process groups.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

PurpleWorld::PurpleWorld()
{
    static int count = 0;
    // Qt keeps D-Bus connections by name for the whole process, so each world counts up to a name
    // of its own: purple-world-1, then purple-world-2.
    m_connectionName = QStringLiteral("purple-world-%1").arg(++count);
}

PurpleWorld::~PurpleWorld()
{
    // Teardown goes from the clients to what they depend on. Closing the write channel gives a
    // peer the end of its input; one that is still running after 3 seconds is killed.
    for (auto& peer : m_peers) {
        peer.process->closeWriteChannel();
        if (!peer.process->waitForFinished(3000)) {
            peer.process->kill();
            peer.process->waitForFinished(3000);
        }
    }
    // Must come before the bus daemon ends, since it asks Finch to quit over that bus.
    stopFinch();
    tmux({QStringLiteral("kill-server")});
    // The chat server goes first and the bus last. Each gets 5 seconds to end on terminate()
    // before it is killed.
    for (QProcess* process : {&m_server, &m_busDaemon}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }
    // The proxy uses the connection, so it goes before the connection's name is released.
    m_purple.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QStringList PurpleWorld::missingPrograms()
{
    QStringList missing;
    for (const char* program : {"dbus-daemon", "prosody", "prosodyctl", "finch", "tmux"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    }
    if (!QFile::exists(python)) {
        // Having the interpreter is not enough, as the peers need the slixmpp module. A trial
        // import exits with a code other than 0 when it is absent, and it is skipped when there is
        // no interpreter to run it.
        missing << python;
    } else if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import slixmpp")}) != 0) {
        missing << QStringLiteral("python3-slixmpp");
    }
    return missing;
}

// The result is false in every case, so callers can write "return fail(...)" or "ok || fail(...)".
// A later failure replaces the earlier message.
bool PurpleWorld::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool PurpleWorld::writeFile(const QString& path, const QByteArray& content)
{
    // Creates the parent folders first, so callers can name paths in folders that do not exist
    // yet, such as the roster folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

bool PurpleWorld::runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    // Both output streams are merged so that the error message shows what the tool printed on
    // either of them.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(startTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return fail(QStringLiteral("%1 %2 failed: %3")
                        .arg(program, arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(tool.readAll())));
    return true;
}

QString PurpleWorld::tmux(const QStringList& arguments)
{
    QProcess tool;
    // A socket in m_dir gives this world a tmux server of its own, so kill-server in the
    // destructor does not touch the user's sessions. Errors are not reported here: a command that
    // prints nothing on standard output gives an empty string, which startFinch() turns into pid
    // 0.
    tool.start(QStringLiteral("tmux"),
               QStringList{QStringLiteral("-S"), m_dir.filePath(QStringLiteral("tmux.sock"))} + arguments);
    tool.waitForFinished(10000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

bool PurpleWorld::startBus()
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString config = QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/messenger/purple/session-bus.conf");
    m_busDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--nosyslog"), QStringLiteral("--print-address"),
                       QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    // The address line shows that the daemon is up. A daemon that ends early also stops the wait,
    // hence the second canReadLine() check, which tells the two cases apart.
    if (!QTest::qWaitFor([&] { return m_busDaemon.canReadLine() || m_busDaemon.state() == QProcess::NotRunning; },
                         startTimeoutMs) ||
        !m_busDaemon.canReadLine())
        return fail(QStringLiteral("dbus-daemon did not start: %1")
                        .arg(QString::fromLocal8Bit(m_busDaemon.readAllStandardError())));
    m_busAddress = QString::fromLocal8Bit(m_busDaemon.readLine()).trimmed();
    m_bus = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!m_bus.isConnected())
        return fail(QStringLiteral("cannot connect to the private bus: %1").arg(m_bus.lastError().message()));
    m_purple = std::make_unique<PurpleInterface>(m_bus);
    // Limits how long a blocking call can hang on a Finch that does not answer to 5 seconds.
    m_purple->setTimeout(5000);
    return true;
}

bool PurpleWorld::startServer()
{
    m_port = freePort();
    if (m_port == 0)
        return fail(QStringLiteral("no free port on loopback"));
    const QString root = m_dir.filePath(QStringLiteral("prosody"));
    const QString config = root + QStringLiteral("/prosody.cfg.lua");
    QByteArray text;
    // Prosody refuses to run as root unless told otherwise, which matters in containers where
    // tests run as root.
    if (::geteuid() == 0)
        text += "run_as_root = true\n";
    // The server listens on loopback only, with server-to-server links and TLS off, so clients
    // sign in with plain passwords over an unencrypted stream. The account settings in
    // startFinch() have to agree with this.
    text += QStringLiteral("pidfile = \"%1/prosody.pid\"\n"
                           "data_path = \"%1/data\"\n"
                           "certificates = \"%1/certs\"\n"
                           "log = { info = \"%1/prosody.log\" }\n"
                           "interfaces = { \"127.0.0.1\" }\n"
                           "c2s_ports = { %2 }\n"
                           "s2s_ports = { }\n"
                           "c2s_direct_tls_ports = { }\n"
                           "modules_disabled = { \"s2s\", \"tls\" }\n"
                           "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"presence\", \"message\", "
                           "\"ping\", \"posix\" }\n"
                           "c2s_require_encryption = false\n"
                           "allow_unencrypted_plain_auth = true\n"
                           "authentication = \"internal_plain\"\n"
                           "VirtualHost \"localhost\"\n")
                .arg(root)
                .arg(m_port)
                .toUtf8();
    QDir().mkpath(root + QStringLiteral("/data"));
    QDir().mkpath(root + QStringLiteral("/certs"));
    if (!writeFile(config, text))
        return false;
    QList<std::pair<QString, QString>> users{{QStringLiteral("alice"), QStringLiteral("secret-a")},
                                             {QStringLiteral("bob"), QStringLiteral("secret-b")},
                                             {QStringLiteral("carol"), QStringLiteral("secret-c")}};
    // The crowd is numbered from 1 to m_crowdSize, and 0 adds nobody. The account name is the part
    // before the @, so number 7 registers friend07. The size has to be set before this point,
    // because accounts and rosters are made only here.
    for (int number = 1; number <= m_crowdSize; ++number)
        users.append({crowdAddress(number).section(QLatin1Char('@'), 0, 0), crowdPassword});
    for (const auto& [user, password] : users) {
        if (!runTool(QStringLiteral("prosodyctl"), {QStringLiteral("--config"), config, QStringLiteral("register"),
                                                    user, QStringLiteral("localhost"), password}))
            return false;
    }
    // Alice and Bob know each other (Bob as "Bobby"); Carol is a stranger to both.
    const QString rosters = root + QStringLiteral("/data/localhost/roster/");
    // The crowd knows Alice too, and she has each of them as a buddy of the group "Crowd".
    QByteArray crowdOfAlice;
    // Each pass does both halves of one friendship: it adds the member's line to Alice's roster
    // text and writes the member's own roster naming Alice. Alice's file can be written only after
    // the loop, when her text is complete.
    for (int number = 1; number <= m_crowdSize; ++number) {
        const QByteArray member = crowdAddress(number).section(QLatin1Char('@'), 0, 0).toUtf8();
        crowdOfAlice += "\t[\"" + crowdAddress(number).toUtf8() +
                        "\"] = { [\"subscription\"] = \"both\"; [\"groups\"] = { [\"Crowd\"] = true; }; "
                        "[\"name\"] = \"" +
                        crowdName(number).toUtf8() + "\"; };\n";
        if (!writeFile(rosters + QString::fromUtf8(member) + QStringLiteral(".dat"),
                       "return {\n"
                       "\t[false] = { [\"version\"] = 1; [\"pending\"] = {}; };\n"
                       "\t[\"alice@localhost\"] = { [\"subscription\"] = \"both\"; [\"groups\"] = {}; [\"name\"] = "
                       "\"Alice\"; };\n"
                       "};\n"))
            return false;
    }
    if (!writeFile(rosters + QStringLiteral("alice.dat"),
                   "return {\n"
                   "\t[false] = { [\"version\"] = 1; [\"pending\"] = {}; };\n"
                   "\t[\"bob@localhost\"] = { [\"subscription\"] = \"both\"; [\"groups\"] = { [\"Friends\"] = true; "
                   "}; [\"name\"] = \"Bobby\"; };\n" +
                       crowdOfAlice + "};\n") ||
        !writeFile(rosters + QStringLiteral("bob.dat"),
                   "return {\n"
                   "\t[false] = { [\"version\"] = 1; [\"pending\"] = {}; };\n"
                   "\t[\"alice@localhost\"] = { [\"subscription\"] = \"both\"; [\"groups\"] = {}; [\"name\"] = "
                   "\"Alice\"; };\n"
                   "};\n"))
        return false;
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to a file, so it can still be read for the error message after the process has
    // ended.
    m_server.setStandardOutputFile(root + QStringLiteral("/prosody.out"));
    // With -F Prosody stays in the foreground, so m_server tracks the server itself and can stop
    // it.
    m_server.start(QStringLiteral("prosody"), {QStringLiteral("--config"), config, QStringLiteral("-F")});
    // The server counts as ready once its port accepts a connection. The wait also ends when the
    // process dies, so the state is checked again afterwards.
    const bool listening = QTest::qWaitFor(
        [&] {
            if (m_server.state() == QProcess::NotRunning)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        },
        startTimeoutMs);
    if (!listening || m_server.state() == QProcess::NotRunning) {
        QFile log(root + QStringLiteral("/prosody.out"));
        log.open(QIODevice::ReadOnly);
        return fail(QStringLiteral("prosody did not start: %1").arg(QString::fromLocal8Bit(log.readAll())));
    }
    return true;
}

bool PurpleWorld::finchOnBus()
{
    // Asks the private bus, so a Finch or Pidgin on the user's own session bus does not count.
    return m_bus.interface()->isServiceRegistered(QString::fromLatin1(PurpleInterface::serviceName));
}

bool PurpleWorld::startFinch()
{
    const QString config = m_dir.filePath(QStringLiteral("finch"));
    // The settings match the server: the fixed address avoids a lookup, opportunistic TLS lets the
    // sign-in go on without encryption, and plain passwords are allowed on such a stream.
    // Auto-login signs Alice in without any key presses.
    const QByteArray accounts =
        QStringLiteral("<?xml version='1.0' encoding='UTF-8' ?>\n"
                       "<account version='1.0'>\n"
                       " <account>\n"
                       "  <protocol>prpl-jabber</protocol>\n"
                       "  <name>alice@localhost/finch</name>\n"
                       "  <password>secret-a</password>\n"
                       "  <settings>\n"
                       "   <setting name='connect_server' type='string'>127.0.0.1</setting>\n"
                       "   <setting name='port' type='int'>%1</setting>\n"
                       "   <setting name='connection_security' type='string'>opportunistic_tls</setting>\n"
                       "   <setting name='auth_plain_in_clear' type='bool'>1</setting>\n"
                       "  </settings>\n"
                       "  <settings ui='gnt-purple'>\n"
                       "   <setting name='auto-login' type='bool'>1</setting>\n"
                       "  </settings>\n"
                       " </account>\n"
                       "</account>\n")
            .arg(m_port)
            .toUtf8();
    // No address lookups on the network: loopback only.
    const QByteArray prefs = "<?xml version='1.0' encoding='UTF-8' ?>\n"
                             "<pref version='1' name='/'>\n"
                             " <pref name='purple'>\n"
                             "  <pref name='network'>\n"
                             "   <pref name='auto_ip' type='bool' value='0'/>\n"
                             "   <pref name='map_ports' type='bool' value='0'/>\n"
                             "   <pref name='stun_server' type='string' value='127.0.0.1'/>\n"
                             "  </pref>\n"
                             " </pref>\n"
                             "</pref>\n";
    // Finch keeps what it learnt in accounts.xml; a restart starts from the same files.
    if (!writeFile(config + QStringLiteral("/accounts.xml"), accounts) ||
        !writeFile(config + QStringLiteral("/prefs.xml"), prefs))
        return false;
    // The exec makes Finch take the place of the shell, so the pane's pid is Finch's own and
    // stopFinch() signals the right process. HOME points into m_dir to keep the user's files out
    // of it, and the error log is appended to, so it survives a restart.
    const QString command =
        QStringLiteral("exec env DBUS_SESSION_BUS_ADDRESS='%1' HOME='%2' finch -c '%3' 2>>'%2/finch.err'")
            .arg(m_busAddress, m_dir.path(), config);
    // A detached session has no terminal to take a size from, so one of 160 by 50 is given.
    tmux({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), tmuxSession, QStringLiteral("-x"),
          QStringLiteral("160"), QStringLiteral("-y"), QStringLiteral("50"), command});
    m_finchPid = tmux({QStringLiteral("list-panes"), QStringLiteral("-t"), tmuxSession, QStringLiteral("-F"),
                       QStringLiteral("#{pane_pid}")})
                     .toLongLong();
    // Empty or non-numeric output converts to 0 and lands here. Success means that the pane has a
    // process, not that Finch is on the bus or signed in; finchOnBus() answers the first of these.
    if (m_finchPid <= 0)
        return fail(QStringLiteral("finch did not start inside tmux"));
    return true;
}

bool PurpleWorld::stopFinch()
{
    // Nothing to stop counts as success, so a test may stop Finch itself and the destructor can
    // call this again.
    if (m_finchPid <= 0)
        return true;
    if (m_purple && finchOnBus())
        m_purple->PurpleCoreQuit(); // not always enough; the signal below is
    // Finch is a child of the tmux server, not of this process, so there is no QProcess to wait
    // for and its pid is polled instead. It gets 3 seconds after the request to quit, then 10 more
    // after SIGTERM, and then SIGKILL.
    const bool quit = QTest::qWaitFor([&] { return !processAlive(m_finchPid); }, 3000);
    if (!quit && processAlive(m_finchPid))
        ::kill(static_cast<pid_t>(m_finchPid), SIGTERM);
    const bool ended = QTest::qWaitFor([&] { return !processAlive(m_finchPid); }, 10000);
    if (!ended)
        ::kill(static_cast<pid_t>(m_finchPid), SIGKILL);
    // Cleared even after a forced kill, so a later call does not signal a number the system may
    // have given to another process.
    m_finchPid = 0;
    // Frees the session name for the next startFinch(), in case the session is still there.
    tmux({QStringLiteral("kill-session"), QStringLiteral("-t"), tmuxSession});
    return ended || fail(QStringLiteral("finch did not end on SIGTERM"));
}

QString PurpleWorld::crowdAddress(int number)
{
    // Numbers are padded to two digits: 7 gives friend07@localhost and 12 gives
    // friend12@localhost. A number of three digits is kept whole.
    return QStringLiteral("%1%2@localhost").arg(crowdPrefix).arg(number, 2, 10, QLatin1Char('0'));
}

QString PurpleWorld::crowdName(int number)
{
    return QStringLiteral("Friend%1").arg(number, 2, 10, QLatin1Char('0'));
}

int PurpleWorld::startPeer(const QString& user)
{
    // These must match the passwords that startServer() registers. Alice is not listed because
    // Finch signs in as her.
    static const QHash<QString, QString> passwords{{QStringLiteral("bob"), QStringLiteral("secret-b")},
                                                   {QStringLiteral("carol"), QStringLiteral("secret-c")}};
    return startPeerProcess({QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/messenger/purple/xmpp-peer.py"),
                             user + QStringLiteral("@localhost/bot"), passwords.value(user), QString::number(m_port)},
                            user);
}

int PurpleWorld::startCrowd()
{
    if (m_crowdSize <= 0) {
        fail(QStringLiteral("the server has no crowd"));
        return -1;
    }
    // One process plays the whole crowd, and it gets a single index that command() accepts like
    // that of any peer.
    return startPeerProcess({QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/messenger/purple/xmpp-crowd.py"), crowdPrefix,
                             QString::number(m_crowdSize), crowdPassword, QString::number(m_port)},
                            QStringLiteral("crowd"));
}

int PurpleWorld::startPeerProcess(const QStringList& arguments, const QString& what)
{
    Peer peer;
    peer.process = std::make_unique<QProcess>();
    peer.process->setProcessChannelMode(QProcess::SeparateChannels);
    peer.process->start(python, arguments);
    QProcess* process = peer.process.get();
    QByteArray seen;
    const bool ready = QTest::qWaitFor(
        [&] {
            // Output is collected over several calls because the word can arrive in pieces, such
            // as "rea" and then "dy\n".
            seen += process->readAllStandardOutput();
            return seen.contains("ready\n") || process->state() == QProcess::NotRunning;
        },
        startTimeoutMs);
    if (!ready || !seen.contains("ready\n")) {
        fail(QStringLiteral("the XMPP peer %1 did not sign in: %2 %3")
                 .arg(what, QString::fromLocal8Bit(seen), QString::fromLocal8Bit(process->readAllStandardError())));
        // The peer is still a local object here, so returning destroys its QProcess, which kills a
        // script that is still running.
        return -1;
    }
    m_peers.push_back(std::move(peer));
    // The index is the peer's place in m_peers, 0 for the first, and is what command() expects.
    return static_cast<int>(m_peers.size()) - 1;
}

bool PurpleWorld::setOwnStatus(int primitive)
{
    // Two calls in a row: the first creates a saved status and returns its id, the second makes
    // that id the current one. Blocking is fine here because Finch answers from its own process.
    auto status = purple().PurpleSavedstatusNew(QString(), primitive);
    status.waitForFinished();
    if (status.isError())
        return fail(status.error().message());
    auto activated = purple().PurpleSavedstatusActivate(status.value());
    activated.waitForFinished();
    return !activated.isError() || fail(activated.error().message());
}

bool PurpleWorld::command(int index, const QString& line)
{
    if (index < 0 || index >= static_cast<int>(m_peers.size()))
        return fail(QStringLiteral("no such peer"));
    Peer& peer = m_peers[static_cast<size_t>(index)];
    peer.process->write(line.toUtf8() + '\n');
    // A peer confirms its commands by number, so the third one waits for "done 3". The count goes
    // up even when a command times out, so a late "done 2" is not taken for the answer to the
    // third.
    const QByteArray expected = "done " + QByteArray::number(++peer.sent) + '\n';
    QByteArray seen;
    const bool done = QTest::qWaitFor(
        [&] {
            // Lines that do not match are read and dropped. Reading comes before the state check,
            // so an answer sent just before the peer ended still counts.
            while (peer.process->canReadLine()) {
                seen = peer.process->readLine();
                if (seen == expected)
                    return true;
            }
            return peer.process->state() == QProcess::NotRunning;
        },
        startTimeoutMs);
    // The wait also succeeds when the peer ends, so the last line has to be compared again.
    return (done && seen == expected) || fail(QStringLiteral("the peer did not run \"%1\"").arg(line));
}

} // namespace parlavox
