#include "platform/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace parlavox {

namespace {

// ICCCM WM_HINTS: flags, input, initial_state, ... (nine 32-bit fields).
constexpr quint32 kStateHint = 1u << 1;
constexpr quint32 kNormalState = 1;
constexpr quint32 kHintFields = 9;

} // namespace

void clearIconicStartHint(QWidget* window)
{
    if (!window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform answers this interface too, but with no connection.
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintFields),
        nullptr);
    quint32 hints[kHintFields] = {};
    if (reply && reply->format == 32) {
        const int length = std::min<int>(xcb_get_property_value_length(reply) / 4, kHintFields);
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        std::copy(values, values + length, hints);
    }
    free(reply);
    if ((hints[0] & kStateHint) && hints[2] == kNormalState)
        return;
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kHintFields,
                        hints);
    xcb_flush(connection);
}

void offerActivationToken(const QByteArray& token)
{
    // Qt's Wayland platform passes this variable to the compositor at the next
    // activation and then clears it.
    if (!token.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", token);
}

} // namespace parlavox
