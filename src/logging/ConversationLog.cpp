#include "logging/ConversationLog.h"

#include "core/ProgramError.h"
#include "logging/DebugLog.h"

#include <QFile>
#include <limits>

namespace parlavox {

void ConversationWrite(const QString& dataFolder, const QString& text, const QDateTime& now)
{
    const QString folder = dataFolder + QStringLiteral("/Conversations/");
    try {
        appendLogLine(MakeDatedFile(folder, 0, now), logLine(now, text));
    } catch (ProgramError& error) {
        // Reported as the debug log reports its own write errors.
        raisedInLogWriter(error);
        throw;
    }
}

void ConversationLog::write(const QString& text) const
{
    ConversationWrite(m_dataFolder, text, m_clock.now());
}

int deleteLogsOlderThan(const QString& folder, int keepDays, const QDateTime& now)
{
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base.append(QLatin1Char('/'));
    int deleted = 0;
    // With keepDays 7 the names of 8 to 365 days ago are tried; with 400 only that of day 401, as
    // the test comes after the body.
    int day = keepDays + 1;
    do {
        // Dated names reach back 32767 days; a longer keep has nothing older to delete.
        if (day > std::numeric_limits<qint16>::max())
            break;
        const QString path = MakeDatedFile(base, static_cast<qint16>(day), now);
        if (QFile::exists(path) && QFile::remove(path))
            ++deleted;
        ++day;
    } while (day <= 365);
    return deleted;
}

} // namespace parlavox
