#include "logging/DebugLog.h"

#include "core/ProgramError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace parlavox {

QString MakeDatedFile(const QString& folder, qint16 daysBack, const QDateTime& now)
{
    const QDate day = daysBack != 0 ? now.date().addDays(-daysBack) : now.date();
    return folder + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QString logLine(const QDateTime& when, const QString& message)
{
    // Messages hold texts from peers: a line break or another control character
    // is written as an escape, so that no text can start a line of its own.
    QString flat;
    flat.reserve(message.size());
    for (QChar c : message) {
        if (c == QLatin1Char('\r'))
            flat.append(QLatin1String("\\r"));
        else if (c == QLatin1Char('\n'))
            flat.append(QLatin1String("\\n"));
        else if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            flat.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
        else if (c == QChar(0x2028) || c == QChar(0x2029))
            flat.append(QLatin1Char(' '));
        else
            flat.append(c);
    }
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + flat;
}

void appendLogLine(const QString& path, const QString& line)
{
    // Logs hold private message texts: a new file is readable by its owner only.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ProgramError(RuntimeError::PathNotFound,
                           QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    QByteArray data = line.toUtf8();
    data.append("\r\n");
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw ProgramError(
                error == ENOSPC ? RuntimeError::DiskFull : RuntimeError::PathFileAccessError,
                QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(strerror(error))));
        }
        written += n;
    }
    ::close(fd);
}

DebugLog::DebugLog(QString dataFolder, Clock clock) : m_dataFolder(std::move(dataFolder)), m_clock(std::move(clock)) {}

void DebugLog::DebugWrite(const QString& procedure, const QString& text) const
{
    if (!m_enabled || procedure == QLatin1String("P_MessengerObject"))
        return;
    const QDateTime now = m_clock();
    appendLogLine(MakeDatedFile(folder(), 0, now), logLine(now, procedure + QLatin1Char(' ') + text));
}

void DebugLog::writeDebugMarker() const
{
    appendLogLine(m_dataFolder + QStringLiteral("/MkDebug.Tmp"), logLine(m_clock(), QStringLiteral("Debug is set on")));
}

} // namespace parlavox
