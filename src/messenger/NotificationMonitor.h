#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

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
//
// The connection is read on a thread of its own, as fast as the bus delivers, and a
// burst is thinned there, before anything reaches the owner's thread: at most
// NotificationThinning::kPerSecond notifications of one application in any second go
// on, and at most kHandOffLimit wait for the owner's thread; the rest are dropped and
// counted, once per burst. A connection the bus closes is opened again, after 1 s,
// then 2, 4 ... up to 60 s between attempts.
class NotificationMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHandOffLimit = 256;
    static constexpr int kLongestRetrySeconds = 60;

    explicit NotificationMonitor(const DebugLog& log, QObject* parent = nullptr);
    ~NotificationMonitor() override;

    // Connects and becomes a monitor. False when there is no session bus or it refuses
    // monitoring; that is said once in the debug log and the program goes on without it.
    bool start();
    void stop();
    // Listening, or waiting to open again a connection the bus closed.
    bool isRunning() const;
    // Listening on an open connection.
    bool isConnected() const { return m_connection != nullptr; }

    // Seconds before attempt `attempt` (0 the first) to open again a connection the bus closed.
    static int retryDelaySeconds(int attempt);

signals:
    // Emitted on the thread that owns the monitor, once per notification let through.
    void notificationSeen(const parlavox::DesktopNotification& notification);
    // Emitted on the owner's thread once a burst of one application has ended: `sender`
    // holds the names the application gave (both empty for the notifications of
    // applications beyond the ones told apart), `dropped` how many were not let through.
    void burstThinned(const parlavox::DesktopNotification& sender, qint64 dropped);

private:
    struct Connection;

    // Opens the connection; the reason when it cannot.
    std::optional<QString> open();
    void connectionLost();
    void reopenLater();
    void reportUnavailable(const QString& reason);
    void write(const QString& text) const;

    std::unique_ptr<Connection> m_connection;
    const DebugLog& m_log;
    bool m_reported = false;
    // A start()-to-stop() span; what the reading thread hands over carries it.
    quint64 m_session = 0;
    // Handed to this thread by the reading thread and not yet taken.
    std::atomic<int> m_handOffs{0};
    QTimer m_reopen;
    int m_attempt = 0;
    QElapsedTimer m_connectedSince;
};

} // namespace parlavox
