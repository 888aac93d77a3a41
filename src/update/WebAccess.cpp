/*
 * Fetches the version file over a QSslSocket, driven by the socket's signals. WebGetVersionInfo
 * resets the state of the check and request() opens the connection; the request bytes go out from
 * wscHttp_Connect for plain http or from wscHttp_Encrypted for https. Data gathers in m_response
 * until the server closes, and takeAnswer then judges it: a body, a failure, or a redirect that
 * runs request() again. m_bodyTaken and m_failed mark the outcome, and the socket events test them
 * so that late data or errors do not replace it.
 */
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

// The log is held by reference and must outlive this object. The slots are wired once here and
// serve the connections of later checks and redirects too.
WebAccess::WebAccess(UpdateControls controls, UpdateServices services, const DebugLog& log, QObject* parent)
    : QObject(parent), m_controls(controls), m_services(std::move(services)), m_log(log), wscHttp(this)
{
    connect(&wscHttp, &QSslSocket::connected, this, &WebAccess::wscHttp_Connect);
    connect(&wscHttp, &QSslSocket::encrypted, this, &WebAccess::wscHttp_Encrypted);
    connect(&wscHttp, &QSslSocket::readyRead, this, &WebAccess::wscHttp_DataArrival);
    connect(&wscHttp, &QSslSocket::disconnected, this, &WebAccess::wscHttp_Close);
    connect(&wscHttp, &QSslSocket::errorOccurred, this, &WebAccess::wscHttp_Error);
}

void WebAccess::WebGetVersionInfo()
{
    guarded([&] {
        m_services.setBusy(true);
        // The new number makes a redirect still queued from an earlier check drop itself. The
        // redirect count starts afresh here and not in request(), which also runs for the
        // redirects within one check.
        ++m_generation;
        m_redirects = 0;
        m_bodyTaken = false;
        m_failed = false;

        const QString text = m_controls.txtVersionFileAddress->text().trimmed();
        const auto address = parseVersionFileAddress(text);
        if (!address) {
            wscHttp.abort();
            // Only plain http addresses can be set; https is reached by redirects.
            fail(QStringLiteral("The version file address is not a usable http address: ") + text);
        } else {
            request(*address);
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
    ++m_generation;
    wscHttp.abort();
}

void WebAccess::request(const VersionFileAddress& address)
{
    m_address = address;
    // A redirect's answer must not end up in front of the answer from the next address.
    m_response.clear();
    m_socketError = false;
    m_request = versionFileRequest(address);
    wscHttp.abort();
    if (address.tls) {
        // The system's certificate authorities and a check of the host name;
        // a certificate error ends the handshake as a socket error.
        wscHttp.setPeerVerifyMode(QSslSocket::VerifyPeer);
        wscHttp.connectToHostEncrypted(address.host, address.port);
    } else {
        wscHttp.connectToHost(address.host, address.port);
    }
}

void WebAccess::wscHttp_Connect()
{
    guarded([&] {
        // With TLS this signal comes before the handshake, so the request has to wait for
        // wscHttp_Encrypted.
        if (!m_address.tls)
            wscHttp.write(m_request);
        ShowState();
    });
}

void WebAccess::wscHttp_Encrypted()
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
    // Once the outcome is set, waiting bytes are read and thrown away, so m_response stays as it
    // was.
    if (m_bodyTaken || m_failed) {
        wscHttp.readAll();
        return false;
    }
    const QByteArray data = wscHttp.readAll();
    // The sum is checked before appending, and headers count too: with 65,000 bytes held, 536 more
    // just reach the limit of 65,536 and are kept, while 537 end the check. fail() comes before
    // abort() so that a close event raised by abort() finds m_failed set and does not call
    // takeAnswer.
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
        // Bytes may still wait unread when the socket closes. Taking them can itself fail on the
        // size limit, so the flags are tested afterwards.
        if (wscHttp.bytesAvailable() > 0)
            takeWaitingData();
        if (!m_bodyTaken && !m_failed)
            takeAnswer();
        ShowState();
    });
}

void WebAccess::takeAnswer()
{
    const HttpAnswer answer = splitHttpAnswer(m_response);
    // The server has closed: nothing more can arrive, so an answer that
    // cannot be used ends the wait now as a failure.
    if (!answer.complete) {
        fail(QStringLiteral("The answer has no empty line"));
        return;
    }
    if (isRedirect(answer.status)) {
        const auto next = redirectTarget(m_address, answer.location);
        if (!next) {
            fail(QStringLiteral("The server answered with status %1 and no usable address to go to: %2")
                     .arg(answer.status)
                     .arg(QString::fromLatin1(answer.location.left(200))));
        } else if (m_redirects >= MaxRedirects) {
            fail(QStringLiteral("More than %1 redirects").arg(MaxRedirects));
        } else {
            // The fifth redirect brings the count to 5; a sixth finds it there and fails above.
            ++m_redirects;
            m_log.DebugWrite(kProcedure, QStringLiteral("Redirected (%1) to %2")
                                             .arg(answer.status)
                                             .arg(QString::fromLatin1(answer.location.left(200))));
            // Not from inside the socket's own close event; a later check or close() cancels it.
            const quint64 generation = m_generation;
            QMetaObject::invokeMethod(
                this,
                [this, generation, address = *next] {
                    // A redirect queued under number 4 does nothing if a new check or close() has
                    // since raised m_generation to 5.
                    if (generation == m_generation && !m_failed && !m_bodyTaken)
                        guarded([&] { request(address); });
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (answer.status != 200) {
        fail(QStringLiteral("The server answered with status %1").arg(answer.status));
        return;
    }
    QByteArray body = answer.body;
    if (answer.transferCoding == "chunked") {
        const auto joined = decodeChunked(answer.body);
        if (!joined) {
            fail(QStringLiteral("The chunked answer is broken"));
            return;
        }
        body = *joined;
    } else if (!answer.transferCoding.isEmpty()) {
        fail(QStringLiteral("The answer's transfer coding is not understood: ") +
             QString::fromLatin1(answer.transferCoding.left(100)));
        return;
    }
    if (body.isEmpty()) {
        fail(QStringLiteral("The version file is empty"));
        return;
    }
    m_response = body;
    // Text and flag are set before answered() goes out, so a slot that runs at once sees done()
    // true and the new text.
    m_controls.txtWebVersion->setText(decodeUserText(body));
    m_bodyTaken = true;
    emit answered();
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
        // stateNumber() passes this flag on, so it is set before ShowState(). It stays set until
        // the next request() clears it.
        m_socketError = true;
        ShowState();
        fail(QStringLiteral("Socket error ") + QString::number(static_cast<int>(error)) + QStringLiteral(": ") +
             wscHttp.errorString());
    });
}

// Ends the check without touching the socket. m_failed is set before answered() is emitted, so a
// receiver finds done() and failed() already true.
void WebAccess::fail(const QString& reason)
{
    m_log.DebugWrite(kProcedure, reason);
    m_failed = true;
    m_controls.txtWebVersion->setText(m_services.loadText(73));
    emit answered();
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
