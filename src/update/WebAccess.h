#pragma once

#include "update/UpdateControls.h"
#include "update/VersionFileAddress.h"

#include <QByteArray>
#include <QObject>
#include <QSslSocket>

namespace parlavox {

class DebugLog;

// The request for the version file on a TCP socket: connect, send the request,
// gather the answer, and put its body (or the failure text 73) into
// txtWebVersion, then emit answered(). A chunked body is joined up; redirects
// are followed, to https addresses with the system's certificate checks.
class WebAccess : public QObject
{
    Q_OBJECT
public:
    // The largest answer taken; a longer one is a failure.
    static constexpr qsizetype MaxResponseBytes = 64 * 1024;
    // The most redirects followed for one check.
    static constexpr int MaxRedirects = 5;

    WebAccess(UpdateControls controls, UpdateServices services, const DebugLog& log, QObject* parent = nullptr);

    // Starts the request and returns at once; the outcome arrives through the socket events.
    void WebGetVersionInfo();
    // Writes the name of the socket's current state into txtWinSockStatus.
    void ShowState();
    // Drops the connection at once.
    void close();

    // The request ended in a failure (text 73 shown) rather than with a body.
    bool failed() const { return m_failed; }
    // The request has ended: a body or a failure is in txtWebVersion.
    bool done() const { return m_bodyTaken || m_failed; }
    int stateNumber() const;

signals:
    // The request has ended (done() is true); emitted from inside a socket event,
    // or from WebGetVersionInfo itself for an address that cannot be used.
    void answered();

private:
    void wscHttp_Connect();
    void wscHttp_DataArrival();
    void wscHttp_Close();
    void wscHttp_Error(QAbstractSocket::SocketError error);
    void wscHttp_Encrypted();

    // Connects to the address; the request goes out once connected (and encrypted).
    void request(const VersionFileAddress& address);
    // Takes a complete answer: its body, the next address, or a failure.
    void takeAnswer();

    // Takes the waiting data; false once the answer has grown past the limit.
    bool takeWaitingData();
    void fail(const QString& reason);
    void guarded(const std::function<void()>& body);

    UpdateControls m_controls;
    UpdateServices m_services;
    const DebugLog& m_log;
    QSslSocket wscHttp;

    // Request state shared by the socket events.
    VersionFileAddress m_address;
    int m_redirects = 0;
    quint64 m_generation = 0; // tells a redirect queued for an earlier check
    QByteArray m_request;
    QByteArray m_response;
    bool m_bodyTaken = false;
    bool m_failed = false;
    bool m_socketError = false;
};

} // namespace parlavox
