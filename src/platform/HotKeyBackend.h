#pragma once

#include <QObject>
#include <QString>

namespace parlavox {

class HotKeyControl;

// What a backend made of one control's grab.
struct HotKeyGrab
{
    enum class State
    {
        Granted, // the combination works from now on
        Waiting, // the backend answers later (HotKeyBackend::grant / refuse)
        Refused, // reason says why
    };
    State state = State::Granted;
    QString reason;
    // The key as the desktop names it, where the desktop says (the portal's trigger_description).
    QString trigger;

    static HotKeyGrab granted(QString trigger = {}) { return {State::Granted, {}, std::move(trigger)}; }
    static HotKeyGrab waiting() { return {State::Waiting, {}, {}}; }
    static HotKeyGrab refused(QString reason) { return {State::Refused, std::move(reason), {}}; }
};

// Registers hot-key combinations with the desktop and delivers their presses.
class HotKeyBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers the control's combination, at once or later (see HotKeyGrab).
    virtual HotKeyGrab grab(HotKeyControl* control) = 0;
    // Releases what grab registered for the control, or stops waiting for it.
    virtual void release(HotKeyControl* control) = 0;
    // The enabled keys may have changed: register the set with the desktop now. The owner calls it
    // once its choices are final (at start-up, on Apply or OK), not at each click, since a desktop
    // may ask the user at every registration. Backends that register each key at once do nothing.
    virtual void applyChanges() {}

    // The process's backend, a child of the application object made on first use; see
    // chooseHotKeyBackend for which one. Null without an application object.
    static HotKeyBackend* forApplication();

signals:
    // The desktop offers no global keys to this program; said at most once by each backend.
    // The keys' own unavailable signals carry the same reason.
    void unavailable(const QString& reason);
    // Keys were registered or lost, or the desktop changed their triggers: each control's
    // isGrabbed and triggerDescription may read differently now.
    void triggersChanged();

protected:
    // Raises the control's HotkeyPressed from the event loop, after the native event is done,
    // so that handlers may open windows or run nested loops.
    static void deliverPress(HotKeyControl* control);
    // Raises it now: for a backend that hears presses from the event loop already (a D-Bus signal).
    static void raisePress(HotKeyControl* control);
    // For backends that answer grabs later: the key works now, under the desktop's trigger.
    static void grant(HotKeyControl* control, const QString& trigger);
    // The desktop refused the key; its unavailable signal is raised once per enabling.
    static void refuse(HotKeyControl* control, const QString& reason);
    // The key stopped working for now (the desktop went away); the backend is getting it back.
    static void suspend(HotKeyControl* control);
};

} // namespace parlavox
