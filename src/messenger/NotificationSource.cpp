#include "messenger/NotificationSource.h"

#include "contacts/BuddyList.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerEvents.h"
#include "messenger/PurpleHtml.h"

namespace parlavox {

namespace {

const QString kNotifications = QStringLiteral("Notifications");
// Cap per application: a set that has reached it is emptied before the next id goes in.
constexpr int kGtkIdsKept = 256;

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

} // namespace

NotificationSource::NotificationSource(MessengerEvents& events, BuddyList& buddies, const DebugLog& log, Guard guard,
                                       QObject* parent)
    : QObject(parent), m_events(events), m_buddies(buddies), m_log(log), m_guard(std::move(guard)),
      m_monitor(log)
{
    m_pass.setSingleShot(true);
    m_pass.setInterval(0);
    connect(&m_pass, &QTimer::timeout, this, [this] {
        m_guard("oNotifications_OnNotification", [&] {
            for (int i = 0; i < kBatch && !m_queue.empty(); ++i) {
                const Waiting next = std::move(m_queue.front());
                m_queue.pop_front();
                handle(next);
            }
        });
        if (!m_queue.empty())
            m_pass.start();
    });
    connect(&m_monitor, &NotificationMonitor::notificationSeen, this, &NotificationSource::take);
    connect(&m_monitor, &NotificationMonitor::burstThinned, this, &NotificationSource::thinned);
}

void NotificationSource::setListening(bool on)
{
    if (on) {
        m_monitor.start();
        return;
    }
    m_monitor.stop();
    // A pass already armed may still fire; it finds the queue empty and does nothing.
    m_queue.clear();
}

QString NotificationSource::listedApplication(const QString& appName, const QString& appId, const QString& list)
{
    // "org.example.Chat" gives "Chat"; an id without a dot counts whole.
    const QString idName = appId.section(QLatin1Char('.'), -1);
    for (const QString& entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // A blank entry, as in "Chat; ;Mail", has to be passed over: it would equal the empty
        // appName of an AddNotification and so match every such application.
        const QString name = entry.trimmed();
        if (name.isEmpty())
            continue;
        if (name.compare(appName.trimmed(), Qt::CaseInsensitive) == 0 ||
            (!idName.isEmpty() && name.compare(idName, Qt::CaseInsensitive) == 0))
            return name;
    }
    return {};
}

QString NotificationSource::summaryText(const QString& summary)
{
    QString text = summary;
    for (QChar& c : text) {
        if (isControl(c))
            c = QLatin1Char(' ');
    }
    return text.simplified().left(kSummaryLength).trimmed();
}

QString NotificationSource::bodyText(const QString& body)
{
    QString text = purpleHtmlToText(body);
    // Line breaks stay as the client's messages have them; other control characters go.
    text.removeIf([](QChar c) { return isControl(c) && c != QLatin1Char('\r') && c != QLatin1Char('\n'); });
    return text.trimmed();
}

QString NotificationSource::senderKey(const QString& application, const QString& summary)
{
    QString name = summary;
    name.removeIf([](QChar c) {
        return c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    // "Chat" and "Ann (2)" give "Chat:Ann 2".
    return application + QLatin1Char(':') + name.trimmed();
}

bool NotificationSource::isSenderKey(const QString& key)
{
    // Client addresses hold an "@" before any colon (user@host, user@host/resource).
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    return colon > 0 && !key.left(colon).contains(QLatin1Char('@'));
}

void NotificationSource::take(const DesktopNotification& notification)
{
    const MessengerOptions& options = m_events.options();
    if (!options.speakNotifications)
        return;
    const QString application =
        listedApplication(notification.appName, notification.appId, options.notificationApps);
    if (application.isEmpty())
        return; // not the user's: left alone, not even logged
    if (static_cast<int>(m_queue.size()) >= kQueueLimit) {
        ++m_dropped;
        return;
    }
    m_queue.push_back({application, notification});
    if (!m_pass.isActive())
        m_pass.start();
}

void NotificationSource::thinned(const DesktopNotification& sender, qint64 dropped)
{
    const MessengerOptions& options = m_events.options();
    if (!options.speakNotifications)
        return;
    // Only the user's programs are named; the others are left alone here as well.
    QString text;
    if (sender.appName.isEmpty() && sender.appId.isEmpty()) {
        text = QStringLiteral("Notifications dropped, too many at once: %1").arg(dropped);
    } else {
        const QString application = listedApplication(sender.appName, sender.appId, options.notificationApps);
        if (application.isEmpty())
            return;
        text = QStringLiteral("Notifications of %1 dropped, too many at once: %2").arg(application).arg(dropped);
    }
    m_guard("oNotifications_OnNotification", [&] { m_log.DebugWrite(kNotifications, text); });
}

void NotificationSource::handleWaiting()
{
    while (!m_queue.empty()) {
        const Waiting next = std::move(m_queue.front());
        m_queue.pop_front();
        handle(next);
    }
}

void NotificationSource::handle(const Waiting& waiting)
{
    // Written here and not in take(), so a flood costs one log line instead of one per lost
    // notification.
    if (m_dropped > 0) {
        m_log.DebugWrite(kNotifications,
                         QStringLiteral("Notifications dropped, too many at once: ") + QString::number(m_dropped));
        m_dropped = 0;
    }
    const DesktopNotification& notification = waiting.notification;
    const QString& application = waiting.application;
    QString summary = summaryText(notification.summary);
    if (summary.isEmpty())
        summary = application;
    const QString body = bodyText(notification.body);
    m_log.DebugWrite(kNotifications, QStringLiteral("Notification of ") + application);

    const QString appKey = application.toLower();
    bool replaces = notification.replaces;
    if (!notification.gtkId.isEmpty()) {
        QSet<QString>& ids = m_gtkIds[appKey];
        // Looked up before the insert below, or every id would seem to be a replacement.
        replaces = replaces || ids.contains(notification.gtkId);
        if (ids.size() >= kGtkIdsKept)
            ids.clear();
        ids.insert(notification.gtkId);
    }
    const auto last = m_lastSpoken.constFind(appKey);
    // Only the latest text of the application is compared: after "A", then "B", a replacement with
    // "A" is spoken again. Without the replaces flag a repeated text is spoken too.
    if (replaces && last != m_lastSpoken.cend() && last->summary == summary && last->body == body) {
        m_log.DebugWrite(kNotifications, QStringLiteral("Replaces one with the same text, not spoken"));
        return;
    }
    m_lastSpoken.insert(appKey, {summary, body});

    QString key = senderKey(application, summary);
    // A summary such as "()" leaves no name after the colon; the key then becomes "Chat:Chat".
    if (key.endsWith(QLatin1Char(':')))
        key += application;
    if (m_buddies.find(key) == 0)
        addSender(key, summary);
    m_events.OnNotificationReceived({summary, key, MSTATE_UNKNOWN}, application, body.left(kSpokenLength), body);
}

void NotificationSource::addSender(const QString& key, const QString& name)
{
    int senders = 0;
    // Counted afresh from the records, without free slots and client contacts. At the limit the
    // contact is left out, but handle() still raises the event.
    for (const BuddyRecord& record : m_buddies.records()) {
        if (!record.isFree() && isSenderKey(record.Email))
            ++senders;
    }
    if (senders >= kMaxSenders) {
        m_log.DebugWrite(kNotifications, QStringLiteral("Sender not added, there are 1000 notification senders"));
        return;
    }
    // As a contact whose state is not known, without a word spoken.
    m_buddies.ListAdd(key, name, 9);
}

} // namespace parlavox
