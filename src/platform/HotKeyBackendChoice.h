#pragma once

#include <QString>

namespace parlavox {

// What decides where global keys come from.
struct DesktopSession
{
    // XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set: the compositor owns the keyboard, and an
    // X grab under XWayland fires only while an X client has the focus.
    bool wayland = false;
    // The application has an X connection of its own.
    bool x11Display = false;
    // A session bus answers, where the desktop's portal would be.
    bool sessionBus = false;
    // Qt's platform, for messages.
    QString platform;

    // The wayland field from this process's environment; the others are left as they are.
    static bool waylandFromEnvironment();
};

enum class HotKeyBackendKind
{
    X11,         // key grabs on the X server
    Portal,      // the desktop's GlobalShortcuts portal, which says itself whether it has keys
    Unavailable, // neither can be had
};

// X11 grabs only on an X11 session; on Wayland, or with no X display, the portal when there is a
// session bus to find it on.
HotKeyBackendKind chooseHotKeyBackend(const DesktopSession& session);

// Why the session has no global keys, for a session chooseHotKeyBackend answers Unavailable.
QString noGlobalKeysReason(const DesktopSession& session);

} // namespace parlavox
