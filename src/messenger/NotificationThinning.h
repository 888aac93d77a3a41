#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <vector>

namespace parlavox {

// Thins bursts of desktop notifications, application by application: at most
// kPerSecond of one application in any second go on, the rest are dropped and
// counted. A burst ends when a second has passed without a drop; it is then
// reported once with its count. Times are milliseconds of a steady clock.
class NotificationThinning
{
public:
    static constexpr int kPerSecond = 5;
    static constexpr qint64 kSecond = 1000;
    // Applications told apart at once; notifications of further ones within the
    // same second are dropped and counted together, under an empty name.
    static constexpr int kApplicationsKept = 4096;
    // How often, at most, ended bursts are looked for.
    static constexpr qint64 kSweepInterval = 250;

    struct Burst
    {
        QString appName;  // as the last notification let through named it (Notify)
        QString appId;    // (AddNotification, or Notify's desktop entry)
        qint64 dropped = 0;
    };

    // The key of an application: its name without surrounding blanks, ASCII in lower case.
    static QByteArray key(const char* name);

    // Whether a notification of the application goes on (true) or is dropped (false).
    bool admit(const QByteArray& key, qint64 now);
    // Counts one more dropped notification of an application that admit() let through
    // but that could not be handed on.
    void countDropped(const QByteArray& key, qint64 now);
    // Names the application in the report of its burst (the names of a notification let through).
    void name(const QByteArray& key, const QString& appName, const QString& appId);
    // Bursts that have ended by `now`, each once; forgets applications idle for a second.
    std::vector<Burst> endedBursts(qint64 now);
    // When endedBursts() should be called next; -1 when nothing is kept.
    qint64 nextSweep() const { return m_nextSweep; }
    qsizetype applicationsKept() const { return m_buckets.size(); }

private:
    struct Bucket
    {
        std::array<qint64, kPerSecond> admitted{}; // the times of the last ones let through, a ring
        int next = 0;                              // the oldest of them
        int count = 0;
        qint64 lastSeen = 0;
        qint64 lastDrop = 0;
        qint64 dropped = 0; // in the open burst
        QString appName, appId;
    };

    Bucket* bucket(const QByteArray& key, qint64 now);
    void drop(Bucket& bucket, qint64 now);

    QHash<QByteArray, Bucket> m_buckets;
    Bucket m_overflow; // the applications beyond kApplicationsKept
    qint64 m_nextSweep = -1;
};

} // namespace parlavox
