/*
 * Plays a web server on loopback for the update tests. Each accepted socket gets a number, and its
 * bytes are gathered until an empty line ends the request; then the answer for the chosen
 * behaviour goes out, or waits in a list while scripted answers are held. The bytes of all
 * connections land in one buffer, so a test that follows redirects finds the requests there one
 * after the other. Everything runs on signals, so the test's event loop has to turn.
 */
#include "MisbehavingServer.h"

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

MisbehavingServer::MisbehavingServer(Behaviour behaviour)
    : m_behaviour(behaviour), m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &MisbehavingServer::accept);
    // Port 0 lets the system pick a free port; port() gives it to the tests, and stays 0 when
    // listening failed.
    m_server->listen(QHostAddress::LocalHost, 0);
}

MisbehavingServer::MisbehavingServer(QList<QByteArray> answers, bool tls)
    : m_behaviour(Behaviour::Scripted), m_answers(std::move(answers))
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QFile certificate(QStringLiteral(PARLAVOX_TEST_TLS_DIR "/loopback.crt"));
        QFile key(QStringLiteral(PARLAVOX_TEST_TLS_DIR "/loopback.key"));
        if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            configuration.setLocalCertificate(QSslCertificate(&certificate));
            configuration.setPrivateKey(QSslKey(&key, QSsl::Ec));
        }
        // The server asks the client for no certificate; whether the client accepts this one is
        // decided on its side.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // A QSslServer queues a socket only after its handshake, which this signal waits for;
    // newConnection would come while nextPendingConnection() still returns null.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &MisbehavingServer::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

QByteArray MisbehavingServer::answer(int connection) const
{
    if (m_answers.isEmpty())
        return {};
    // With two answers, connections 0 and 1 get their own and connection 5 gets index 1 again. The
    // copy keeps the stored %1 intact.
    QByteArray text = m_answers.at(std::min<qsizetype>(connection, m_answers.size() - 1));
    return text.replace("%1", QByteArray::number(port()));
}

void MisbehavingServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const int connection = m_connections;
        ++m_connections;
        socket->setParent(this);
        if (m_behaviour == Behaviour::CloseAtOnce) {
            socket->close();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, connection] {
            m_received += socket->readAll();
            // A request may arrive in pieces; only the empty line at its end triggers the answer.
            if (!m_received.endsWith("\r\n\r\n"))
                return;
            if (m_held && m_behaviour == Behaviour::Scripted) {
                m_waiting.append({socket, connection});
                return;
            }
            respond(socket, connection);
        });
    }
}

void MisbehavingServer::release()
{
    m_held = false;
    // The list is emptied before anything is written, and a socket deleted meanwhile is a null
    // QPointer and is passed over.
    for (const auto& [socket, connection] : std::exchange(m_waiting, {})) {
        if (socket)
            respond(socket, connection);
    }
}

void MisbehavingServer::respond(QTcpSocket* socket, int connection)
{
    switch (m_behaviour) {
    case Behaviour::Silent:
    case Behaviour::CloseAtOnce:
        return;
    case Behaviour::Unfinished:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n");
        return;
    case Behaviour::NoEmptyLine:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n3.2.0");
        break;
    case Behaviour::Huge:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        socket->write(QByteArray(10 * 1024 * 1024, '9'));
        break;
    case Behaviour::NotFound:
        socket->write("HTTP/1.0 404 File not found\r\nContent-Type: text/html\r\n\r\n<html>4.0.0</html>");
        break;
    case Behaviour::EmptyBody:
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        break;
    case Behaviour::Scripted:
        socket->write(answer(connection));
        break;
    }
    // Closes only after the written bytes are out, so the 10 MiB body is not cut off here.
    socket->disconnectFromHost();
}
