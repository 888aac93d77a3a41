#pragma once

#include <QByteArray>
#include <QTcpServer>

// A server on loopback that answers the version request badly, and keeps what
// it was sent.
class MisbehavingServer : public QObject
{
    Q_OBJECT
public:
    enum class Behaviour
    {
        Silent,      // accepts and never answers
        NoEmptyLine, // answers without the empty line after the headers, then closes
        Huge,        // answers with a 10 MiB body
        CloseAtOnce, // closes the connection as soon as it is accepted
        NotFound,    // answers 404 with a page
        EmptyBody,   // answers 200 with nothing after the headers
    };
    Q_ENUM(Behaviour)

    explicit MisbehavingServer(Behaviour behaviour);
    quint16 port() const { return m_server.serverPort(); }
    const QByteArray& received() const { return m_received; }
    int connections() const { return m_connections; }

private:
    void accept();

    Behaviour m_behaviour;
    QTcpServer m_server;
    QByteArray m_received;
    int m_connections = 0;
};
