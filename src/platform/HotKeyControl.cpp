/*
 * Turns the enabled flag into a grab at the backend and passes presses on as a signal. An empty
 * reason from the backend counts as success. The grabbed flag then decides whether there is
 * anything to release and whether a press is raised.
 */
#include "platform/HotKeyControl.h"

#include "platform/HotKeyBackend.h"
#include "platform/VirtualKeys.h"

#include <QStringList>

namespace parlavox {

HotKeyControl::HotKeyControl(QObject* parent) : QObject(parent), m_sharedBackend(true) {}

HotKeyControl::HotKeyControl(HotKeyBackend* backend, QObject* parent) : QObject(parent), m_backend(backend) {}

HotKeyControl::~HotKeyControl()
{
    // The shared backend can die before the control, which clears the QPointer.
    if (m_grabbed && m_backend)
        m_backend->release(this);
}

void HotKeyControl::setEnabled(bool enabled)
{
    // A second enable after a refused grab stops here too; disable first to try again.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        if (m_grabbed && m_backend)
            m_backend->release(this);
        m_grabbed = false;
        return;
    }
    auto* grabber = backend();
    const QString reason =
        grabber ? grabber->grab(this) : QStringLiteral("global keys need a running application object");
    m_grabbed = reason.isEmpty();
    if (!m_grabbed)
        emit unavailable(QStringLiteral("%1: %2").arg(combinationText(), reason));
}

QString HotKeyControl::combinationText() const
{
    QStringList parts;
    if (winkey)
        parts << QStringLiteral("Win");
    if (ctrlkey)
        parts << QStringLiteral("Ctrl");
    if (shiftkey)
        parts << QStringLiteral("Shift");
    parts << virtualKeyName(vkey);
    return parts.join(QLatin1Char('+'));
}

HotKeyBackend* HotKeyControl::backend()
{
    // Looked up on first enable, so a control may be built before the application object.
    if (!m_backend && m_sharedBackend)
        m_backend = HotKeyBackend::forApplication();
    return m_backend;
}

void HotKeyControl::deliverPress()
{
    // A press queued just before the key was disabled is dropped.
    if (m_grabbed)
        emit HotkeyPressed();
}

} // namespace parlavox
