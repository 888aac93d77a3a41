#include "MisbehavingServer.h"

#include <QTcpSocket>

MisbehavingServer::MisbehavingServer(Behaviour behaviour) : m_behaviour(behaviour)
{
    connect(&m_server, &QTcpServer::newConnection, this, &MisbehavingServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

void MisbehavingServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        if (m_behaviour == Behaviour::CloseAtOnce) {
            socket->close();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            m_received += socket->readAll();
            if (!m_received.endsWith("\r\n\r\n"))
                return;
            switch (m_behaviour) {
            case Behaviour::Silent:
            case Behaviour::CloseAtOnce:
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
            }
            socket->disconnectFromHost();
        });
    }
}
