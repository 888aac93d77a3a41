#pragma once

#include <QObject>
#include <array>

namespace parlavox {

class DebugLog;
class HotKeyControl;

// The program's six global keys: Ctrl+Shift+1 to 4 repeat the spoken texts, Scroll Lock
// stops speaking, Super+T brings the window up. Where the desktop grants none, that is
// said once and the program goes on without them.
class GlobalKeys : public QObject
{
    Q_OBJECT
public:
    explicit GlobalKeys(const DebugLog& log, QObject* parent = nullptr);

    // The repeat keys and the bring-up key, as the program starts.
    void enableStartupKeys();
    void setRepeatEnabled(bool on);
    void setStopEnabled(bool on);

signals:
    void repeatPressed(int index); // 0 the newest text
    void stopPressed();
    void bringUpPressed();

private:
    HotKeyControl* makeKey(int vkey, bool ctrlShift, bool win);
    void reportUnavailable(const QString& reason);

    const DebugLog& m_log;
    std::array<HotKeyControl*, 4> m_repeat{};
    HotKeyControl* m_stop = nullptr;
    HotKeyControl* m_bringUp = nullptr;
    bool m_reported = false;
};

} // namespace parlavox
