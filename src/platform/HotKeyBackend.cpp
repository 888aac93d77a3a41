/*
 * Chooses the process's one hot-key backend and gives backends the means to change a control's
 * state. The first forApplication call describes the session, has chooseHotKeyBackend pick a kind,
 * and leaves the new backend as a named child of the application, where later calls find it. The
 * static helpers write a HotKeyControl's private grab flag and trigger, and pass presses on to its
 * deliverPress.
 */
#include "platform/HotKeyBackend.h"

#include "platform/HotKeyBackendChoice.h"
#include "platform/HotKeyControl.h"
#include "platform/UnavailableHotKeyBackend.h"
#include "platform/portal/PortalHotKeyBackend.h"
#include "platform/x11/X11HotKeyBackend.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace parlavox {

namespace {
const QString sharedBackendName = QStringLiteral("parlavox-hotkey-backend");
}

HotKeyBackend* HotKeyBackend::forApplication()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (auto* existing = app->findChild<HotKeyBackend*>(sharedBackendName, Qt::FindDirectChildrenOnly))
        return existing;

    DesktopSession session;
    session.wayland = DesktopSession::waylandFromEnvironment();
    xcb_connection_t* connection = nullptr;
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        session.platform = QGuiApplication::platformName();
        // The offscreen platform answers this interface too, but with no connection.
        if (auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>())
            connection = x11->connection();
    } else {
        session.platform = QStringLiteral("no GUI");
    }
    session.x11Display = connection != nullptr;
    HotKeyBackend* backend = nullptr;
    // An X11 session with a display is settled without the bus, so the bus is connected only where
    // the choice depends on it.
    if (session.wayland || !session.x11Display)
        session.sessionBus = QDBusConnection::sessionBus().isConnected();
    switch (chooseHotKeyBackend(session)) {
    case HotKeyBackendKind::X11:
        backend = new X11HotKeyBackend(connection, app);
        break;
    case HotKeyBackendKind::Portal:
        backend = new PortalHotKeyBackend(QDBusConnection::sessionBus(), {}, app);
        break;
    case HotKeyBackendKind::Unavailable:
        backend = new UnavailableHotKeyBackend(noGlobalKeysReason(session), app);
        break;
    }
    // The next call finds the backend by this name; without it each call would make another one.
    backend->setObjectName(sharedBackendName);
    return backend;
}

void HotKeyBackend::deliverPress(HotKeyControl* control)
{
    // The control is the context of the queued call, so Qt drops the press if the control is
    // destroyed first.
    QMetaObject::invokeMethod(control, &HotKeyControl::deliverPress, Qt::QueuedConnection);
}

void HotKeyBackend::raisePress(HotKeyControl* control)
{
    control->deliverPress();
}

void HotKeyBackend::grant(HotKeyControl* control, const QString& trigger)
{
    control->m_grabbed = true;
    control->m_trigger = trigger;
}

void HotKeyBackend::refuse(HotKeyControl* control, const QString& reason)
{
    // Cleared before the report, so that a handler of the signal already reads the key as not
    // grabbed.
    control->m_grabbed = false;
    control->m_trigger.clear();
    control->reportRefusal(reason);
}

void HotKeyBackend::suspend(HotKeyControl* control)
{
    control->m_grabbed = false;
    control->m_trigger.clear();
}

} // namespace parlavox
