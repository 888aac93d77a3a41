#pragma once

#include <QObject>
#include <QPointer>

namespace parlavox {

class HotKeyBackend;

// One system-wide key combination. While enabled the combination is grabbed
// for the whole desktop and each press raises HotkeyPressed on the UI thread.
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

    // What was asked, whether or not the desktop granted it.
    bool enabled() const { return m_enabled; }
    // Grabs or releases the combination. The key fields must be set before enabling;
    // enabling again after a change of the fields needs a disable first.
    void setEnabled(bool enabled);
    // Whether the combination is registered with the desktop right now.
    bool isGrabbed() const { return m_grabbed; }
    // The combination as the user reads it, e.g. "Ctrl+Shift+1".
    QString combinationText() const;

signals:
    void HotkeyPressed();
    // Enabling failed: no X11 display, or another program holds the combination.
    // The control stays enabled() but not grabbed; the program goes on without the key.
    void unavailable(const QString& reason);

private:
    HotKeyBackend* backend();
    void deliverPress();

    QPointer<HotKeyBackend> m_backend;
    bool m_sharedBackend = false;
    bool m_enabled = false;
    bool m_grabbed = false;
    friend class HotKeyBackend;
};

} // namespace parlavox
