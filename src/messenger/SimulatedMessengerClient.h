#pragma once

#include "messenger/MessengerClient.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace parlavox {

// A messenger client driven from outside through a Unix socket, for tests,
// demonstrations and use without a real client.
//
// Each line a peer sends is one JSON object; each line is answered with one
// JSON line once the handlers of its event have returned: {"ok":true}, or
// {"ok":false,"error":"..."} for a line that cannot be used. Lines:
//   {"event":"OnTextReceived","email":E,"name":N,"text":T[,"header":H][,"state":S]}
//   {"event":"OnUserStateChanged","email":E,"name":N,"state":S}
//   {"event":"OnLocalStateChangeResult","state":S}
//   {"event":"OnAppInviteReceived","email":E,"name":N,"app":A[,"state":S]}
//   {"event":"OnFileTransferInviteReceived","email":E,"name":N,"file":F[,"state":S]}
//   {"event":"OnNewerClientAvailable","url":U}
//   {"event":NAME} for a name of logOnlyEventNames()
//   {"control":"setLocalState","state":S}  sets localState() without an event
//   {"control":"conversations"}            answers "conversations":[addresses]
// S is a number or a state name ("MSTATE_AWAY", "away"); a contact's state
// defaults to MSTATE_ONLINE where it is optional.
//
// Lines are handled in short slices, each in its own turn of the event loop,
// so that a peer sending thousands of lines at once never holds up the
// window, a signal or the close. Lines of a peer that has hung up are not
// handled: nobody waits for their answers.
class SimulatedMessengerClient : public MessengerClient
{
    Q_OBJECT
public:
    // Longest line accepted, in bytes. Large enough for a text of 100 000
    // characters even when every one of them is written as a \uXXXX escape.
    static constexpr qsizetype maxLineBytes = 1024 * 1024;
    // Most lines handled in one turn of the event loop, and the time after
    // which a turn ends early (at least one line is handled per turn).
    static constexpr int sliceLines = 32;
    static constexpr int sliceMilliseconds = 10;

    // PARLAVOX_SIM_SOCKET, else parlavox-sim.sock in the user's runtime folder
    // ($XDG_RUNTIME_DIR, else the private folder parlavox-runtime in the user's
    // cache folder, see userRuntimeFolder()).
    static QString defaultSocketPath();
    // Why the socket must not be used: it, or the runtime folder it is in,
    // belongs to another user. With makeFolder, a missing runtime folder is made
    // (and the cache folder it lies in, for the private one).
    static std::optional<QString> socketProblem(const QString& socketPath, bool makeFolder);

    // Listens on socketPath (mode 0600). A stale socket file there is
    // replaced; throws ProgramError when something answers on it, when the
    // path is not a socket, when socketProblem() finds one, or when listening fails.
    SimulatedMessengerClient(const QString& socketPath, qint32 initialLocalState, QObject* parent = nullptr);
    ~SimulatedMessengerClient() override;

    qint32 localState() const override { return m_localState; }
    void setLocalState(qint32 state) { m_localState = state; }
    // Records the address; the simulated client has no windows to open.
    void openInstantMessageWindow(const QString& signinName) override;
    // Stops listening and reading: lines not handled yet stay unanswered.
    void stopEvents() override;

    // The addresses openInstantMessageWindow was called with, oldest first.
    const QStringList& conversations() const { return m_conversations; }
    // The full path of the socket listened on.
    QString socketPath() const;

private:
    struct Connection
    {
        QByteArray buffer;
        qsizetype consumed = 0;  // bytes of buffer already handled
        bool discarding = false; // inside a line that is too long
        bool busy = false;       // a line's handlers are running
        bool resumeQueued = false;
    };

    void acceptConnections();
    void readConnection(QLocalSocket* socket);
    void resumeLater(QLocalSocket* socket, const std::shared_ptr<Connection>& connection);
    void dropConnection(QLocalSocket* socket);
    // Emits what the line asks for and gives the reply.
    QJsonObject handleLine(const QByteArray& line);
    QJsonObject handleEvent(const QJsonObject& request);
    QJsonObject handleControl(const QJsonObject& request);

    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, std::shared_ptr<Connection>> m_connections;
    qint32 m_localState;
    QStringList m_conversations;
    bool m_stopped = false;
};

} // namespace parlavox
