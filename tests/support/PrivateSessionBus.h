#pragma once

#include <QProcess>
#include <QString>

namespace parlavox::test {

// A session bus of the test's own (dbus-daemon --session), so nothing reaches the user's.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon; false (with errorText()) when it does not come up.
    bool start();
    void stop();
    // The address for DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }
    QString errorText() const { return m_error; }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

} // namespace parlavox::test
