/*
 * Puts a small notification server on a private D-Bus session bus and drives clients against it
 * from the same thread. start() takes the bus of m_bus, while startAt() runs a dbus-daemon in
 * m_ownBus, which endBus() and startBusAgain() can stop and bring back at the address kept in
 * m_address. Both paths end in putServerOnBus(), which exports the public slots. The test's event
 * loop must run for calls to be answered, so notifySend() spins it, and sendBurst() leaves its
 * calls queued until the caller does.
 */
#include "NotificationBus.h"

#include <QDBusMessage>
#include <QProcessEnvironment>
#include <QtTest>

namespace parlavox::test {

namespace {
const QString kServerConnection = QStringLiteral("parlavox-test-notification-server");
const QString kSenderConnection = QStringLiteral("parlavox-test-notification-sender");
}

NotificationBus::NotificationBus() = default;

NotificationBus::~NotificationBus()
{
    // Connection names are shared by the whole process, so both are released here and the next
    // instance can connect under them again.
    QDBusConnection::disconnectFromBus(kServerConnection);
    QDBusConnection::disconnectFromBus(kSenderConnection);
    if (m_ownBus.state() != QProcess::NotRunning)
        endBus();
}

bool NotificationBus::start()
{
    if (!m_bus.start())
        return false;
    m_address = m_bus.address();
    return putServerOnBus();
}

bool NotificationBus::startAt(const QString& socketPath)
{
    m_address = QStringLiteral("unix:path=") + socketPath;
    return startBusAgain();
}

void NotificationBus::endBus()
{
    // connectToBus() hands back an existing connection when the name is taken. Without dropping
    // both names here, startBusAgain() would get the closed connection of the old bus.
    QDBusConnection::disconnectFromBus(kServerConnection);
    QDBusConnection::disconnectFromBus(kSenderConnection);
    m_ownBus.terminate();
    if (!m_ownBus.waitForFinished(5000))
        m_ownBus.kill();
    m_ownBus.waitForFinished(1000);
}

bool NotificationBus::startBusAgain()
{
    m_ownBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--address=") + m_address,
                                                   QStringLiteral("--print-address=1")});
    if (!m_ownBus.waitForStarted())
        return false;
    // The address is printed once the bus listens.
    if (!QTest::qWaitFor([&] { return m_ownBus.canReadLine() || m_ownBus.state() != QProcess::Running; }, 10000) ||
        !m_ownBus.canReadLine())
        return false;
    // The printed line only signals readiness and is discarded; clients use m_address, which stays
    // the same over restarts.
    m_ownBus.readLine();
    return putServerOnBus();
}

void NotificationBus::sendBurst(const QString& appName, const QString& summary, int count)
{
    QDBusConnection sender = QDBusConnection::connectToBus(m_address, kSenderConnection);
    for (int i = 0; i < count; ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        call << appName << 0u << QString() << summary << QString::number(i) << QStringList() << QVariantMap() << 5000;
        // The bus must not launch another notification service when ours does not hold the name.
        call.setAutoStartService(false);
        // The server answers them once the event loop runs again.
        sender.send(call);
    }
}

bool NotificationBus::putServerOnBus()
{
    QDBusConnection server = QDBusConnection::connectToBus(m_address, kServerConnection);
    // The object goes on the connection before the name is claimed, so a client that sees the name
    // already finds the object. The chain stops at the first step that fails.
    return server.isConnected() &&
           server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                 QDBusConnection::ExportAllSlots) &&
           server.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

int NotificationBus::notifySend(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("notify-send"), arguments);
    // The server answers on this thread: the event loop runs while notify-send waits for it.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

uint NotificationBus::Notify(const QString&, uint, const QString&, const QString& summary, const QString&,
                             const QStringList&, const QVariantMap&, int)
{
    m_received.append(summary);
    // Ids start at 1 and keep rising over a bus restart, because neither the counter nor
    // m_received is reset.
    return ++m_lastId;
}

QStringList NotificationBus::GetCapabilities()
{
    return {QStringLiteral("body"), QStringLiteral("body-markup")};
}

QString NotificationBus::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Parlavox tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}

} // namespace parlavox::test
