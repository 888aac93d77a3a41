#include "program/GlobalKeys.h"

#include "core/ProgramError.h"
#include "logging/DebugLog.h"
#include "platform/HotKeyControl.h"

#include <cstdio>

namespace parlavox {

GlobalKeys::GlobalKeys(const DebugLog& log, QObject* parent) : QObject(parent), m_log(log)
{
    for (int i = 0; i < 4; ++i) {
        m_repeat[i] = makeKey(49 + i, true, false);
        connect(m_repeat[i], &HotKeyControl::HotkeyPressed, this, [this, i] { emit repeatPressed(i); });
    }
    m_stop = makeKey(145, false, false);
    connect(m_stop, &HotKeyControl::HotkeyPressed, this, &GlobalKeys::stopPressed);
    m_bringUp = makeKey(84, false, true);
    connect(m_bringUp, &HotKeyControl::HotkeyPressed, this, &GlobalKeys::bringUpPressed);
}

HotKeyControl* GlobalKeys::makeKey(int vkey, bool ctrlShift, bool win)
{
    auto* key = new HotKeyControl(this);
    key->vkey = vkey;
    key->ctrlkey = ctrlShift;
    key->shiftkey = ctrlShift;
    key->winkey = win;
    connect(key, &HotKeyControl::unavailable, this, &GlobalKeys::reportUnavailable);
    return key;
}

void GlobalKeys::reportUnavailable(const QString& reason)
{
    // Said once: the program goes on without global keys.
    if (std::exchange(m_reported, true))
        return;
    std::fprintf(stderr, "parlavox: global hot keys are unavailable: %s\n", qPrintable(reason));
    try {
        m_log.DebugWrite(QStringLiteral("HotKeys"), QStringLiteral("Global hot keys are unavailable: ") + reason);
    } catch (const ProgramError&) {
    }
}

void GlobalKeys::enableStartupKeys()
{
    for (HotKeyControl* key : m_repeat)
        key->setEnabled(true);
    m_bringUp->setEnabled(true);
}

void GlobalKeys::setRepeatEnabled(bool on)
{
    for (HotKeyControl* key : m_repeat)
        key->setEnabled(on);
}

void GlobalKeys::setStopEnabled(bool on)
{
    m_stop->setEnabled(on);
}

} // namespace parlavox
