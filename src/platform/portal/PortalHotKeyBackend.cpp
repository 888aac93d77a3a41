#include "platform/portal/PortalHotKeyBackend.h"

#include "platform/HotKeyControl.h"
#include "platform/portal/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <algorithm>

namespace parlavox {

using namespace portal;

namespace {

// The portal is not there: no frontend on the bus, or it went away during the call.
bool portalAbsent(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return true;
    default:
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

// The portal is there but has no GlobalShortcuts: no backend of this desktop implements it.
bool noGlobalShortcuts(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
        return true;
    default:
        return false;
    }
}

QString sessionHandleFrom(const QVariant& value)
{
    // Documented as an object path, sent as a string by every portal so far.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

PortalHotKeyBackend::PortalHotKeyBackend(const QDBusConnection& bus, PortalKeyOptions options, QObject* parent)
    : HotKeyBackend(parent), m_bus(bus), m_options(std::move(options)), m_nextRetry(m_options.firstRetry),
      m_portalWatcher(desktopService, bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    registerShortcutTypes();
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PortalHotKeyBackend::start);
    connect(&m_portalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                onPortalOwnerChanged(oldOwner, newOwner);
            });
    // Slots that take the whole message: typed ones fail to connect until QtDBus has met the types.
    m_bus.connect(desktopService, desktopPath, globalShortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    m_bus.connect(desktopService, desktopPath, globalShortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(onShortcutsChanged(QDBusMessage)));
}

PortalHotKeyBackend::~PortalHotKeyBackend()
{
    endAttempt();
    closeSession();
}

HotKeyGrab PortalHotKeyBackend::grab(HotKeyControl* control)
{
    if (!m_wanted.contains(control))
        m_wanted.append(control);
    // A key the live session has already works; another waits for applyChanges.
    const auto bound = m_boundTriggers.constFind(control->shortcutName());
    if (m_phase == Phase::Bound && bound != m_boundTriggers.cend())
        return HotKeyGrab::granted(bound.value());
    if ((m_phase == Phase::Waiting || m_phase == Phase::Refused) && !m_quiet && !m_lastFailure.isEmpty())
        return HotKeyGrab::refused(m_lastFailure);
    return HotKeyGrab::waiting();
}

void PortalHotKeyBackend::release(HotKeyControl* control)
{
    // The desktop keeps the key until the next applyChanges; its presses find no control.
    m_wanted.removeAll(control);
}

void PortalHotKeyBackend::applyChanges()
{
    ShortcutList wanted = wantedShortcuts();
    auto ids = [](const ShortcutList& shortcuts) {
        QStringList list;
        for (const Shortcut& shortcut : shortcuts)
            list << shortcut.id;
        return list;
    };
    const bool sameKeys = ids(wanted) == ids(m_applied);
    // New descriptions alone (another language) are not worth a question from the desktop: they go
    // with the next binding.
    m_applied = std::move(wanted);
    if (sameKeys)
        return;
    m_quiet = false;
    m_lastFailure.clear();
    m_nextRetry = m_options.firstRetry;
    // The old session's keys stop with it; the new one grants them again.
    const bool changed = suspendAll();
    start();
    if (changed)
        emit triggersChanged();
}

ShortcutList PortalHotKeyBackend::wantedShortcuts() const
{
    QMap<QString, Shortcut> byId;
    for (const HotKeyControl* control : m_wanted) {
        const QString id = control->shortcutName();
        if (byId.contains(id))
            continue;
        QVariantMap properties{{QStringLiteral("description"),
                                control->description.isEmpty() ? control->combinationText() : control->description}};
        const QString trigger = control->portalTrigger();
        if (!trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        byId.insert(id, Shortcut{id, properties});
    }
    return byId.values();
}

void PortalHotKeyBackend::start()
{
    endAttempt();
    closeSession();
    if (m_applied.isEmpty()) {
        m_phase = Phase::Idle;
        return;
    }
    if (!m_registered && !m_options.desktopId.isEmpty())
        registerDesktopId();
    else
        createSession();
}

void PortalHotKeyBackend::registerDesktopId()
{
    m_phase = Phase::Registering;
    QDBusMessage call =
        QDBusMessage::createMethodCall(desktopService, desktopPath, registryInterface, QStringLiteral("Register"));
    call << m_options.desktopId << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const int attempt = m_attempt;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, attempt](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (attempt != m_attempt)
            return;
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError() && portalAbsent(reply.error())) {
            onCallFailed(reply.error());
            return;
        }
        // Registered; or a portal without the registry (before 1.19.4), where host programs have
        // the empty id; or one that knows this connection already: go on in each case.
        m_registered = true;
        createSession();
    });
}

