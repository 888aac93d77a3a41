#pragma once

#include <QObject>

namespace parlavox {

class HotKeyControl;

// Registers hot-key combinations with the desktop and delivers their presses.
class HotKeyBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers the control's combination; returns an empty text, or why it cannot be had.
    virtual QString grab(HotKeyControl* control) = 0;
    // Releases what grab registered for the control.
    virtual void release(HotKeyControl* control) = 0;

    // The process's backend, a child of the application object made on first use:
    // X11 when the application has an X connection, else one that reports why not.
    // Null without an application object.
    static HotKeyBackend* forApplication();

protected:
    // Raises the control's HotkeyPressed from the event loop, after the native event is done,
    // so that handlers may open windows or run nested loops.
    static void deliverPress(HotKeyControl* control);
};

} // namespace parlavox
