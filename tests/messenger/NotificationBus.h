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
    QString address() const { return m_address; }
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
    PrivateSessionBus m_bus;
    QString m_address;
    QStringList m_received;
    uint m_lastId = 0;
};

} // namespace parlavox::test
