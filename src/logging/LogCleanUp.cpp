/*
 * Runs the enabled clean-up jobs on the first tick of a day and remembers that day. Each job's
 * days text becomes a number, which is logged, shown in the status window and handed to
 * deleteLogsOlderThan, with one `now` for all jobs.
 */
#include "logging/LogCleanUp.h"

#include "core/TextNumbers.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"

namespace parlavox {

LogCleanUp::LogCleanUp(const DebugLog& log, Clock clock) : m_log(log), m_clock(std::move(clock)) {}

std::optional<qint16> LogCleanUp::daysToKeep(const QString& text)
{
    const auto number = strictNumber(text);
    return number ? roundToInt16(*number) : std::nullopt;
}

bool LogCleanUp::isValidDaysToKeep(const QString& text)
{
    const auto days = daysToKeep(text);
    return days && *days >= 1 && *days <= 365;
}

bool LogCleanUp::tick(std::span<const Job> jobs, const Status& status)
{
    const QDateTime now = m_clock();
    const auto today = static_cast<qint16>(now.date().day());
    if (today == m_lastCleanUpDay)
        return false;
    for (const Job& job : jobs) {
        if (!job.enabled)
            continue;
        const auto days = daysToKeep(job.daysText);
        if (!days) {
            // Text or a number the box cannot hold: nothing is deleted on a guess.
            if (job.badEntry)
                job.badEntry();
            continue;
        }
        // Skipped without badEntry; a keep of -1 would start deleting at day 0, today's own log.
        if (*days < 1)
            continue;
        m_log.DebugWrite(QStringLiteral("tmrOnceADay_Timer"),
                         job.logText + QString::number(*days) + QStringLiteral(" days"));
        if (status.open)
            status.open(job.statusText, *days);
        deleteLogsOlderThan(job.folder, *days, now);
        if (status.close)
            status.close();
    }
    // Set after the loop, so an exception from a job lets the next tick try again, while a bad
    // entry is reported once that day.
    m_lastCleanUpDay = today;
    return true;
}

} // namespace parlavox
