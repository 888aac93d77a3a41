#pragma once

// A process stopped with SIGSTOP for a while, as a test needs a service that no longer
// answers, and a way to find the process that listens on a Unix socket.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace parlavox::test {

// The process that listens on a Unix socket: its inode in /proc/net/unix, then the
// process holding that inode open. 0 when none is found.
inline pid_t listenerOf(const QString& socketPath)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return 0;
    QString inode;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 8 && QString::fromLocal8Bit(fields[7]) == socketPath)
            inode = QString::fromLatin1(fields[6]);
    }
    if (inode.isEmpty())
        return 0;
    const QByteArray wanted = QStringLiteral("socket:[%1]").arg(inode).toLatin1();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const ssize_t length = ::readlink(fds.filePath(fd).toLocal8Bit().constData(), target, sizeof target - 1);
            if (length > 0 && QByteArray(target, length) == wanted)
                return pid_t(pid.toInt());
        }
    }
    return 0;
}

// A signal to a process, and SIGCONT after a while whatever happens meanwhile, so that a
// test that hangs on a stopped process still ends.
class StoppedProcess
{
public:
    explicit StoppedProcess(pid_t pid) : m_pid(pid)
    {
        ::kill(m_pid, SIGSTOP);
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            m_resume.wait_for(lock, std::chrono::seconds(20), [this] { return m_done; });
            ::kill(m_pid, SIGCONT);
        });
    }
    ~StoppedProcess()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_resume.notify_all();
        m_watchdog.join();
    }

private:
    pid_t m_pid;
    std::mutex m_mutex;
    std::condition_variable m_resume;
    bool m_done = false;
    std::thread m_watchdog;
};

} // namespace parlavox::test
