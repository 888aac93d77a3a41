#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace parlavox {

class PurpleInterface;

// A private world for the libpurple client tests, on loopback only: a session
// bus of its own (dbus-daemon with the config file beside the tests), a prosody
// XMPP server on a free port with the users alice (Finch's account, with bob as
// the buddy "Bobby"), bob and carol, a Finch inside tmux signed in as alice, and
// XMPP peers (python3-slixmpp) that the test drives line by line. A crowd of
// further buddies of alice (friend01 as "Friend01", ...) can be added, all signed
// in by one process. Everything is started and stopped here; the destructor
// stops what is still running.
class PurpleWorld
{
public:
    PurpleWorld();
    ~PurpleWorld();
    PurpleWorld(const PurpleWorld&) = delete;
    PurpleWorld& operator=(const PurpleWorld&) = delete;

    // The programs the world needs that are not installed; empty when all are.
    static QStringList missingPrograms();

    // The number of crowd members the server gets; set before startServer().
    void setCrowdSize(int count) { m_crowdSize = count; }
    int crowdSize() const { return m_crowdSize; }
    // The address and roster name of crowd member `number` (1-based).
    static QString crowdAddress(int number);
    static QString crowdName(int number);

    // Each returns false with error() set when it fails.
    bool startBus();
    bool startServer();
    bool startFinch();
    bool stopFinch();

    // Starts an XMPP peer signed in as user@localhost/bot; its index for command().
    int startPeer(const QString& user);
    // Signs in every crowd member (see tests/messenger/purple/xmpp-crowd.py for
    // their first presences and commands); its index for command(), -1 on failure.
    int startCrowd();
    // Sends one command line to a peer and waits until it was sent.
    bool command(int peer, const QString& line);
    // Makes a new saved status of that primitive Finch's current one (the user's own status).
    bool setOwnStatus(int primitive);

    QDBusConnection bus() const { return m_bus; }
    // The private bus's address, for programs that should use it as their session bus.
    QString busAddress() const { return m_busAddress; }
    // A proxy on the test's own connection, for checks and for driving Finch.
    PurpleInterface& purple() { return *m_purple; }
    qint64 finchPid() const { return m_finchPid; }
    QString error() const { return m_error; }

private:
    struct Peer
    {
        std::unique_ptr<QProcess> process;
        int sent = 0;
    };

    bool fail(const QString& why);
    bool writeFile(const QString& path, const QByteArray& content);
    bool runTool(const QString& program, const QStringList& arguments);
    QString tmux(const QStringList& arguments);
    bool finchOnBus();
    int startPeerProcess(const QStringList& arguments, const QString& what);

    QTemporaryDir m_dir;
    QString m_error;
    QProcess m_busDaemon;
    QProcess m_server;
    QString m_busAddress;
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    std::unique_ptr<PurpleInterface> m_purple;
    quint16 m_port = 0;
    int m_crowdSize = 0;
    qint64 m_finchPid = 0;
    std::vector<Peer> m_peers;
};

} // namespace parlavox
