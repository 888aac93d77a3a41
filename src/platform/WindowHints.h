#pragma once

#include <QByteArray>

class QWidget;

namespace parlavox {

// Makes the next showing of a hidden top-level window a normal one, not an
// iconified one. A window that was minimized and then hidden keeps X11's
// "initial state: iconic" hint when the window manager withdraws it, while
// Qt counts it as no longer minimized and so never rewrites the hint: the
// window manager would then map it iconified again. Nothing to do on other
// platforms or before the window has a native window.
void clearIconicStartHint(QWidget* window);

// Hands a desktop's activation token (XDG_ACTIVATION_TOKEN of the command that
// asked for the window) to the next activation: a Wayland compositor raises a
// window only with one. Nothing to do on other platforms or for an empty token.
void offerActivationToken(const QByteArray& token);

} // namespace parlavox
