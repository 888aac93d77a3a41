#include "platform/UnavailableHotKeyBackend.h"

namespace parlavox {

UnavailableHotKeyBackend::UnavailableHotKeyBackend(QString reason, QObject* parent)
    : HotKeyBackend(parent), m_reason(std::move(reason))
{}

HotKeyGrab UnavailableHotKeyBackend::grab(HotKeyControl*)
{
    if (!m_said) {
        m_said = true;
        // From the event loop, as the portal says it, so an owner that connects after its
        // first enabling still hears it.
        QMetaObject::invokeMethod(
            this, [this] { emit unavailable(m_reason); }, Qt::QueuedConnection);
    }
    return HotKeyGrab::refused(m_reason);
}

void UnavailableHotKeyBackend::release(HotKeyControl*) {}

} // namespace parlavox
