#include "update/WebAccess.h"

#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "logging/DebugLog.h"
#include "update/HttpAnswer.h"
#include "update/SocketStateNames.h"
#include "update/VersionFileAddress.h"

#include <QLineEdit>

namespace parlavox {

namespace {
const QString kModule = QStringLiteral("WebAccess");
const QString kProcedure = QStringLiteral("WebGetVersionInfo");
} // namespace

WebAccess::WebAccess(UpdateControls controls, UpdateServices services, const DebugLog& log, QObject* parent)
    : QObject(parent), m_controls(controls), m_services(std::move(services)), m_log(log), wscHttp(this)
{
    connect(&wscHttp, &QTcpSocket::connected, this, &WebAccess::wscHttp_Connect);
    connect(&wscHttp, &QTcpSocket::readyRead, this, &WebAccess::wscHttp_DataArrival);
    connect(&wscHttp, &QTcpSocket::disconnected, this, &WebAccess::wscHttp_Close);
    connect(&wscHttp, &QTcpSocket::errorOccurred, this, &WebAccess::wscHttp_Error);
}

void WebAccess::WebGetVersionInfo()
{
    guarded([&] {
        m_services.setBusy(true);
        m_response.clear();
        m_request.clear();
        m_bodyTaken = false;
        m_failed = false;
        m_socketError = false;
        wscHttp.abort();

        const QString text = m_controls.txtVersionFileAddress->text().trimmed();
        const auto address = parseVersionFileAddress(text);
        if (!address) {
            // Only plain http addresses can be fetched over this socket.
            fail(QStringLiteral("The version file address is not a usable http address: ") + text);
        } else {
            m_request = versionFileRequest(*address);
            wscHttp.connectToHost(address->host, address->port);
        }
        ShowState();
        m_services.setBusy(false);
    });
}

int WebAccess::stateNumber() const
{
    return socketStateNumber(wscHttp.state(), m_socketError);
}

void WebAccess::ShowState()
{
    m_controls.txtWinSockStatus->setText(socketStateName(stateNumber()));
}

void WebAccess::close()
{
    wscHttp.abort();
}

void WebAccess::wscHttp_Connect()
{
    guarded([&] {
        wscHttp.write(m_request);
        ShowState();
    });
}

void WebAccess::wscHttp_DataArrival()
{
    try {
        takeWaitingData();
        ShowState();
    } catch (...) {
        // A failure while reading is skipped; the wait ends by time-out or with the close.
    }
}

bool WebAccess::takeWaitingData()
{
    if (m_bodyTaken || m_failed) {
        wscHttp.readAll();
        return false;
    }
    const QByteArray data = wscHttp.readAll();
    if (m_response.size() + data.size() > MaxResponseBytes) {
        fail(QStringLiteral("The answer is larger than %1 bytes").arg(MaxResponseBytes));
        wscHttp.abort();
        return false;
    }
    m_response.append(data);
    return true;
}

void WebAccess::wscHttp_Close()
{
    guarded([&] {
        if (wscHttp.bytesAvailable() > 0)
            takeWaitingData();
        if (!m_bodyTaken && !m_failed) {
            const HttpAnswer answer = splitHttpAnswer(m_response);
            // The server has closed: nothing more can arrive, so an answer that
            // cannot be used ends the wait now as a failure.
            if (!answer.complete) {
                fail(QStringLiteral("The answer has no empty line"));
            } else if (answer.status != 200) {
                fail(QStringLiteral("The server answered with status %1").arg(answer.status));
            } else if (answer.body.isEmpty()) {
                fail(QStringLiteral("The version file is empty"));
            } else {
                m_response = answer.body;
                m_controls.txtWebVersion->setText(decodeUserText(answer.body));
                m_bodyTaken = true;
            }
        }
        ShowState();
    });
}

void WebAccess::wscHttp_Error(QAbstractSocket::SocketError error)
{
    // The server ending the connection is the normal end of the answer; the
    // close event follows and takes the body.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    guarded([&] {
        if (m_bodyTaken || m_failed)
            return;
        m_socketError = true;
        ShowState();
        fail(QStringLiteral("Socket error ") + QString::number(static_cast<int>(error)) + QStringLiteral(": ") +
             wscHttp.errorString());
    });
}

void WebAccess::fail(const QString& reason)
{
    m_log.DebugWrite(kProcedure, reason);
    m_failed = true;
    m_controls.txtWebVersion->setText(m_services.loadText(73));
}

void WebAccess::guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ProgramError& error) {
        m_services.reportError(kModule, kProcedure, error);
    }
}

} // namespace parlavox
