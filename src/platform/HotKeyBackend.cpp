/*
 * Keeps one hot-key backend per application object and queues presses to controls. The backend is
 * a named direct child of that object, so later calls find it by name and it is deleted along with
 * the application. Without an X connection a refusing backend is made, so callers still get a
 * reason to show.
 */
#include "platform/HotKeyBackend.h"

#include "platform/HotKeyControl.h"
#include "platform/UnavailableHotKeyBackend.h"
#include "platform/X11HotKeyBackend.h"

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

    HotKeyBackend* backend = nullptr;
    xcb_connection_t* connection = nullptr;
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        // The offscreen platform answers this interface too, but with no connection.
        if (auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>())
            connection = x11->connection();
    }
    if (connection) {
        backend = new X11HotKeyBackend(connection, app);
    } else {
        const QString platform =
            qobject_cast<QGuiApplication*>(app) ? QGuiApplication::platformName() : QStringLiteral("no GUI");
        backend = new UnavailableHotKeyBackend(
            QStringLiteral("global keys need an X11 display (the \"%1\" platform has none)").arg(platform), app);
    }
    // The lookup above finds the backend only by this name.
    backend->setObjectName(sharedBackendName);
    return backend;
}

void HotKeyBackend::deliverPress(HotKeyControl* control)
{
    // Returns before the control's handlers run; Qt drops the queued call if the control is
    // destroyed first.
    QMetaObject::invokeMethod(control, &HotKeyControl::deliverPress, Qt::QueuedConnection);
}

} // namespace parlavox
