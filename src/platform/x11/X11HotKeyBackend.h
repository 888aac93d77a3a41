#pragma once

#include "platform/HotKeyBackend.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace parlavox {

// Global keys on X11: each combination is a passive key grab on the root windows,
// taken once per lock state (none, Caps Lock, Num Lock, both) so the locks don't matter;
// presses arrive through the application's native event filter.
class X11HotKeyBackend : public HotKeyBackend, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Uses the application's own connection; it must outlive this object.
    X11HotKeyBackend(xcb_connection_t* connection, QObject* parent = nullptr);
    ~X11HotKeyBackend() override;

    HotKeyGrab grab(HotKeyControl* control) override;
    void release(HotKeyControl* control) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Combination
    {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        bool operator==(const Combination&) const = default;
    };

    bool isHeldByOthers(const Combination& combination, const HotKeyControl* except) const;
    void ungrab(const Combination& combination);

    xcb_connection_t* m_connection;
    _XCBKeySymbols* m_keySymbols;
    QHash<HotKeyControl*, Combination> m_grabs;
};

} // namespace parlavox
