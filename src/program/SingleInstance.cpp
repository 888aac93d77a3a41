#include "program/SingleInstance.h"

#include "core/ProgramError.h"
#include "logging/DebugLog.h"
#include "platform/MessageBoxes.h"
#include "settings/RegistryDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace parlavox {

namespace {

const QString kLockName = QStringLiteral("parlavox.lock");
constexpr int kRetryMs = 50;

// An open, locked file; -1 with errno set when it cannot be had, EWOULDBLOCK
// when another process holds the lock.
int lockFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance()
{
    QObject::connect(&m_channel, &InstanceChannel::moved, &m_channel,
                     [this](const QString& path, const QString& why) { channelMoved(path, why); });
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0) {
        // No later start may take a place written here for this process's.
        [[maybe_unused]] const int cleared = ::ftruncate(m_fd, 0);
        ::close(m_fd);
    }
    if (m_sessionFd >= 0)
        ::close(m_sessionFd);
}

QString SingleInstance::lockFilePath()
{
    return RegistryDatabase::configHome() + QStringLiteral("/Parlavox/") + kLockName;
}

SingleInstance::Record SingleInstance::readRecord()
{
    Record record;
    QFile file(lockFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return record;
    // Lines "pid N" and "socket PATH"; a line is only taken whole.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.startsWith("pid "))
            record.pid = line.mid(4).toLongLong();
        else if (line == "socket")
            record.socketPath = QString();
        else if (line.startsWith("socket "))
            record.socketPath = QFile::decodeName(line.mid(7));
    }
    return record;
}

bool SingleInstance::acquire(const DebugLog& log, MessageBoxes& boxes)
{
    if (m_fd >= 0)
        return true;
    m_log = &log;
    const QString path = lockFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = lockFile(path);
    if (fd < 0) {
        if (errno == EWOULDBLOCK) {
            requireAnsweringHolder(boxes, false);
            return false;
        }
        // Without a lock file (a folder that cannot be written, a file system without
        // locks) the program still runs.
        std::fprintf(stderr, "parlavox: the lock %s cannot be taken: %s\n", qPrintable(path), std::strerror(errno));
        return true;
    }
    m_fd = fd;
    if (!takeSessionLock()) {
        ::close(m_fd);
        m_fd = -1;
        requireAnsweringHolder(boxes, true);
        return false;
    }
    writeRecord(std::nullopt);
    const QString why = m_channel.listen();
    writeRecord(m_channel.path());
    if (m_channel.path().isEmpty())
        sayUnavailable(why);
    return true;
}

bool SingleInstance::takeSessionLock()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime) || !QFileInfo(runtime).isDir())
        return true;
    const QString path = QDir(runtime).filePath(kLockName);
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(lockFilePath()).absoluteFilePath())
        return true;
    m_sessionFd = lockFile(path);
    return m_sessionFd >= 0 || errno != EWOULDBLOCK;
}

void SingleInstance::writeRecord(const std::optional<QString>& socketPath)
{
    if (m_fd < 0)
        return;
    QByteArray text = "pid " + QByteArray::number(qint64(::getpid())) + '\n';
    if (socketPath)
        text += socketPath->isEmpty() ? QByteArray("socket\n") : "socket " + QFile::encodeName(*socketPath) + '\n';
    // Written in place: the lock belongs to this file, a new one would not hold it.
    if (::pwrite(m_fd, text.constData(), size_t(text.size()), 0) != text.size() ||
        ::ftruncate(m_fd, text.size()) != 0)
        std::fprintf(stderr, "parlavox: the lock file %s cannot be written: %s\n", qPrintable(lockFilePath()),
                     std::strerror(errno));
}

void SingleInstance::channelMoved(const QString& path, const QString& why)
{
    writeRecord(path);
    if (path.isEmpty())
        sayUnavailable(why);
    else
        m_unavailableSaid = false;
}

void SingleInstance::sayUnavailable(const QString& why)
{
    if (m_unavailableSaid)
        return;
    m_unavailableSaid = true;
    std::fprintf(stderr, "parlavox: actions from the command line are unavailable: %s\n", qPrintable(why));
    if (!m_log)
        return;
    try {
        m_log->DebugWrite(QStringLiteral("InstanceChannel"),
                          QStringLiteral("Actions from the command line are unavailable: ") + why);
    } catch (const ProgramError&) {
        // A notice only: a log that cannot be written does not end the program here.
    }
}

void SingleInstance::requireAnsweringHolder(MessageBoxes& boxes, bool sessionLockOnly)
{
    const QDeadlineTimer deadline(AnswerTimeoutMs);
    qint64 pid = 0;
    for (;;) {
        const Record record = sessionLockOnly ? Record{} : readRecord();
        pid = record.pid;
        const int remaining = int(std::max<qint64>(deadline.remainingTime(), 1));
        if (record.socketPath) {
            // An empty place: the holder runs without a channel and cannot be asked.
            if (record.socketPath->isEmpty())
                break;
            if (InstanceChannel::answers(*record.socketPath, remaining))
                return;
        } else if (record.pid == 0) {
            // An instance of an earlier version writes nothing and listens in the runtime folder.
            if (InstanceChannel::answers(InstanceChannel::defaultSocketPath(), remaining))
                return;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(kRetryMs);
    }
    const QString text = pid > 0 ? QStringLiteral("Parlavox is already running (PID %1) but does not answer").arg(pid)
                                 : QStringLiteral("Parlavox is already running but does not answer");
    boxes.show(text, MsgBox::Critical);
    throw ProgramEnd(text);
}

} // namespace parlavox
