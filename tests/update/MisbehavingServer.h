#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <memory>
#include <utility>

class QTcpSocket;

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
        Scripted,    // answers the given answers in turn, one per connection (the last one again after them)
        Unfinished,  // starts its answer (status line and a header) and never finishes it
    };
    Q_ENUM(Behaviour)

    explicit MisbehavingServer(Behaviour behaviour);
    // Scripted answers; with tls, over TLS with the certificate in tests/update/tls.
    explicit MisbehavingServer(QList<QByteArray> answers, bool tls = false);
    quint16 port() const { return m_server->serverPort(); }
    // %1 in an answer is replaced by this server's port.
    QByteArray answer(int connection) const;
    const QByteArray& received() const { return m_received; }
    int connections() const { return m_connections; }
    // Scripted answers wait until release(); those of requests already in go out then.
    void holdAnswers() { m_held = true; }
    void release();

private:
    void accept();
    void respond(QTcpSocket* socket, int connection);

    Behaviour m_behaviour;
    QList<QByteArray> m_answers;
    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_received;
    int m_connections = 0;
    bool m_held = false;
    QList<std::pair<QPointer<QTcpSocket>, int>> m_waiting; // held requests: socket and connection number
};
