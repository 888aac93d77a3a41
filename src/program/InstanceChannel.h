#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QLocalSocket;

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
// user's private runtime folder, one request line and one answer line per
// connection, from processes of the same user only.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Listens on socketPath(), replacing a socket left behind: only the holder of the
    // single-instance lock may call it. Empty on success, else why not.
    QString listen();
    // From now on actions go to `actions`; those that came before are taken now.
    void serve(InstanceActions* actions);

    // Where the running instance listens; empty (with the reason) when there is no private folder.
    static QString socketPath(QString* why = nullptr);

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
    // Sends the action to the running instance and waits for its answer.
    static Answer send(const InstanceAction& action, int timeoutMs = 30000);

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& line);

    QLocalServer m_server;
    QString m_path;
    InstanceActions* m_actions = nullptr;
    QList<QPointer<QLocalSocket>> m_waiting; // complete requests that came before serve()
};

} // namespace parlavox
