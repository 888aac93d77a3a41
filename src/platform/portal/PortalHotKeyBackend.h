#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/portal/PortalShortcuts.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QDBusError;
class QDBusMessage;

namespace parlavox {

namespace portal {
class PortalRequest;
}

struct PortalKeyOptions
{
    // Registered with the portal where it keeps host programs' ids; empty registers none.
    QString desktopId = QStringLiteral("parlavox");
    // After the portal or the session went away, or an attempt failed: the first wait before
    // trying again, doubled at each failure up to the longest.
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{60000};
};

// Global keys through the desktop's GlobalShortcuts portal (Wayland desktops). All enabled keys
// live in one portal session, bound together with their descriptions and preferred triggers; the
// desktop may give them other triggers. The portal cannot unbind a key, so when the set of enabled
// keys has changed at applyChanges the session is closed and the set bound in a new one; until
// then a newly enabled key waits and a disabled one is silent. A press comes as the portal's
// Activated for this session (the portal may send other programs' too).
//
// When the portal goes away (its name loses its owner) or closes the session, the keys are bound
// again in a new session, tried after firstRetry and then less often; a portal that comes back
// is tried at once. No portal, no GlobalShortcuts, or a refusal: every waiting key is refused
// and unavailable is said once; failures while getting back keys that were bound are quiet.
class PortalHotKeyBackend : public HotKeyBackend
{
    Q_OBJECT
public:
    explicit PortalHotKeyBackend(const QDBusConnection& bus, PortalKeyOptions options = {}, QObject* parent = nullptr);
    ~PortalHotKeyBackend() override;

    HotKeyGrab grab(HotKeyControl* control) override;
    void release(HotKeyControl* control) override;
    void applyChanges() override;

    // The session the keys are bound in; empty while there is none.
    QString sessionHandle() const { return m_phase == Phase::Bound ? m_session : QString(); }

private slots:
    // QtDBus delivers signals to slots named by signature: Activated(o session, s id, t, a{sv}),
    // ShortcutsChanged(o session, a(sa{sv})), and the session's Closed.
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class Phase
    {
        Idle,        // nothing to bind
        Registering, // telling the portal our desktop id
        Creating,    // CreateSession asked
        Binding,     // BindShortcuts asked
        Bound,       // the keys work
        Waiting,     // to try again (retry timer)
        Refused,     // the user said no; asked again only for another set of keys
    };

    portal::ShortcutList wantedShortcuts() const;
    void start();
    void registerDesktopId();
    void createSession();
    void bindShortcuts();
    void onSessionCreated(uint response, const QVariantMap& results);
    void onShortcutsBound(uint response, const QVariantMap& results);
    void onCallFailed(const QDBusError& error);
    void onResponseFailed(uint response, const QString& call);
    void fail(const QString& reason, bool retry);
    void lose();
    void onPortalOwnerChanged(const QString& oldOwner, const QString& newOwner);
    void scheduleRetry(std::chrono::milliseconds delay);
    using AnswerHandler = void (PortalHotKeyBackend::*)(uint response, const QVariantMap& results);
    portal::PortalRequest* newRequest(const QString& token, AnswerHandler onAnswer);
    void endAttempt();
    void closeSession();
    void takeTriggers(const portal::ShortcutList& shortcuts);
    bool suspendAll();
    QString token(const char* what) const;

    QDBusConnection m_bus;
    PortalKeyOptions m_options;
    QList<HotKeyControl*> m_wanted;
    // What the last applyChanges asked for, sorted by id: its ids tell a changed set.
    portal::ShortcutList m_applied;
    // The live session's keys, id to the desktop's trigger description.
    QHash<QString, QString> m_boundTriggers;
    QString m_session;
    Phase m_phase = Phase::Idle;
    int m_attempt = 0;
    QPointer<portal::PortalRequest> m_request;
    QTimer m_retryTimer;
    std::chrono::milliseconds m_nextRetry;
    bool m_registered = false;
    bool m_quiet = false;
    bool m_announced = false;
    QString m_lastFailure;
    QDBusServiceWatcher m_portalWatcher;
};

} // namespace parlavox
