#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <span>

namespace parlavox {

class DebugLog;

// The daily clean-up of old conversation and debug logs. The once-a-minute
// timer calls tick(); the jobs run on the first tick of each calendar day.
class LogCleanUp
{
public:
    using Clock = std::function<QDateTime()>;

    // What a days box is set back to after a bad entry.
    static constexpr int kDefaultDays = 7;

    // One of the two clean-ups, as the window holds it when the timer ticks.
    struct Job
    {
        bool enabled = false;           // its clean-up check box
        QString daysText;               // its days box
        QString folder;                 // the log folder
        QString logText;                // "Deleting conversation logs older then "
        int statusText = 0;             // language text of the status window; its marker takes the days
        std::function<void()> badEntry; // the days box holds no 16-bit whole number
    };

    // The status window shown while a clean-up deletes.
    struct Status
    {
        std::function<void(int textNumber, int days)> open;
        std::function<void()> close;
    };

    LogCleanUp(const DebugLog& log, Clock clock = &QDateTime::currentDateTime);

    // One timer tick. Does nothing when the clean-up already ran on this day of
    // the month; otherwise runs every enabled job and remembers the day. A job
    // whose days box holds no usable number reports it through badEntry and
    // deletes nothing. True when the jobs ran.
    bool tick(std::span<const Job> jobs, const Status& status);

    // The day of the month of the last clean-up; 0 before the first one.
    qint16 lastCleanUpDay() const { return m_lastCleanUpDay; }

    // A days box read as a whole number: blanks around it allowed, rounded with
    // ties to even; nothing for other text or beyond the 16-bit range.
    static std::optional<qint16> daysToKeep(const QString& text);
    // What a days box accepts when it loses the focus: 1 to 365.
    static bool isValidDaysToKeep(const QString& text);

private:
    const DebugLog& m_log;
    Clock m_clock;
    qint16 m_lastCleanUpDay = 0;
};

} // namespace parlavox
