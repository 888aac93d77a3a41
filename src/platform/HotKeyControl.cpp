/*
 * Holds one key combination and its state between the program and a hot-key backend. Enabling asks
 * the backend for a grab, whose answer is taken at once or comes later through HotKeyBackend's
 * grant and refuse. Presses are passed on only while the key is grabbed. The key fields are also
 * turned into a text for the user, a stable name and a portal trigger.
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
    // Reads m_backend directly, so that no backend is created just to release a key; the QPointer
    // is null if the backend went first.
    if (m_enabled && m_backend)
        m_backend->release(this);
}

void HotKeyControl::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_grabbed = false;
    m_trigger.clear();
    if (!enabled) {
        if (m_backend)
            m_backend->release(this);
        return;
    }
    // Each enabling may report one refusal of its own.
    m_refusalReported = false;
    auto* grabber = backend();
    const HotKeyGrab answer =
        grabber ? grabber->grab(this)
                : HotKeyGrab::refused(QStringLiteral("global keys need a running application object"));
    switch (answer.state) {
    case HotKeyGrab::State::Granted:
        m_grabbed = true;
        m_trigger = answer.trigger;
        break;
    // The key stays enabled but not grabbed until the backend calls grant or refuse.
    case HotKeyGrab::State::Waiting:
        break;
    case HotKeyGrab::State::Refused:
        reportRefusal(answer.reason);
        break;
    }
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

QString HotKeyControl::shortcutName() const
{
    if (!shortcutId.isEmpty())
        return shortcutId;
    QString name = combinationText().toLower();
    // "Ctrl+Shift+1" is "ctrl+shift+1" by now and becomes "ctrl-shift-1".
    for (QChar& c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    return name;
}

QString HotKeyControl::portalTrigger() const
{
    const QString key = keysymNameForVirtualKey(vkey);
    // A key without a keysym name gives no trigger at all, not one made of modifiers alone.
    if (key.isEmpty())
        return {};
    QStringList parts;
    if (ctrlkey)
        parts << QStringLiteral("CTRL");
    if (shiftkey)
        parts << QStringLiteral("SHIFT");
    if (winkey)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

HotKeyBackend* HotKeyControl::backend()
{
    // A null result is not final: a control first enabled without an application object looks
    // again at the next enabling.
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

void HotKeyControl::reportRefusal(const QString& reason)
{
    if (m_refusalReported)
        return;
    // Set before the signal, so that a refusal arriving while a handler runs is not reported
    // again.
    m_refusalReported = true;
    emit unavailable(QStringLiteral("%1: %2").arg(combinationText(), reason));
}

} // namespace parlavox
