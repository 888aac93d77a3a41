#pragma once

#include "messenger/NotificationMonitor.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

namespace parlavox {

class BuddyList;
class DebugLog;
class MessengerEvents;

// The second source of messages beside the client: the desktop notifications of the
// applications the user lists, each handed on as a message from its summary. Bounded
// and paced, so that a flood of notifications never holds up the window.
class NotificationSource : public QObject
{
    Q_OBJECT
public:
    using Guard = std::function<void(const char* procedure, const std::function<void()>& body)>;

    static constexpr int kQueueLimit = 256;     // waiting notifications; more are dropped and counted
    static constexpr int kBatch = 16;           // handled per pass of the event loop
    static constexpr int kSpokenLength = 2000;  // of a body, for speech and the list
    static constexpr int kSummaryLength = 200;  // of a summary, which becomes a contact's name and key
    static constexpr int kMaxSenders = 1000;    // contact records of notification senders

    NotificationSource(MessengerEvents& events, BuddyList& buddies, const DebugLog& log, Guard guard,
                       QObject* parent = nullptr);

    // Listens to the session bus while on; off drops what still waits.
    void setListening(bool on);
    bool isListening() const { return m_monitor.isRunning(); }

    // Takes one notification as the bus monitor reports it.
    void take(const DesktopNotification& notification);
    // Logs a burst the monitor thinned, when it was of a listed application.
    void thinned(const DesktopNotification& sender, qint64 dropped);
    // Handles what waits at once (tests and benchmarks; the event loop does it otherwise).
    void handleWaiting();
    int waiting() const { return static_cast<int>(m_queue.size()); }

    // The entry of the ";"-separated list that names the application, compared without
    // case, by its name or by the last part of its id; empty when none does.
    static QString listedApplication(const QString& appName, const QString& appId, const QString& list);
    // The contact key of a sender: application, colon, summary without parentheses and line breaks.
    static QString senderKey(const QString& application, const QString& summary);
    // Whether a contact key is one of a notification sender rather than a client address.
    static bool isSenderKey(const QString& key);
    // A summary as a name: control characters and line breaks become blanks, cut to kSummaryLength.
    static QString summaryText(const QString& summary);
    // A body as text: markup and entities as the client's messages, control characters removed.
    static QString bodyText(const QString& body);

private:
    struct Waiting
    {
        QString application; // the list's entry
        DesktopNotification notification;
    };
    struct Spoken
    {
        QString summary, body;
    };

    void handle(const Waiting& waiting);
    void addSender(const QString& key, const QString& name);

    MessengerEvents& m_events;
    BuddyList& m_buddies;
    const DebugLog& m_log;
    Guard m_guard;
    NotificationMonitor m_monitor;
    std::deque<Waiting> m_queue;
    QTimer m_pass;
    qint64 m_dropped = 0;
    QHash<QString, Spoken> m_lastSpoken;      // per application, lower-cased
    QHash<QString, QSet<QString>> m_gtkIds;   // the AddNotification ids seen per application
};

} // namespace parlavox
