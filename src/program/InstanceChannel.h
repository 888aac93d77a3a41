#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;

namespace parlavox {

// An action a command asks of the running instance, as its key or menu item would.
struct InstanceAction
{
    enum class Kind
    {
        Repeat,     // the repeat key Ctrl+Shift+N
        Stop,       // the stop key
        Show,       // the tray menu's Restore
        Mute,       // the Mute item, on
        Unmute,     // the Mute item, off
        ToggleMute, // the Mute item
        Quit        // the tray menu's Exit
    };
    Kind kind = Kind::Show;
    int repeatNumber = 0; // 1 to 4 for Repeat
    // Show: the desktop's activation token of the command (XDG_ACTIVATION_TOKEN), without
    // which a Wayland compositor does not raise the window; may be empty.
    QByteArray activationToken;

    // A token as desktops make them: printable ASCII without blanks, at most 255 bytes.
    static bool isActivationToken(QByteArrayView token);

    // The request line on the channel, e.g. "repeat 2".
    QByteArray request() const;
    // The action of a request line; nothing for a line that names none.
    static std::optional<InstanceAction> fromRequest(QByteArrayView line);
    friend bool operator==(const InstanceAction&, const InstanceAction&) = default;
};

// What the running instance does with an action.
class InstanceActions
{
public:
    virtual ~InstanceActions() = default;
    // Takes the action: empty when it was taken, else why not, for the command to tell.
    virtual QString takeAction(const InstanceAction& action) = 0;
};

// The running instance's channel for actions: a local socket of mode 0600 in the
// user's private runtime folder (else in the private folder of the user's cache
// folder), one request line and one answer line per connection, from processes of
// the same user only. "ping" is answered "ok" by the channel itself, even while
// start-up runs, so that a later start can tell that this instance answers.
//
// A peer has RequestTimeoutMs to send its line (the end of its sending ends the
// line too); at most MaxWaiting peers wait at a time, the one waiting longest
// making room for a new one. The socket file is looked after every SocketCheckMs
// and made again when it has gone.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxWaiting = 16;
    static constexpr int RequestTimeoutMs = 2000;
    static constexpr int SocketCheckMs = 1000;

    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Listens in the first of socketFolders() that can hold the socket, replacing a
    // socket left behind there; a socket something answers on is left alone and the
    // next folder is tried. Only the holder of the single-instance lock may call it.
    // Empty on success, else why no folder would do.
    QString listen();
    // Where it listens now; empty while it does not.
    const QString& path() const { return m_path; }
    // From now on actions go to `actions`; those that came before are taken now.
    void serve(InstanceActions* actions);

    // The folders the socket may lie in, in the order they are tried: the runtime
    // folder, then the private folder of the cache folder.
    static QStringList socketFolders();
    // The socket in the first of them: where an instance listens that has written no
    // other place into the lock file.
    static QString defaultSocketPath();

    struct Answer
    {
        enum class Status
        {
            Taken,      // the instance took the action
            Refused,    // the instance would not (repeating off...); `message` says why
            NoInstance, // no instance runs
            Failed      // the instance did not answer; `message` says what happened
        };
        Status status = Status::Failed;
        QString message;
    };
    // Sends the action to the running instance, at the socket its lock file names
    // (else at defaultSocketPath()), and waits for its answer.
    static Answer send(const InstanceAction& action, int timeoutMs = 30000);
    // Whether an instance of the same user answers on `path` within the time.
    static bool answers(const QString& path, int timeoutMs);

signals:
    // The socket had gone and is listened on again at `path`; or it could not be
    // made again anywhere (`path` empty, `why` says why).
    void moved(const QString& path, const QString& why);

private:
    struct Connection;

    QString listenAt(const QString& path);
    void stopListening(bool removeSocket);
    void lookAfterSocket();
    void acceptConnections();
    void readConnection(quint64 id);
    void dropIfIdle(quint64 id);
    std::unique_ptr<Connection> takeOut(quint64 id);
    void take(std::unique_ptr<Connection> connection);
    qsizetype idleCount() const;

    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_listenerNotifier;
    QString m_path;
    dev_t m_socketDevice = 0; // the socket file made, to tell it from one put in its place
    ino_t m_socketInode = 0;
    QTimer m_socketCheck;
    QTimer m_acceptPause; // accepting waits a moment while the process has no descriptor left
    InstanceActions* m_actions = nullptr;
    // Peers still sending their line, and complete requests that came before serve(), by arrival.
    std::map<quint64, std::unique_ptr<Connection>> m_connections;
    quint64 m_nextId = 1;
};

} // namespace parlavox
