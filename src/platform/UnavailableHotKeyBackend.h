#pragma once

#include "platform/HotKeyBackend.h"

namespace parlavox {

// Where the desktop offers no global keys: every grab is refused with the same reason,
// and the backend's unavailable signal follows the first one.
class UnavailableHotKeyBackend : public HotKeyBackend
{
    Q_OBJECT
public:
    explicit UnavailableHotKeyBackend(QString reason, QObject* parent = nullptr);

    HotKeyGrab grab(HotKeyControl* control) override;
    void release(HotKeyControl* control) override;

private:
    QString m_reason;
    bool m_said = false;
};

} // namespace parlavox
