#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace parlavox {

class DebugLog;

// One desktop notification as an application sent it, before any checks.
struct DesktopNotification
{
    QString appName;        // Notify: the application name; AddNotification: empty
    QString appId;          // AddNotification: the application id; Notify: its "desktop-entry" hint
    QString summary;        // Notify: the summary; AddNotification: the title
    QString body;           // may hold simple markup
    bool replaces = false;  // Notify with a replaces id other than 0
    QString gtkId;          // AddNotification: the notification id
};

// Reads the notifications applications send on the session bus, on a connection of its
// own that is a bus monitor: the desktop's notification server still gets and answers
// every call, and this connection never sends anything once it monitors.
class NotificationMonitor : public QObject
{
    Q_OBJECT
public:
    explicit NotificationMonitor(const DebugLog& log, QObject* parent = nullptr);
    ~NotificationMonitor() override;

    // Connects and becomes a monitor. False when there is no session bus or it refuses
    // monitoring; that is said once in the debug log and the program goes on without it.
    bool start();
    void stop();
    bool isRunning() const;

signals:
    // Emitted on the thread that owns the monitor, once per notification seen.
    void notificationSeen(const parlavox::DesktopNotification& notification);

private:
    void reportUnavailable(const QString& reason);

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    const DebugLog& m_log;
    bool m_reported = false;
};

} // namespace parlavox
