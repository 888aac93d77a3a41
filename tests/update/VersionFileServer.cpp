/*
 * Runs an HTTP server as a child process and puts in place the file it serves. start() comes
 * first: it creates the download folder that setVersionFile() writes into and picks the port that
 * address() puts in its URL. It then polls answers() until a TCP connection succeeds, the process
 * exits or the time runs out.
 */
#include "VersionFileServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

VersionFileServer::VersionFileServer() = default;

VersionFileServer::~VersionFileServer()
{
    // The child is ended before the members go: a QProcess destroyed while running would warn, and
    // the folder it serves is removed after it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool VersionFileServer::start()
{
    if (!m_root.isValid() || !QDir(m_root.path()).mkpath(QStringLiteral("download")))
        return false;
    {
        // A port the system just handed out is free for the server to take.
        QTcpServer probe;
        // Port 0 lets the system choose. The inner block closes the probe, which releases the port
        // before the child binds it.
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_port),
                     QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                     m_root.path()});
    if (!m_process.waitForStarted(10000))
        return false;
    // A started process is not yet a listening one, so success waits for a connection.
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        if (answers())
            return true;
        m_process.waitForReadyRead(50); // polls; the server prints nothing on stdout
    }
    return false;
}

bool VersionFileServer::answers() const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    return socket.waitForConnected(200);
}

bool VersionFileServer::setVersionFile(const QByteArray& body)
{
    QFile file(m_root.filePath(QStringLiteral("download/version.txt")));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(body) == body.size();
}

QString VersionFileServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1/download/version.txt").arg(m_port);
}
