#pragma once

#include "core/GetText.h"
#include <QObject>
#include <array>
#include <functional>

namespace parlavox {

class DebugLog;
class HotKeyBackend;
class HotKeyControl;

// The program's six global keys: Ctrl+Shift+1 to 4 repeat the spoken texts, Scroll Lock
// stops speaking, Super+T brings the window up. Where the desktop grants none, that is
// said once and the program goes on without them.
class GlobalKeys : public QObject
{
    Q_OBJECT
public:
    GlobalKeys(const DebugLog& log, TextSource loadText, QObject* parent = nullptr);

    // The repeat keys and the bring-up key, as the program starts.
    void enableStartupKeys();
    void setRepeatEnabled(bool on);
    void setStopEnabled(bool on);
    // The keys' descriptions in the language in use, for desktops that show them.
    void setDescriptions();
    // The choices are final (start-up, Apply, OK): a desktop that takes keys as a set gets them now.
    void applyChanges();
    // The line of the Repeat keys page: each key as the desktop set it, or that there are none.
    QString statusText() const;

signals:
    void repeatPressed(int index); // 0 the newest text
    void stopPressed();
    void bringUpPressed();
    // Keys were granted or lost, or the desktop changed their triggers: statusText reads anew.
    void statusChanged();

private:
    HotKeyControl* makeKey(const QString& id, int vkey, bool ctrlShift, bool win);
    void reportUnavailable(const QString& reason);

    const DebugLog& m_log;
    TextSource m_loadText;
    HotKeyBackend* m_backend = nullptr;
    std::array<HotKeyControl*, 4> m_repeat{};
    HotKeyControl* m_stop = nullptr;
    HotKeyControl* m_bringUp = nullptr;
    bool m_reported = false;
};

} // namespace parlavox
