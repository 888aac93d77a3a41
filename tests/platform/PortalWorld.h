#pragma once

#include "platform/portal/PortalShortcuts.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace parlavox {

// A private desktop portal for tests: a session bus of its own that starts nothing on demand
// (portal/session-bus.conf), the real frontend /usr/libexec/xdg-desktop-portal, and the test's
// GlobalShortcuts backend (portal/shortcuts_backend.py), declared to the frontend by
// portal/portals/test.portal. Each part can be started and stopped alone; the destructor stops
// what still runs, program side first.
class PortalWorld
{
public:
    PortalWorld();
    ~PortalWorld();
    PortalWorld(const PortalWorld&) = delete;
    PortalWorld& operator=(const PortalWorld&) = delete;

    // What the world needs that is not installed; empty when all is.
    static QStringList missingPrograms();

    // Each returns false with error() set when it fails.
    bool startBus();
    bool startBackend();
    bool stopBackend();
    // With declareBackend false the frontend finds no .portal file: no GlobalShortcuts.
    bool startFrontend(bool declareBackend = true);
    // SIGKILL, as a crash; waits until its name has no owner.
    bool killFrontend();

    // A connection of its own to the bus, as one program has; closed with the world.
    QDBusConnection newClient();
    QString busAddress() const { return m_busAddress; }
    QString error() const { return m_error; }
    // The frontend's output so far, for failure messages.
    QString frontendLog() const;

    // The backend's control interface.
    QStringList sessions();
    portal::ShortcutList shortcuts(const QString& session);
    uint calls(const QString& member);
    QStringList appIds();
    bool closeSession(const QString& session);
    bool answerNext(const QString& member, uint response);
    bool activate(const QString& session, const QString& id);
    // Activate without waiting; its reply holds the backend's CLOCK_MONOTONIC stamp (ns) taken
    // just before the signal went out.
    QDBusPendingCall activateAsync(const QString& session, const QString& id);

private:
    bool fail(const QString& why);
    bool waitForOwner(const QString& name, bool owned);
    QDBusMessage control(const QString& member, const QList<QVariant>& arguments = {});
    static void stop(QProcess& process);

    QTemporaryDir m_dir;
    QString m_error;
    QProcess m_busDaemon;
    QProcess m_backend;
    QProcess m_frontend;
    QString m_busAddress;
    QString m_connectionName;
    QStringList m_clientNames;
    QDBusConnection m_bus{QString()};
};

} // namespace parlavox
