#pragma once

#include "update/UpdateControls.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

namespace parlavox {

class DebugLog;

// The request for the version file on a TCP socket: connect, send the request,
// gather the answer, and put its body (or the failure text 73) into
// txtWebVersion, which ends the wait of the version check.
class WebAccess : public QObject
{
    Q_OBJECT
public:
    // The largest answer taken; a longer one is a failure.
    static constexpr qsizetype MaxResponseBytes = 64 * 1024;

    WebAccess(UpdateControls controls, UpdateServices services, const DebugLog& log, QObject* parent = nullptr);

    // Starts the request and returns at once; the outcome arrives through the socket events.
    void WebGetVersionInfo();
    // Writes the name of the socket's current state into txtWinSockStatus.
    void ShowState();
    // Drops the connection at once.
    void close();

    // The request ended in a failure (text 73 shown) rather than with a body.
    bool failed() const { return m_failed; }
    int stateNumber() const;

private:
    void wscHttp_Connect();
    void wscHttp_DataArrival();
    void wscHttp_Close();
    void wscHttp_Error(QAbstractSocket::SocketError error);

    // Takes the waiting data; false once the answer has grown past the limit.
    bool takeWaitingData();
    void fail(const QString& reason);
    void guarded(const std::function<void()>& body);

    UpdateControls m_controls;
    UpdateServices m_services;
    const DebugLog& m_log;
    QTcpSocket wscHttp;

    // Request state shared by the socket events.
    QByteArray m_request;
    QByteArray m_response;
    bool m_bodyTaken = false;
    bool m_failed = false;
    bool m_socketError = false;
};

} // namespace parlavox