void PortalHotKeyBackend::createSession()
{
    m_phase = Phase::Creating;
    const QString handleToken = token("create");
    const QString sessionToken = token("session");
    PortalRequest* request = newRequest(handleToken, &PortalHotKeyBackend::onSessionCreated);
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService, desktopPath, globalShortcutsInterface,
                                                       QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), handleToken},
                        {QStringLiteral("session_handle_token"), sessionToken}};
    // Known before the answer, so that an attempt given up half-way can close what it made.
    m_session = sessionPath(m_bus.baseService(), sessionToken);
    request->send(call);
}

void PortalHotKeyBackend::onSessionCreated(uint response, const QVariantMap& results)
{
    if (response != 0) {
        onResponseFailed(response, QStringLiteral("CreateSession"));
        return;
    }
    const QString handle = sessionHandleFrom(results.value(QStringLiteral("session_handle")));
    if (handle.isEmpty()) {
        fail(QStringLiteral("the desktop portal made a session without a handle"), true);
        return;
    }
    m_session = handle;
    m_bus.connect(desktopService, m_session, sessionInterface, QStringLiteral("Closed"), this,
                  SLOT(onSessionClosed(QDBusMessage)));
    bindShortcuts();
}

void PortalHotKeyBackend::bindShortcuts()
{
    m_phase = Phase::Binding;
    const QString handleToken = token("bind");
    PortalRequest* request = newRequest(handleToken, &PortalHotKeyBackend::onShortcutsBound);
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService, desktopPath, globalShortcutsInterface,
                                                       QStringLiteral("BindShortcuts"));
    // A tray program has no window to put the desktop's dialog over: the empty parent.
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(m_applied) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), handleToken}};
    request->send(call);
}

void PortalHotKeyBackend::onShortcutsBound(uint response, const QVariantMap& results)
{
    if (response != 0) {
        onResponseFailed(response, QStringLiteral("BindShortcuts"));
        return;
    }
    m_boundTriggers.clear();
    takeTriggers(shortcutsFrom(results.value(QStringLiteral("shortcuts"))));
    if (m_boundTriggers.isEmpty()) {
        fail(QStringLiteral("the desktop bound none of the keys"), false);
        return;
    }
    m_phase = Phase::Bound;
    m_nextRetry = m_options.firstRetry;
    const QList<HotKeyControl*> wanted = m_wanted;
    for (HotKeyControl* control : wanted) {
        const auto bound = m_boundTriggers.constFind(control->shortcutName());
        if (bound != m_boundTriggers.cend())
            grant(control, bound.value());
        else
            refuse(control, QStringLiteral("the desktop did not bind this key"));
    }
    emit triggersChanged();
}

void PortalHotKeyBackend::onCallFailed(const QDBusError& error)
{
    if (portalAbsent(error))
        fail(QStringLiteral("no desktop portal answers on the session bus (%1)").arg(error.message()), true);
    else if (noGlobalShortcuts(error))
        fail(QStringLiteral("the desktop portal offers no GlobalShortcuts, so this desktop has no global keys "
                            "for programs (%1)")
                 .arg(error.message()),
             true);
    else
        fail(QStringLiteral("the desktop portal refused the global keys (%1: %2)").arg(error.name(), error.message()),
             true);
}

void PortalHotKeyBackend::onResponseFailed(uint response, const QString& call)
{
    // 1: the user said no, and is not asked again for the same keys; otherwise the desktop's
    // backend failed, which may pass.
    if (response == 1)
        fail(QStringLiteral("the desktop's user declined the global keys (%1 cancelled)").arg(call), false);
    else
        fail(QStringLiteral("the desktop's GlobalShortcuts backend failed (%1 ended with %2)").arg(call).arg(response),
             true);
}

void PortalHotKeyBackend::fail(const QString& reason, bool retry)
{
    endAttempt();
    closeSession();
    m_lastFailure = reason;
    if (retry) {
        m_phase = Phase::Waiting;
        scheduleRetry(m_nextRetry);
        m_nextRetry = std::min(m_nextRetry * 2, m_options.longestRetry);
    } else {
        m_phase = Phase::Refused;
    }
    bool changed = false;
    if (m_quiet) {
        changed = suspendAll();
    } else {
        const QList<HotKeyControl*> wanted = m_wanted;
        for (HotKeyControl* control : wanted) {
            changed = changed || control->isGrabbed();
            refuse(control, reason);
        }
        if (!m_announced) {
            m_announced = true;
            emit unavailable(reason);
        }
    }
    if (changed)
        emit triggersChanged();
}

