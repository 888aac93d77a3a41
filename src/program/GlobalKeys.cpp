/*
 * Owns the program's six hot keys and turns their presses into signals: four repeat keys, the stop
 * key and the bring-up key. Switching a key on or off goes through its HotKeyControl, while
 * applyChanges passes the finished set on to the backend. Failures from the keys and from the
 * backend meet in reportUnavailable, whose m_reported flag later helps decide what statusText
 * says.
 */
#include "program/GlobalKeys.h"

#include "core/GetText.h"
#include "core/ProgramError.h"
#include "logging/DebugLog.h"
#include "platform/HotKeyBackend.h"
#include "platform/HotKeyControl.h"

#include <cstdio>
#include <utility>

namespace parlavox {

GlobalKeys::GlobalKeys(const DebugLog& log, TextSource loadText, QObject* parent)
    : QObject(parent), m_log(log), m_loadText(std::move(loadText)), m_backend(HotKeyBackend::forApplication())
{
    for (int i = 0; i < 4; ++i) {
        // Codes 49 to 52 with Ctrl+Shift, for the ids repeat-1 to repeat-4; the signal counts from
        // 0, so repeat-1 emits repeatPressed(0).
        m_repeat[i] = makeKey(QStringLiteral("repeat-%1").arg(i + 1), 49 + i, true, false);
        connect(m_repeat[i], &HotKeyControl::HotkeyPressed, this, [this, i] { emit repeatPressed(i); });
    }
    m_stop = makeKey(QStringLiteral("stop"), 145, false, false);
    connect(m_stop, &HotKeyControl::HotkeyPressed, this, &GlobalKeys::stopPressed);
    m_bringUp = makeKey(QStringLiteral("bring-up"), 84, false, true);
    connect(m_bringUp, &HotKeyControl::HotkeyPressed, this, &GlobalKeys::bringUpPressed);
    // Without a backend the key objects still exist, and applyChanges only emits statusChanged.
    if (m_backend) {
        connect(m_backend, &HotKeyBackend::unavailable, this, &GlobalKeys::reportUnavailable);
        connect(m_backend, &HotKeyBackend::triggersChanged, this, &GlobalKeys::statusChanged);
    }
}

HotKeyControl* GlobalKeys::makeKey(const QString& id, int vkey, bool ctrlShift, bool win)
{
    auto* key = new HotKeyControl(this);
    key->shortcutId = id;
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
    if (!std::exchange(m_reported, true)) {
        // What the user can do instead, where the user reads it.
        const QString notice = reason + QStringLiteral(". The desktop's keyboard shortcut settings can run "
                                                       "parlavox --stop, parlavox --show and parlavox --repeat 1 to 4 "
                                                       "instead");
        std::fprintf(stderr, "parlavox: global hot keys are unavailable: %s\n", qPrintable(notice));
        // A log that can't be written is passed over, so that statusChanged is still emitted.
        try {
            m_log.DebugWrite(QStringLiteral("HotKeys"), QStringLiteral("Global hot keys are unavailable: ") + notice);
        } catch (const ProgramError&) {
        }
    }
    emit statusChanged();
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
    emit statusChanged();
}

void GlobalKeys::setStopEnabled(bool on)
{
    m_stop->setEnabled(on);
    emit statusChanged();
}

// Call it before applyChanges: the portal backend sends the descriptions along when it binds the
// keys.
void GlobalKeys::setDescriptions()
{
    m_stop->description = m_loadText(238);
    m_bringUp->description = m_loadText(239);
    for (int i = 0; i < 4; ++i)
        m_repeat[i]->description = GetText(m_loadText(240), QString::number(i + 1));
}

void GlobalKeys::applyChanges()
{
    // The portal backend binds all keys as one set here, so this comes after the setEnabled calls
    // it is to cover.
    if (m_backend)
        m_backend->applyChanges();
    emit statusChanged();
}

QString GlobalKeys::statusText() const
{
    QStringList keys;
    for (const HotKeyControl* key : {m_stop, m_bringUp, m_repeat[0], m_repeat[1], m_repeat[2], m_repeat[3]}) {
        // An enabled key counts only once it is grabbed; one that still waits or was refused is
        // left out.
        if (!key->enabled() || !key->isGrabbed())
            continue;
        // The desktop's own trigger text comes first, as it may have given the key another
        // combination than the one asked for.
        const QString trigger =
            key->triggerDescription().isEmpty() ? key->combinationText() : key->triggerDescription();
        keys << (key->description.isEmpty() ? trigger : key->description + QStringLiteral(": ") + trigger);
    }
    if (!keys.isEmpty())
        return GetText(m_loadText(233), keys.join(QStringLiteral("; ")));
    // No key works: text 234 if a failure was reported, otherwise nothing, as when all keys are
    // switched off.
    return m_reported ? m_loadText(234) : QString();
}

} // namespace parlavox
