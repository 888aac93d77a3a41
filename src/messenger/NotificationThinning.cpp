#include "messenger/NotificationThinning.h"

namespace parlavox {

QByteArray NotificationThinning::key(const char* name)
{
    if (!name)
        return {};
    QByteArray key = QByteArray(name).trimmed();
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

NotificationThinning::Bucket* NotificationThinning::bucket(const QByteArray& key, qint64 now)
{
    if (m_nextSweep < 0)
        m_nextSweep = now + kSweepInterval;
    const auto found = m_buckets.find(key);
    if (found != m_buckets.end())
        return &found.value();
    if (m_buckets.size() >= kApplicationsKept)
        return &m_overflow;
    return &m_buckets[key];
}

bool NotificationThinning::admit(const QByteArray& key, qint64 now)
{
    Bucket& b = *bucket(key, now);
    b.lastSeen = now;
    // The ring holds the last kPerSecond admitted; the oldest of them must be a second old.
    if (b.count < kPerSecond || now - b.admitted[size_t(b.next)] >= kSecond) {
        b.admitted[size_t(b.next)] = now;
        b.next = (b.next + 1) % kPerSecond;
        if (b.count < kPerSecond)
            ++b.count;
        return true;
    }
    drop(b, now);
    return false;
}

void NotificationThinning::countDropped(const QByteArray& key, qint64 now)
{
    Bucket& b = *bucket(key, now);
    b.lastSeen = now;
    drop(b, now);
}

void NotificationThinning::name(const QByteArray& key, const QString& appName, const QString& appId)
{
    const auto found = m_buckets.find(key);
    if (found == m_buckets.end())
        return;
    found->appName = appName;
    found->appId = appId;
}

void NotificationThinning::drop(Bucket& bucket, qint64 now)
{
    ++bucket.dropped;
    bucket.lastDrop = now;
}

std::vector<NotificationThinning::Burst> NotificationThinning::endedBursts(qint64 now)
{
    std::vector<Burst> ended;
    auto report = [&](Bucket& b) {
        if (b.dropped > 0 && now - b.lastDrop >= kSecond) {
            ended.push_back({b.appName, b.appId, b.dropped});
            b.dropped = 0;
        }
    };
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        report(it.value());
        // Everything it let through is a second old: nothing of it needs keeping.
        if (it->dropped == 0 && now - it->lastSeen >= kSecond)
            it = m_buckets.erase(it);
        else
            ++it;
    }
    report(m_overflow);
    m_nextSweep = m_buckets.isEmpty() && m_overflow.dropped == 0 ? -1 : now + kSweepInterval;
    return ended;
}

} // namespace parlavox
