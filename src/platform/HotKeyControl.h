#pragma once

#include <QObject>
#include <QPointer>

namespace parlavox {

class HotKeyBackend;

// One system-wide key combination. While enabled the combination is registered with the desktop
// and each press raises HotkeyPressed on the UI thread.
// vkey is a Windows virtual-key code (49..52 digits, 84 letter T, 145 Scroll Lock, ...).
//
// A control made with the plain constructor uses the process's shared backend,
// a child of the application object created on first use (HotKeyBackend::forApplication),
// so it lives as long as the QApplication; tests may pass a backend of their own.
class HotKeyControl : public QObject
{
    Q_OBJECT
public:
    explicit HotKeyControl(QObject* parent = nullptr);
    explicit HotKeyControl(HotKeyBackend* backend, QObject* parent = nullptr);
    ~HotKeyControl() override;

    int vkey = 0;
    bool shiftkey = false;
    bool ctrlkey = false;
    bool winkey = false;
    // Where the desktop keeps a list of programs' keys (the portal), the key's stable name there
    // ("stop", "repeat-1"; made from the combination when empty) and what it does, in the user's
    // language.
    QString shortcutId;
    QString description;

    // What was asked, whether or not the desktop granted it.
    bool enabled() const { return m_enabled; }
    // Grabs or releases the combination. The key fields must be set before enabling;
    // enabling again after a change of the fields needs a disable first. A backend that
    // registers keys as a set takes an enabled key at its next applyChanges.
    void setEnabled(bool enabled);
    // Whether the combination is registered with the desktop right now.
    bool isGrabbed() const { return m_grabbed; }
    // The combination as the user reads it, e.g. "Ctrl+Shift+1".
    QString combinationText() const;
    // shortcutId, or one made from the combination ("ctrl-shift-1").
    QString shortcutName() const;
    // The key as the desktop describes it once registered (the portal's trigger_description,
    // where the user may have chosen another key); empty where the desktop does not say.
    QString triggerDescription() const { return m_trigger; }
    // The preferred trigger in the freedesktop shortcuts notation, e.g. "CTRL+SHIFT+1", "LOGO+t".
    QString portalTrigger() const;

signals:
    void HotkeyPressed();
    // Enabling failed: the desktop has no global keys, or another program holds the combination.
    // Raised once per enabling; the control stays enabled() but not grabbed; the program goes on
    // without the key.
    void unavailable(const QString& reason);

private:
    HotKeyBackend* backend();
    void deliverPress();
    void reportRefusal(const QString& reason);

    QPointer<HotKeyBackend> m_backend;
    bool m_sharedBackend = false;
    bool m_enabled = false;
    bool m_grabbed = false;
    bool m_refusalReported = false;
    QString m_trigger;
    friend class HotKeyBackend;
};

} // namespace parlavox
