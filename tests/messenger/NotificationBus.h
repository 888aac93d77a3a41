#pragma once

#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

namespace parlavox::test {

// A private session bus with a small notification server of its own on it, the
// way a desktop has one; notify-send runs against it as the applications' peer.
class NotificationBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationBus();
    ~NotificationBus() override;

    // Starts dbus-daemon and puts the server on it; false when either fails.
    bool start();
    // The same on a socket of the test's own, so that the bus can end and come back at the
    // same address, as a desktop's bus restarted.
    bool startAt(const QString& socketPath);
    // Ends that bus (its connections see it close) and starts it again.
    void endBus();
    bool startBusAgain();
    QString address() const { return m_address; }
    // Sends Notify calls without waiting for the answers, as a program replaying its history.
    void sendBurst(const QString& appName, const QString& summary, int count);
    // Runs notify-send with these arguments; its exit code (-1 when it did not end).
    int notifySend(const QStringList& arguments);
    // The summaries the server got, in order.
    QStringList received() const { return m_received; }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    bool putServerOnBus();

    PrivateSessionBus m_bus;
    QProcess m_ownBus;
    QString m_address;
    QStringList m_received;
    uint m_lastId = 0;
};

} // namespace parlavox::test
