#include "logging/DebugLog.h"

#include "core/ProgramError.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace parlavox {

QString MakeDatedFile(const QString& folder, qint16 daysBack, const QDateTime& now)
{
    const QDate day = daysBack != 0 ? now.date().addDays(-daysBack) : now.date();
    return folder + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

namespace {

// Messages hold texts from peers: a line break or another control character
// is written as an escape, so that no text can start a line of its own. Runs of
// characters that need none are copied whole; most messages are one such run.
void appendFlat(QString& out, const QString& message)
{
    out.reserve(out.size() + message.size());
    const QStringView text(message);
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c >= 0x20 && c < 0x7f) || c == u'\t')
            continue;
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f); // the whole of Unicode's Cc
        const bool separator = c == 0x2028 || c == 0x2029;
        if (!control && !separator)
            continue;
        out.append(text.mid(copied, i - copied));
        copied = i + 1;
        if (c == u'\r')
            out.append(QLatin1String("\\r"));
        else if (c == u'\n')
            out.append(QLatin1String("\\n"));
        else if (control)
            out.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
        else
            out.append(QLatin1Char(' '));
    }
    out.append(text.mid(copied));
}

QString timeStamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ');
}

} // namespace

ProgramError& raisedInLogWriter(ProgramError& error)
{
    return error.raisedIn(QStringLiteral("modFunctions"), QStringLiteral("DebugWrite"));
}

QString logLine(const QDateTime& when, const QString& message)
{
    QString line = timeStamp(when);
    appendFlat(line, message);
    return line;
}

namespace {

// Logs hold private message texts: a new file is readable by its owner only.
int openLog(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ProgramError(RuntimeError::PathNotFound,
                           QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    return fd;
}

QByteArray lineBytes(const QString& line)
{
    QByteArray data = line.toUtf8();
    data.append("\r\n");
    return data;
}

// Writes the whole line, in one write unless the system takes only a part; 0 or errno.
int writeLine(int fd, const QByteArray& data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += n;
    }
    return 0;
}

[[noreturn]] void throwWriteError(const QString& path, int error)
{
    throw ProgramError(error == ENOSPC ? RuntimeError::DiskFull : RuntimeError::PathFileAccessError,
                       QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(strerror(error))));
}

} // namespace

void appendLogLine(const QString& path, const QString& line)
{
    const int fd = openLog(path);
    const int error = writeLine(fd, lineBytes(line));
    ::close(fd);
    if (error != 0)
        throwWriteError(path, error);
}

// The day's debug log file, kept open between lines.
class DebugLog::OpenFile
{
public:
    ~OpenFile() { close(); }

    // One line of the debug log at `now`: the day's file, the time stamp and
    // whether the file is still where it was are worked out once a second.
    void append(const QString& folder, const QDateTime& now, const QString& procedure, const QString& text)
    {
        const std::lock_guard lock(m_mutex);
        // The second as shown: the date and time fields, which need no time-zone look-up.
        const qint64 second = now.date().toJulianDay() * 86400 + now.time().msecsSinceStartOfDay() / 1000;
        const bool newSecond = second != m_second;
        if (newSecond) {
            m_second = second;
            m_stamp = timeStamp(now);
            if (now.date() != m_date) {
                m_date = now.date();
                m_dayPath = MakeDatedFile(folder, 0, now);
            }
        }
        // Built in one buffer and converted once: the debug log writes some thirty lines a message.
        QString line;
        line.reserve(m_stamp.size() + procedure.size() + text.size() + 3);
        line += m_stamp;
        appendFlat(line, procedure);
        line += QLatin1Char(' ');
        appendFlat(line, text);
        line += QLatin1String("\r\n");
        const QByteArray data = line.toUtf8();

        // Whether the file was moved, replaced or deleted is looked at once a second: a
        // message writes some thirty lines, and a test per line would cost a call each.
        if (m_fd >= 0 && (m_dayPath != m_path || (newSecond && movedAway())))
            close();
        if (m_fd < 0)
            open(m_dayPath);
        if (writeLine(m_fd, data) == 0)
            return;
        // Once more into a freshly opened file (the old one may have gone bad);
        // a second failure is the error.
        close();
        open(m_dayPath);
        if (const int error = writeLine(m_fd, data); error != 0) {
            close();
            throwWriteError(m_dayPath, error);
        }
    }

    // The local time to the second; the time zone is consulted when the second changes.
    QDateTime systemNow()
    {
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        const std::lock_guard lock(m_mutex);
        if (second != m_clockSecond) {
            m_clockSecond = second;
            m_clockTime = QDateTime::fromSecsSinceEpoch(second);
        }
        return m_clockTime;
    }

    void release()
    {
        const std::lock_guard lock(m_mutex);
        close();
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

    void open(const QString& path)
    {
        m_fd = openLog(path);
        struct stat info
        {
        };
        if (::fstat(m_fd, &info) == 0) {
            m_device = info.st_dev;
            m_inode = info.st_ino;
        }
        m_path = path;
        m_native = QFile::encodeName(path);
    }

    // The name no longer leads to the open file: it was moved, deleted or replaced.
    bool movedAway() const
    {
        struct stat info
        {
        };
        return ::stat(m_native.constData(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode;
    }

    std::mutex m_mutex;
    qint64 m_clockSecond = std::numeric_limits<qint64>::min();
    QDateTime m_clockTime;
    qint64 m_second = std::numeric_limits<qint64>::min();
    QDate m_date;
    QString m_stamp;
    QString m_dayPath;
    int m_fd = -1;
    QString m_path;
    QByteArray m_native;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

DebugLog::DebugLog(QString dataFolder, Clock clock)
    : m_dataFolder(std::move(dataFolder)), m_clock(std::move(clock)), m_file(std::make_shared<OpenFile>())
{
}

QDateTime DebugLog::now() const
{
    return m_clock ? m_clock() : m_file->systemNow();
}

void DebugLog::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        m_file->release();
}

void DebugLog::DebugWrite(const QString& procedure, const QString& text) const
{
    if (!m_enabled || procedure == QLatin1String("P_MessengerObject"))
        return;
    const QDateTime now = this->now();
    try {
        m_file->append(folder(), now, procedure, text);
    } catch (ProgramError& error) {
        // A line that cannot be written is the log's own failure, whoever logged it.
        raisedInLogWriter(error);
        throw;
    }
}

void DebugLog::writeDebugMarker() const
{
    appendLogLine(m_dataFolder + QStringLiteral("/MkDebug.Tmp"), logLine(now(), QStringLiteral("Debug is set on")));
}

} // namespace parlavox
