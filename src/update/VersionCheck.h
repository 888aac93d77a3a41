#pragma once

#include "update/UpdateControls.h"
#include "update/WebAccess.h"

#include <QObject>

namespace parlavox {

class DebugLog;
class MessageBoxes;

// The check for a newer version: fetches the version file, waits for it while
// the window's events go on, compares it with the own version and tells the
// user. A manual check reports every outcome; an automatic one speaks only
// when a newer version exists.
class VersionCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultRounds = 1000; // 10 ms each

    // rounds: how many rounds of the wait pass before a manual check asks
    // whether to go on waiting (an automatic one gives up).
    VersionCheck(UpdateControls controls, MessageBoxes& boxes, UpdateServices services, const DebugLog& log,
                 int rounds = DefaultRounds, QObject* parent = nullptr);

    // Runs one check; returns when it has ended. A check asked for while one
    // runs (from an event during the wait) is skipped.
    void UpdateCheck(bool Manual);
    // Ends a running check's wait at once, silently (the program is closing).
    void cancel();

    bool running() const { return m_running; }
    WebAccess& webAccess() { return m_web; }

private:
    enum class Outcome
    {
        Answered,
        Failed,
        TimedOut,
        Cancelled
    };

    Outcome wait(bool manual);
    void report(bool manual);
    void say(const QString& text);

    UpdateControls m_controls;
    MessageBoxes& m_boxes;
    UpdateServices m_services;
    const DebugLog& m_log;
    int m_rounds;
    WebAccess m_web;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace parlavox
