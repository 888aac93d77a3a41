#pragma once

#include <QProcess>
#include <QTemporaryDir>

// Python's http.server on a free loopback port, serving download/version.txt
// from a folder of its own.
class VersionFileServer
{
public:
    VersionFileServer();
    ~VersionFileServer();

    // Starts the server and waits until it answers; false when it does not.
    bool start();
    // Writes the version file's body.
    bool setVersionFile(const QByteArray& body);
    quint16 port() const { return m_port; }
    QString address() const;

private:
    bool answers() const;

    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
};
