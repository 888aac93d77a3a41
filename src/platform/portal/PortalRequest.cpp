/*
 * Follows one portal call from sending to a single outcome. The constructor subscribes to the
 * expected path, send puts the call on the bus, and then an error reply, a Response or abandon
 * sets m_done and ends the subscription; whatever arrives later is dropped. m_path holds the path
 * now subscribed to and is empty when there is none.
 */
#include "platform/portal/PortalRequest.h"

#include "platform/portal/PortalShortcuts.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace parlavox::portal {

PortalRequest::PortalRequest(const QDBusConnection& bus, const QString& expectedPath, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    listen(expectedPath);
}

PortalRequest::~PortalRequest()
{
    stopListening();
}

void PortalRequest::send(const QDBusMessage& call)
{
    // Owned by this request, so deleting the request drops the pending reply with it.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // The Response can be handled before the call's own reply; m_path is then empty, and going
        // on would subscribe anew for a finished request.
        if (m_done)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            m_done = true;
            stopListening();
            emit failed(reply.error());
            return;
        }
        const QString handle = reply.value().path();
        if (handle != m_path) {
            // An older portal that made its own path: listen there instead.
            stopListening();
            listen(handle);
        }
    });
}

void PortalRequest::abandon()
{
    if (m_done)
        return;
    m_done = true;
    // Goes out before stopListening, which clears the path it needs.
    if (!m_path.isEmpty())
        m_bus.send(QDBusMessage::createMethodCall(desktopService, m_path, requestInterface, QStringLiteral("Close")));
    stopListening();
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    if (m_done)
        return;
    m_done = true;
    stopListening();
    emit answered(response, results);
}

void PortalRequest::listen(const QString& path)
{
    m_path = path;
    // QtDBus subscribes by slot signature only.
    m_bus.connect(desktopService, m_path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::stopListening()
{
    if (m_path.isEmpty())
        return;
    m_bus.disconnect(desktopService, m_path, requestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_path.clear();
}

} // namespace parlavox::portal
