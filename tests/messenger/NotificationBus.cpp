/*
 * Plays the desktop's notification service on a private bus, so that notify-send can run without a
 * real desktop. start() brings up the bus and registers this object on it, notifySend() runs the
 * program against that address, and the program's D-Bus calls arrive in the public slots. start()
 * has to succeed first, as it sets the address the others use.
 */
#include "NotificationBus.h"

#include <QProcessEnvironment>
#include <QtTest>

namespace parlavox::test {

namespace {
// A named connection of its own keeps the server off the default session bus. The destructor
// closes it by the same name.
const QString kServerConnection = QStringLiteral("parlavox-test-notification-server");
}

NotificationBus::NotificationBus() = default;

NotificationBus::~NotificationBus()
{
    QDBusConnection::disconnectFromBus(kServerConnection);
}

bool NotificationBus::start()
{
    if (!m_bus.start())
        return false;
    m_address = m_bus.address();
    QDBusConnection server = QDBusConnection::connectToBus(m_address, kServerConnection);
    // The object is registered before the service name, so whoever finds the name also finds the
    // object behind it.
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
    // The first id is 1, as the notification standard does not allow 0.
    return ++m_lastId;
}

QStringList NotificationBus::GetCapabilities()
{
    return {QStringLiteral("body"), QStringLiteral("body-markup")};
}

// Qt D-Bus sends the return value as the first result and the reference parameters after it, in
// this order.
QString NotificationBus::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Parlavox tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}

} // namespace parlavox::test
