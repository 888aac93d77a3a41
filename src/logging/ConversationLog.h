#pragma once

#include <QDateTime>
#include <QString>

namespace parlavox {

class DebugLog;

// Appends one line (date, time, text) to today's conversation log in
// <data folder>/Conversations, created readable by its owner only.
// Throws ProgramError, raised in modFunctions / DebugWrite as the debug log's
// errors are, when the line cannot be written.
void ConversationWrite(const QString& dataFolder, const QString& text, const QDateTime& now);

// Deletes the dated logs of the days keepDays+1 .. 365 before today in the
// folder (at least one day, also when keepDays+1 exceeds 365). Only files whose
// names are exactly those dated names are touched. Returns how many were deleted.
// The conversation log of the program's data folder, dated by the debug log's clock.
class ConversationLog
{
public:
    // The clock is the owner's and outlives the log.
    ConversationLog(QString dataFolder, const DebugLog& clock) : m_dataFolder(std::move(dataFolder)), m_clock(clock) {}
    // Start-up finds the folder after the log is made.
    void setDataFolder(const QString& dataFolder) { m_dataFolder = dataFolder; }
    // Throws ProgramError as ConversationWrite does.
    void write(const QString& text) const;

private:
    QString m_dataFolder;
    const DebugLog& m_clock;
};

int deleteLogsOlderThan(const QString& folder, int keepDays, const QDateTime& now);

} // namespace parlavox
