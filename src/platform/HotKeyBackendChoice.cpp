/*
 * Decides from a DesktopSession alone which kind of backend can supply global keys, and words the
 * reason when none can.
 */
#include "platform/HotKeyBackendChoice.h"

#include <QtGlobal>

namespace parlavox {

bool DesktopSession::waylandFromEnvironment()
{
    // Either sign is enough, and the session type is compared without regard to case.
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

HotKeyBackendKind chooseHotKeyBackend(const DesktopSession& session)
{
    // Under XWayland both fields are true, and the choice still falls through to the portal.
    if (!session.wayland && session.x11Display)
        return HotKeyBackendKind::X11;
    return session.sessionBus ? HotKeyBackendKind::Portal : HotKeyBackendKind::Unavailable;
}

QString noGlobalKeysReason(const DesktopSession& session)
{
    // Both texts name the missing bus, since Unavailable is chosen only without one.
    if (session.wayland)
        return QStringLiteral("global keys on Wayland need the desktop's GlobalShortcuts portal, "
                              "and there is no session bus");
    return QStringLiteral("global keys need an X11 display (the \"%1\" platform has none) or the desktop's "
                          "GlobalShortcuts portal on a session bus, and there is no session bus")
        .arg(session.platform);
}

} // namespace parlavox
