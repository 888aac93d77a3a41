#pragma once

#include <QDateTime>
#include <QString>

namespace parlavox {

// Appends one line (date, time, text) to today's conversation log in
// <data folder>/Conversations, created readable by its owner only.
// Throws ProgramError when the line cannot be written.
void ConversationWrite(const QString& dataFolder, const QString& text, const QDateTime& now);

// Deletes the dated logs of the days keepDays+1 .. 365 before today in the
// folder (at least one day, also when keepDays+1 exceeds 365). Only files whose
// names are exactly those dated names are touched. Returns how many were deleted.
int deleteLogsOlderThan(const QString& folder, int keepDays, const QDateTime& now);

} // namespace parlavox
