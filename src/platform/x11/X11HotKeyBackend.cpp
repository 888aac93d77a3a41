/*
 * Takes key combinations from the X server and hands their presses to the controls that asked for
 * them. grab turns a control's virtual key into a keycode and modifiers, asks the server for it on
 * every root window and notes it in m_grabs; nativeEventFilter compares each key press with those
 * notes. Controls with the same combination share one server grab, which is given back when the
 * last of them is released.
 */
#include "platform/x11/X11HotKeyBackend.h"

#include "platform/HotKeyControl.h"
#include "platform/VirtualKeys.h"

#include <QCoreApplication>
#include <array>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace parlavox {

namespace {

// The lock modifiers a grab must ignore: Caps Lock and Num Lock.
constexpr std::array<quint16, 4> lockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Modifier bits that tell combinations apart; locks, mouse buttons and the XKB group are left out.
constexpr quint16 relevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
// The X protocol's error code for a grab that another client already holds.
constexpr quint8 badAccess = 10;

std::vector<xcb_window_t> rootWindows(xcb_connection_t* connection)
{
    // One root per screen; a grab on a root covers that screen only.
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0; xcb_screen_next(&it))
        roots.push_back(it.data->root);
    return roots;
}

} // namespace

X11HotKeyBackend::X11HotKeyBackend(xcb_connection_t* connection, QObject* parent)
    : HotKeyBackend(parent), m_connection(connection), m_keySymbols(xcb_key_symbols_alloc(connection))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyBackend::~X11HotKeyBackend()
{
    // A shared combination is ungrabbed once per control here, which does no harm: the server
    // ignores an ungrab that matches nothing.
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
        ungrab(it.value());
    // Ungrab requests wait in xcb's buffer until a flush.
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_keySymbols);
}

HotKeyGrab X11HotKeyBackend::grab(HotKeyControl* control)
{
    // A control whose key has changed gives up its old combination first, also when the new one is
    // then refused.
    release(control);

    const quint32 keysym = keysymForVirtualKey(control->vkey);
    if (keysym == 0)
        return HotKeyGrab::refused(QStringLiteral("virtual-key code %1 has no key on X11").arg(control->vkey));
    Combination combination;
    // The list ends with keycode 0 and is the caller's to free; only its first keycode is grabbed.
    if (xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(m_keySymbols, keysym)) {
        combination.keycode = keycodes[0];
        std::free(keycodes);
    }
    // Keycode 0 would mean "any key" to the server.
    if (combination.keycode == 0)
        return HotKeyGrab::refused(QStringLiteral("the keyboard has no such key"));
    if (control->shiftkey)
        combination.modifiers |= XCB_MOD_MASK_SHIFT;
    if (control->ctrlkey)
        combination.modifiers |= XCB_MOD_MASK_CONTROL;
    if (control->winkey)
        combination.modifiers |= XCB_MOD_MASK_4;

    // Another control of ours already holds it: share the grab.
    if (isHeldByOthers(combination, control)) {
        m_grabs.insert(control, combination);
        return HotKeyGrab::granted();
    }

    // All requests go out before any answer is awaited. Ctrl+Shift is 1 | 4 = 5, so the variants
    // ask for 5, 7, 21 and 23 on each root.
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_window_t root : rootWindows(m_connection)) {
        for (const quint16 locks : lockVariants) {
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, root, combination.modifiers | locks,
                                                   combination.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    quint8 errorCode = 0;
    for (const auto& cookie : cookies) {
        // Each cookie is checked even after an error, and the first error is the one reported.
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            if (errorCode == 0)
                errorCode = error->error_code;
            std::free(error);
        }
    }
    if (errorCode != 0) {
        // Drop the variants that did succeed; ungrabbing leaves other clients' grabs alone.
        ungrab(combination);
        xcb_flush(m_connection);
        if (errorCode == badAccess)
            return HotKeyGrab::refused(QStringLiteral("another program already uses this key combination"));
        return HotKeyGrab::refused(QStringLiteral("the X server refused the key grab (error %1)").arg(errorCode));
    }
    m_grabs.insert(control, combination);
    return HotKeyGrab::granted();
}

void X11HotKeyBackend::release(HotKeyControl* control)
{
    const auto it = m_grabs.constFind(control);
    if (it == m_grabs.cend())
        return;
    const Combination combination = it.value();
    // Erased before the test below, so that the control's own entry doesn't count as a holder.
    m_grabs.erase(it);
    if (!isHeldByOthers(combination, nullptr)) {
        ungrab(combination);
        xcb_flush(m_connection);
    }
}

bool X11HotKeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events made by SendEvent; without it the type compares directly.
    const quint8 type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        // Later calls of grab then look up keycodes in the new layout.
        xcb_refresh_keyboard_mapping(m_keySymbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // With Num Lock on, Ctrl+Shift arrives as state 21; the mask leaves 5, as stored by grab.
    const Combination pressed{press->detail, quint16(press->state & relevantModifiers)};
    bool matched = false;
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it.value() == pressed) {
            deliverPress(it.key());
            matched = true;
        }
    }
    // True keeps Qt from handling the press as ordinary input as well.
    return matched;
}

bool X11HotKeyBackend::isHeldByOthers(const Combination& combination, const HotKeyControl* except) const
{
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it.key() != except && it.value() == combination)
            return true;
    }
    return false;
}

void X11HotKeyBackend::ungrab(const Combination& combination)
{
    for (const xcb_window_t root : rootWindows(m_connection)) {
        for (const quint16 locks : lockVariants)
            xcb_ungrab_key(m_connection, combination.keycode, root, combination.modifiers | locks);
    }
}

} // namespace parlavox
