/*
 * Runs dbus-daemon as a child process and hands out the address it prints, so address() is of use
 * only after start() has returned true. The destructor stops the daemon.
 */
#include "PrivateSessionBus.h"

#include <QDeadlineTimer>

namespace parlavox::test {

PrivateSessionBus::~PrivateSessionBus()
{
    stop();
}

bool PrivateSessionBus::start()
{
    // With --nofork the daemon stays our direct child, so stop() can reach it; --print-address=1
    // sends the address to standard output, where it is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted()) {
        m_error = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString());
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon gave no address: %1").arg(QString::fromUtf8(m_daemon.readAllStandardError()));
    return !m_address.isEmpty();
}

void PrivateSessionBus::stop()
{
    // Lets the destructor follow an explicit stop().
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    // Collects the process after a kill; if it has already ended, this returns at once.
    m_daemon.waitForFinished(1000);
}

} // namespace parlavox::test