void PortalHotKeyBackend::lose()
{
    if (m_phase == Phase::Idle || m_phase == Phase::Waiting || m_phase == Phase::Refused)
        return;
    // Getting back keys that were bound is quiet; the keys' state tells.
    m_quiet = m_quiet || m_phase == Phase::Bound;
    endAttempt();
    m_bus.disconnect(desktopService, m_session, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QDBusMessage)));
    m_session.clear();
    m_boundTriggers.clear();
    m_phase = Phase::Waiting;
    scheduleRetry(m_options.firstRetry);
    m_nextRetry = std::min(m_options.firstRetry * 2, m_options.longestRetry);
    if (suspendAll())
        emit triggersChanged();
}

void PortalHotKeyBackend::onPortalOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    // A new portal knows nothing of this connection: no id, no session.
    m_registered = false;
    if (!oldOwner.isEmpty())
        lose();
    if (!newOwner.isEmpty() && m_phase == Phase::Waiting)
        start();
}

void PortalHotKeyBackend::scheduleRetry(std::chrono::milliseconds delay)
{
    m_retryTimer.start(delay);
}

PortalRequest* PortalHotKeyBackend::newRequest(const QString& handleToken, AnswerHandler onAnswer)
{
    auto* request = new PortalRequest(m_bus, requestPath(m_bus.baseService(), handleToken), this);
    m_request = request;
    // An answer to an attempt given up meanwhile is dropped.
    const int attempt = m_attempt;
    connect(request, &PortalRequest::answered, this,
            [this, attempt, request, onAnswer](uint response, const QVariantMap& results) {
                request->deleteLater();
                if (attempt == m_attempt)
                    (this->*onAnswer)(response, results);
            });
    connect(request, &PortalRequest::failed, this, [this, attempt, request](const QDBusError& error) {
        request->deleteLater();
        if (attempt == m_attempt)
            onCallFailed(error);
    });
    return request;
}

void PortalHotKeyBackend::endAttempt()
{
    ++m_attempt;
    m_retryTimer.stop();
    if (m_request) {
        m_request->abandon();
        m_request->deleteLater();
    }
}

void PortalHotKeyBackend::closeSession()
{
    if (m_session.isEmpty())
        return;
    m_bus.disconnect(desktopService, m_session, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QDBusMessage)));
    QDBusMessage close =
        QDBusMessage::createMethodCall(desktopService, m_session, sessionInterface, QStringLiteral("Close"));
    // Not a reason to start a portal that is gone.
    close.setAutoStartService(false);
    m_bus.send(close);
    m_session.clear();
    m_boundTriggers.clear();
}

void PortalHotKeyBackend::takeTriggers(const ShortcutList& shortcuts)
{
    for (const Shortcut& shortcut : shortcuts)
        m_boundTriggers.insert(shortcut.id,
                               shortcut.properties.value(QStringLiteral("trigger_description")).toString());
}

bool PortalHotKeyBackend::suspendAll()
{
    bool changed = false;
    for (HotKeyControl* control : m_wanted) {
        changed = changed || control->isGrabbed();
        suspend(control);
    }
    return changed;
}

QString PortalHotKeyBackend::token(const char* what) const
{
    // Unique for each attempt of each backend on the connection; the portal takes [A-Za-z0-9_] only.
    return QStringLiteral("parlavox_%1_%2_%3")
        .arg(QLatin1String(what))
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(m_attempt);
}

void PortalHotKeyBackend::onActivated(const QDBusMessage& message)
{
    // The portal may send every program's activations to every connection.
    const QList<QVariant> arguments = message.arguments();
    if (m_session.isEmpty() || arguments.size() < 2 || arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    const QString id = arguments.at(1).toString();
    // QtDBus calls this from the event loop, where handlers may open windows: no need to queue.
    const QList<QPointer<HotKeyControl>> wanted(m_wanted.cbegin(), m_wanted.cend());
    for (const QPointer<HotKeyControl>& control : wanted) {
        if (control && m_wanted.contains(control) && control->shortcutName() == id)
            raisePress(control);
    }
}

void PortalHotKeyBackend::onShortcutsChanged(const QDBusMessage& message)
{
    // The user gave keys other triggers in the desktop's settings.
    const QList<QVariant> arguments = message.arguments();
    if (m_phase != Phase::Bound || arguments.size() < 2 || arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    takeTriggers(shortcutsFrom(arguments.at(1)));
    for (HotKeyControl* control : m_wanted) {
        const auto bound = m_boundTriggers.constFind(control->shortcutName());
        if (control->isGrabbed() && bound != m_boundTriggers.cend())
            grant(control, bound.value());
    }
    emit triggersChanged();
}

void PortalHotKeyBackend::onSessionClosed(const QDBusMessage& message)
{
    if (!m_session.isEmpty() && message.path() == m_session)
        lose();
}

} // namespace parlavox
