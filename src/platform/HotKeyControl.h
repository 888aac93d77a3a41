#pragma once

#include <QObject>

#include <memory>

namespace parlavox {

class HotKeyBackend;

// One system-wide key combination. While enabled the combination is grabbed
// for the whole desktop and each press raises HotkeyPressed on the UI thread.
// vkey is a Windows virtual-key code (49..52 digits, 84 letter T, 145 Scroll Lock, ...).
class HotKeyControl : public QObject
{
    Q_OBJECT
public:
    explicit HotKeyControl(QObject* parent = nullptr);
    ~HotKeyControl() override;

    int vkey = 0;
    bool shiftkey = false;
    bool ctrlkey = false;
    bool winkey = false;

    bool enabled() const { return m_enabled; }
    // Grabs or releases the combination. The key fields must be set before enabling.
    void setEnabled(bool enabled);

signals:
    void HotkeyPressed();
    // Enabling failed: no X11 display, or another program holds the combination.
    void unavailable(const QString& reason);

private:
    bool m_enabled = false;
    bool m_grabbed = false;
    friend class HotKeyBackend;
};

} // namespace parlavox
