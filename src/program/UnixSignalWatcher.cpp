/*
 * Carries SIGTERM and SIGINT from signal context into the Qt event loop. The handler writes the
 * signal number as one byte into a socket pair; a notifier on the other end wakes readSignal,
 * which emits it. The write end is global, so a second watcher would take the signals over from
 * the first.
 */
#include "program/UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parlavox {

namespace {

// The write end of the pipe is the one value a signal handler may touch.
volatile sig_atomic_t g_signalFd = -1;

void onSignal(int number)
{
    const int fd = g_signalFd;
    if (fd >= 0) {
        const char byte = static_cast<char>(number);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;
    ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    // Set before the handlers are installed, so the first signal already finds its descriptor.
    g_signalFd = m_fds[0];
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignal);
    struct sigaction action
    {
    };
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // Cleared before the close, so that no handler writes to a closed descriptor.
    g_signalFd = -1;
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void UnixSignalWatcher::readSignal()
{
    char byte = 0;
    // Several bytes may wait behind one activation; the non-blocking read ends the loop once they
    // are drained.
    while (::read(m_fds[1], &byte, 1) == 1)
        emit terminationRequested(static_cast<unsigned char>(byte));
}

} // namespace parlavox
