/*
 * Runs a private session bus with the portal frontend and a Python test backend on it, as child
 * processes, so that tests can drive shortcut sessions apart from the user's own desktop. startBus
 * has to come first, because it obtains the address handed to both other processes and to client
 * connections, and opens the connection on which waitForOwner watches names. A start or stop step
 * that fails returns false with its reason kept in m_error. The queries and controls go over that
 * same connection straight to the backend, not through the frontend, so they need the backend
 * running.
 */
#include "PortalWorld.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace parlavox {

namespace {

constexpr int startTimeoutMs = 20000;
const QString python = QStringLiteral("/usr/bin/python3");
const QString frontendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");
const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.test");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString controlInterface = QStringLiteral("org.example.PortalTest");
const QString portalFolder = QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/platform/portal");

} // namespace

PortalWorld::PortalWorld()
{
    // Qt hands back the existing connection when a name is reused, so the counter gives each world
    // its own: portal-world-1, then portal-world-2.
    static int count = 0;
    m_connectionName = QStringLiteral("portal-world-%1").arg(++count);
    portal::registerShortcutTypes();
}

PortalWorld::~PortalWorld()
{
    // Users of the bus go before the bus: client names, frontend, backend, own connection, and the
    // daemon last. disconnectFromBus only drops Qt's named entry; a QDBusConnection copy still
    // held elsewhere keeps its connection open.
    for (const QString& name : std::as_const(m_clientNames))
        QDBusConnection::disconnectFromBus(name);
    stop(m_frontend);
    stop(m_backend);
    QDBusConnection::disconnectFromBus(m_connectionName);
    stop(m_busDaemon);
}

QStringList PortalWorld::missingPrograms()
{
    QStringList missing;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        missing << QStringLiteral("dbus-daemon");
    if (!QFile::exists(frontendProgram))
        missing << frontendProgram;
    // The modules are tried by a real import, which is possible only when the interpreter exists,
    // so a missing Python is reported alone.
    if (!QFile::exists(python))
        missing << python;
    else if (QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import dbus, gi")}) != 0)
        missing << QStringLiteral("python3-dbus, python3-gi");
    return missing;
}

// Returning false lets callers write "return fail(...)" or "condition || fail(...)".
bool PortalWorld::fail(const QString& why)
{
    m_error = why;
    return false;
}

// Does nothing for a process that never started or has ended, so the destructor can call it after
// a partial start. Otherwise it blocks for up to 5 s after the polite request and up to 3 s more
// after the kill.
void PortalWorld::stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

bool PortalWorld::startBus()
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Without forking the daemon stays this QProcess's own child, so its state can be watched and
    // stop reaches it.
    m_busDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + portalFolder + QStringLiteral("/session-bus.conf"),
                       QStringLiteral("--nofork"), QStringLiteral("--nosyslog"), QStringLiteral("--print-address"),
                       QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus"))});
    // An early exit ends the wait at once instead of after 20 s; the second canReadLine then tells
    // a printed address from a daemon that died without one.
    if (!QTest::qWaitFor([&] { return m_busDaemon.canReadLine() || m_busDaemon.state() == QProcess::NotRunning; },
                         startTimeoutMs) ||
        !m_busDaemon.canReadLine())
        return fail(QStringLiteral("dbus-daemon did not start: %1")
                        .arg(QString::fromLocal8Bit(m_busDaemon.readAllStandardError())));
    m_busAddress = QString::fromLocal8Bit(m_busDaemon.readLine()).trimmed();
    m_bus = QDBusConnection::connectToBus(m_busAddress, m_connectionName);
    if (!m_bus.isConnected())
        return fail(QStringLiteral("cannot connect to the private bus: %1").arg(m_bus.lastError().message()));
    return true;
}

bool PortalWorld::waitForOwner(const QString& name, bool owned)
{
    return QTest::qWaitFor([&] { return m_bus.interface()->isServiceRegistered(name).value() == owned; },
                           startTimeoutMs);
}

bool PortalWorld::startBackend()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_backend.setProcessEnvironment(environment);
    m_backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_backend.start(python, {portalFolder + QStringLiteral("/shortcuts_backend.py")});
    // A started process is not enough: calls can reach the script only once it owns its bus name.
    if (!m_backend.waitForStarted(startTimeoutMs) || !waitForOwner(backendName, true))
        return fail(QStringLiteral("the test backend did not come on the bus"));
    return true;
}

bool PortalWorld::stopBackend()
{
    stop(m_backend);
    return waitForOwner(backendName, false) || fail(QStringLiteral("the test backend's name stayed on the bus"));
}

