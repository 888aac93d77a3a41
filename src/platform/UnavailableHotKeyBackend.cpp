/*
 * Refuses each grab by returning the stored reason, so nothing is registered and release has
 * nothing to undo.
 */
#include "platform/UnavailableHotKeyBackend.h"

namespace parlavox {

UnavailableHotKeyBackend::UnavailableHotKeyBackend(QString reason, QObject* parent)
    : HotKeyBackend(parent), m_reason(std::move(reason))
{}

QString UnavailableHotKeyBackend::grab(HotKeyControl*)
{
    return m_reason;
}

void UnavailableHotKeyBackend::release(HotKeyControl*) {}

} // namespace parlavox
