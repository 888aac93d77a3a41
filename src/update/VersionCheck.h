#pragma once

#include "update/UpdateControls.h"
#include "update/WebAccess.h"

#include <QObject>
#include <QTimer>

namespace parlavox {

class DebugLog;
class MessageBoxes;

// The check for a newer version: fetches the version file, compares it with
// the own version and tells the user. A manual check reports every outcome;
// an automatic one speaks only when a newer version exists.
//
// The check never holds the event that starts it: UpdateCheck() starts the
// request and returns, a timer counts the rounds, and the outcome is reported
// from an event of its own once the answer is in (or the rounds are over).
class VersionCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultRounds = 1000; // 10 ms each
    static constexpr int RoundMilliseconds = 10;

    // rounds: how many rounds pass before a manual check asks whether to go on
    // waiting (an automatic one gives up).
    VersionCheck(UpdateControls controls, MessageBoxes& boxes, UpdateServices services, const DebugLog& log,
                 int rounds = DefaultRounds, QObject* parent = nullptr);

    // Starts one check and returns at once; finished() tells its end. A check
    // asked for while one runs is skipped.
    void UpdateCheck(bool Manual);
    // Ends a running check at once, silently (the program is closing): the
    // controls are given back, nothing is said or shown, and no late answer
    // is taken. A report already being shown is left to end by itself.
    void cancel();

    bool running() const { return m_state != State::Idle; }
    WebAccess& webAccess() { return m_web; }

signals:
    // The check has ended, however it ended, and the next one may start.
    void finished();

private:
    enum class State
    {
        Idle,
        Waiting,   // the request is out, the rounds count
        Asking,    // a manual check asks whether to go on waiting
        Reporting, // the outcome is being said and shown
    };
    enum class Outcome
    {
        Answered,
        Failed,
        TimedOut,
        Cancelled
    };

    void round();
    void takeAnswer();
    void askWhetherToWait();
    void conclude(Outcome outcome);
    void report(bool manual);
    void say(const QString& text);
    // Runs an event's work; an error goes to the common error report as the check's own.
    void guarded(const std::function<void()>& body);

    UpdateControls m_controls;
    MessageBoxes& m_boxes;
    UpdateServices m_services;
    const DebugLog& m_log;
    int m_rounds;
    WebAccess m_web;
    QTimer m_roundTimer;
    State m_state = State::Idle;
    bool m_manual = false;
    int m_counter = 0;
    quint64 m_checkNumber = 0; // tells an event left over from an earlier check
    QString m_caption;         // cmdUpdate's own caption while it counts
};

} // namespace parlavox