bool PortalWorld::startFrontend(bool declareBackend)
{
    // Pointed at this empty folder, the frontend finds no backend description, even if the backend
    // is running on the bus.
    const QString emptyFolder = m_dir.filePath(QStringLiteral("no-portals"));
    QDir().mkpath(emptyFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"),
                       declareBackend ? portalFolder + QStringLiteral("/portals") : emptyFolder);
    // The frontend picks the backends whose UseIn matches; it would fall back to any anyway.
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("test"));
    // An inherited value such as fatal-warnings would abort the frontend at its first GLib
    // warning.
    environment.remove(QStringLiteral("G_DEBUG"));
    m_frontend.setProcessEnvironment(environment);
    m_frontend.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier frontends of this world across a restart; merged
    // channels bring standard error into the same file.
    m_frontend.setStandardOutputFile(m_dir.filePath(QStringLiteral("frontend.log")), QIODevice::Append);
    m_frontend.start(frontendProgram, {QStringLiteral("-r")});
    if (!m_frontend.waitForStarted(startTimeoutMs) ||
        !waitForOwner(QStringLiteral("org.freedesktop.portal.Desktop"), true))
        return fail(QStringLiteral("the portal frontend did not come on the bus: %1").arg(frontendLog()));
    return true;
}

// Kills outright, unlike stop, so the frontend gets no chance to clean up. The bus drops the name
// only when it notices the closed connection, hence the wait after the process has ended.
bool PortalWorld::killFrontend()
{
    m_frontend.kill();
    m_frontend.waitForFinished(5000);
    return waitForOwner(QStringLiteral("org.freedesktop.portal.Desktop"), false) ||
           fail(QStringLiteral("the portal frontend's name stayed on the bus"));
}

QString PortalWorld::frontendLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("frontend.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

// A new name each time, such as portal-world-1-client-1, makes a separate connection, which the
// bus sees as a different caller. The caller checks whether it is connected.
QDBusConnection PortalWorld::newClient()
{
    const QString name = QStringLiteral("%1-client-%2").arg(m_connectionName).arg(m_clientNames.size() + 1);
    m_clientNames << name;
    return QDBusConnection::connectToBus(m_busAddress, name);
}

// Blocks for up to 10 s without running the event loop. A failure comes back as an error message,
// not as an exception, so callers test the reply's type or validity.
QDBusMessage PortalWorld::control(const QString& member, const QList<QVariant>& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(backendName, portalPath, controlInterface, member);
    call.setArguments(arguments);
    return m_bus.call(call, QDBus::Block, 10000);
}

// A failed call also gives an empty list, so empty alone does not prove that there are no
// sessions.
QStringList PortalWorld::sessions()
{
    QStringList paths;
    const QDBusReply<QList<QDBusObjectPath>> reply = control(QStringLiteral("Sessions"));
    if (reply.isValid()) {
        for (const QDBusObjectPath& path : reply.value())
            paths << path.path();
    }
    return paths;
}

portal::ShortcutList PortalWorld::shortcuts(const QString& session)
{
    const QDBusMessage reply = control(QStringLiteral("Shortcuts"), {QVariant::fromValue(QDBusObjectPath(session))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return portal::shortcutsFrom(reply.arguments().constFirst());
}

// Zero stands for a failed call as well as for no calls counted.
uint PortalWorld::calls(const QString& member)
{
    const QDBusReply<uint> reply = control(QStringLiteral("Calls"), {member});
    return reply.isValid() ? reply.value() : 0;
}

QStringList PortalWorld::appIds()
{
    const QDBusReply<QStringList> reply = control(QStringLiteral("AppIds"));
    return reply.isValid() ? reply.value() : QStringList();
}

bool PortalWorld::closeSession(const QString& session)
{
    return control(QStringLiteral("CloseSession"), {QVariant::fromValue(QDBusObjectPath(session))}).type() ==
           QDBusMessage::ReplyMessage;
}

// True means only that the backend replied without an error.
bool PortalWorld::answerNext(const QString& member, uint response)
{
    return control(QStringLiteral("AnswerNext"), {member, response}).type() == QDBusMessage::ReplyMessage;
}

bool PortalWorld::activate(const QString& session, const QString& id)
{
    return control(QStringLiteral("Activate"), {QVariant::fromValue(QDBusObjectPath(session)), id}).type() ==
           QDBusMessage::ReplyMessage;
}

// Returns at once, so the test's event loop can go on handling D-Bus traffic while the activation
// is pending; the blocking activate would hold that up. No reply within 10 s ends the pending call
// with an error.
QDBusPendingCall PortalWorld::activateAsync(const QString& session, const QString& id)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(backendName, portalPath, controlInterface, QStringLiteral("Activate"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(session)), id});
    return m_bus.asyncCall(call, 10000);
}

} // namespace parlavox
