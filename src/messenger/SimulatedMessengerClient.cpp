#include "messenger/SimulatedMessengerClient.h"

#include "core/PrivateFolder.h"
#include "core/ProgramError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace parlavox {

namespace {

// Also the mark by which handleLine tells a rejected line from an error thrown elsewhere, so
// errors about a line's content must carry it.
const QString errorSource = QStringLiteral("SimulatedMessengerClient");

// A line that cannot be used; the text goes back to the peer.
[[noreturn]] void rejectLine(const QString& why)
{
    throw ProgramError(RuntimeError::TypeMismatch, why, errorSource);
}

// Refuses a misspelt field by name instead of ignoring it. Missing fields are found later, when
// each one is read.
void requireOnlyFields(const QJsonObject& request, const QStringList& allowed)
{
    for (auto it = request.begin(); it != request.end(); ++it) {
        if (!allowed.contains(it.key()))
            rejectLine(QStringLiteral("unknown field \"%1\"").arg(it.key()));
    }
}

// An optional field that is absent gives an empty string, but one that is present with another
// type, null included, is still rejected.
QString stringField(const QJsonObject& request, const QString& key, bool required = true)
{
    const QJsonValue value = request.value(key);
    if (value.isUndefined()) {
        if (required)
            rejectLine(QStringLiteral("missing field \"%1\"").arg(key));
        return {};
    }
    if (!value.isString())
        rejectLine(QStringLiteral("field \"%1\" must be a string").arg(key));
    return value.toString();
}

// Takes a number or a state name. The fallback serves only an absent field; a wrong value is
// rejected even when there is one.
qint32 stateField(const QJsonObject& request, const QString& key, std::optional<qint32> fallback = std::nullopt)
{
    const QJsonValue value = request.value(key);
    if (value.isUndefined()) {
        if (!fallback)
            rejectLine(QStringLiteral("missing field \"%1\"").arg(key));
        return *fallback;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is checked before the cast, since converting a double that does not fit is
        // undefined: 2.5 fails the first test and 4294967296 the last, while 2.0 passes as 2.
        if (std::trunc(number) != number || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max())
            rejectLine(QStringLiteral("field \"%1\" must be a whole 32-bit number or a state name").arg(key));
        return static_cast<qint32>(number);
    }
    if (value.isString()) {
        const auto state = parseMessengerState(value.toString());
        if (!state)
            rejectLine(QStringLiteral("unknown state \"%1\"").arg(value.toString()));
        return *state;
    }
    rejectLine(QStringLiteral("field \"%1\" must be a number or a state name").arg(key));
}

MessengerContact contactFields(const QJsonObject& request, bool stateRequired)
{
    MessengerContact contact;
    contact.signinName = stringField(request, QStringLiteral("email"));
    contact.friendlyName = stringField(request, QStringLiteral("name"));
    // Without a required state the contact counts as online, so short test lines can leave it out.
    contact.state = stateField(request, QStringLiteral("state"),
                               stateRequired ? std::nullopt : std::optional<qint32>(MSTATE_ONLINE));
    return contact;
}

QJsonObject okReply()
{
    return QJsonObject{{QStringLiteral("ok"), true}};
}

QJsonObject errorReply(const QString& why)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

} // namespace

QString SimulatedMessengerClient::defaultSocketPath()
{
    // An empty variable counts as unset.
    const QString configured = qEnvironmentVariable("PARLAVOX_SIM_SOCKET");
    if (!configured.isEmpty())
        return configured;
    return QDir(userRuntimeFolder()).filePath(QStringLiteral("parlavox-sim.sock"));
}

std::optional<QString> SimulatedMessengerClient::socketProblem(const QString& socketPath, bool makeFolder)
{
    // The runtime folder (or the private one in the cache folder) must be the
    // user's own, or another user could listen in it first; any other folder
    // is the caller's choice.
    const QString folder = QFileInfo(socketPath).absolutePath();
    if (folder == QDir(userRuntimeFolder()).absolutePath() || folder == QDir(privateCacheFolder()).absolutePath()) {
        if (const auto problem = makeFolder ? makeSocketFolder(folder) : checkOwnedByUser(folder))
            return problem;
    }
    return checkOwnedByUser(socketPath);
}

// The order matters: ownership is checked first, then whatever already lies at the path is dealt
// with, and only then does listening start. Any failure throws, so a constructed client is
// listening.
SimulatedMessengerClient::SimulatedMessengerClient(const QString& socketPath, qint32 initialLocalState, QObject* parent)
    : MessengerClient(parent), m_localState(initialLocalState)
{
    qRegisterMetaType<MessengerContact>();

    if (const auto problem = socketProblem(socketPath, true))
        throw ProgramError(MessengerUnavailableError, *problem, errorSource);
    const QByteArray nativePath = QFile::encodeName(socketPath);
    struct stat info
    {
    };
    // Looks at the path itself without following a symbolic link, so a link is refused as not
    // being a socket even when it points to one.
    if (::lstat(nativePath.constData(), &info) == 0) {
        // Only ever remove a socket: a mistyped path must not cost the user a file.
        if (!S_ISSOCK(info.st_mode)) {
            throw ProgramError(MessengerUnavailableError,
                               QStringLiteral("%1 exists and is not a socket; the simulated messenger client will not "
                                              "replace it")
                                   .arg(socketPath),
                               errorSource);
        }
        // A socket file can outlive its program. Only a trial connection tells a live listener,
        // which must keep its socket, from a leftover that may be removed.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            throw ProgramError(MessengerUnavailableError,
                               QStringLiteral("Another program already listens on %1; is a simulated messenger client "
                                              "running already?")
                                   .arg(socketPath),
                               errorSource);
        }
        if (!QLocalServer::removeServer(socketPath)) {
            throw ProgramError(MessengerUnavailableError,
                               QStringLiteral("The stale socket %1 cannot be removed").arg(socketPath), errorSource);
        }
    }

    m_server = new QLocalServer(this);
    // Must be set before listen, which applies the access rights while creating the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        throw ProgramError(MessengerUnavailableError,
                           QStringLiteral("The simulated messenger client cannot listen on %1: %2")
                               .arg(socketPath, m_server->errorString()),
                           errorSource);
    }
    // Qt creates the socket owner-only (0700); the execute bit means nothing on a socket.
    ::chmod(QFile::encodeName(m_server->fullServerName()).constData(), S_IRUSR | S_IWUSR);
    connect(m_server, &QLocalServer::newConnection, this, &SimulatedMessengerClient::acceptConnections);
}

SimulatedMessengerClient::~SimulatedMessengerClient()
{
    // Sockets go with the server; the socket file goes with close().
    m_server->close();
}

void SimulatedMessengerClient::openInstantMessageWindow(const QString& signinName)
{
    // Opens nothing; the name is recorded, repeats included, in call order for the "conversations"
    // control to report.
    m_conversations.append(signinName);
}

QString SimulatedMessengerClient::socketPath() const
{
    return m_server->fullServerName();
}

// The flag is set first: it ends a readConnection loop that is under way and makes queued slices
// return at once. Closing the server only ends listening, so connections already open stay but
// their lines are no longer handled.
void SimulatedMessengerClient::stopEvents()
{
    m_stopped = true;
    m_server->close();
    MessengerClient::stopEvents();
}

void SimulatedMessengerClient::acceptConnections()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, std::make_shared<Connection>());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readConnection(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { dropConnection(socket); });
        // Bytes that came before readyRead was connected raise no new signal, so they are read
        // here.
        if (socket->bytesAvailable() > 0)
            readConnection(socket);
    }
}

// Called from the socket's own signal, hence the deferred deletion. A readConnection still running
// for this socket keeps the Connection alive through its own shared pointer.
void SimulatedMessengerClient::dropConnection(QLocalSocket* socket)
{
    m_connections.remove(socket);
    socket->deleteLater();
}

// Queues at most one further slice per connection, however often it is asked.
void SimulatedMessengerClient::resumeLater(QLocalSocket* socket, const std::shared_ptr<Connection>& connection)
{
    if (connection->resumeQueued)
        return;
    connection->resumeQueued = true;
    // Queued: the event loop runs (window, signals, other peers) before the next slice.
    QMetaObject::invokeMethod(
        this,
        [this, peer = QPointer<QLocalSocket>(socket), connection] {
            connection->resumeQueued = false;
            // The socket may be gone or dropped by the time this runs; the map must still hold the
            // same Connection for reading to go on.
            if (peer && m_connections.value(peer) == connection)
                readConnection(peer);
        },
        Qt::QueuedConnection);
}

// Handles the complete lines received so far, up to the slice's limit of lines or time, and keeps
// an unfinished line in the buffer for the next call. The busy flag makes nested calls return;
// what arrives meanwhile is fetched by the loop's own read.
void SimulatedMessengerClient::readConnection(QLocalSocket* socket)
{
    const std::shared_ptr<Connection> connection = m_connections.value(socket);
    // A handler running an event loop of its own must not see the next line
    // before the current one is answered; the slice it runs in goes on after it.
    if (m_stopped || !connection || connection->busy)
        return;
    connection->busy = true;

    // Signal handlers run inside handleLine and may delete this client or the socket, so both are
    // watched and checked again after each line.
    const QPointer<SimulatedMessengerClient> self(this);
    const QPointer<QLocalSocket> peer(socket);
    const auto connected = [&] { return peer && socket->state() == QLocalSocket::ConnectedState; };

    QElapsedTimer slice;
    slice.start();
    int handled = 0;
    bool more = false;
    connection->buffer += socket->readAll();
    while (connected() && !m_stopped) {
        // The time limit counts only after one line is done, so every slice makes progress even
        // when lines are slow.
        if (handled >= sliceLines || (handled > 0 && slice.elapsed() >= sliceMilliseconds)) {
            more = true;
            break;
        }
        // The search starts behind the lines already handled, which stay in the buffer until the
        // slice ends.
        const qsizetype end = connection->buffer.indexOf('\n', connection->consumed);
        if (end < 0) {
            // More may have arrived while lines were handled, and a nested call would have left it
            // unread, so the socket is asked again before giving up.
            connection->buffer += socket->readAll();
            if (connection->buffer.indexOf('\n', connection->consumed) >= 0)
                continue;
            // An endless line must not fill memory: its bytes are dropped and the mark is kept.
            // When its newline comes at last, the rest is thrown away and the whole line gets a
            // single error reply.
            if (connection->buffer.size() - connection->consumed > maxLineBytes) {
                connection->discarding = true;
                connection->buffer.clear();
                connection->consumed = 0;
            }
            break;
        }

        QByteArray line = connection->buffer.mid(connection->consumed, end - connection->consumed);
        connection->consumed = end + 1;
        ++handled;
        QJsonObject reply;
        // The second test catches an overlong line that arrived complete with its newline and so
        // was never cut short above.
        if (connection->discarding || line.size() > maxLineBytes) {
            connection->discarding = false;
            reply = errorReply(QStringLiteral("line longer than %1 bytes").arg(maxLineBytes));
        } else {
            // Accepts peers that end lines with a carriage return and newline.
            if (line.endsWith('\r'))
                line.chop(1);
            try {
                reply = handleLine(line);
            } catch (const std::exception& error) {
                // A handler failed: the peer hears of it before the error goes on.
                if (self && connected()) {
                    socket->write(
                        QJsonDocument(errorReply(QString::fromUtf8(error.what()))).toJson(QJsonDocument::Compact) +
                        '\n');
                    socket->flush();
                }
                // Cleared before the error goes on, or this connection would ignore all later
                // input. The consumed position is already past the failed line, so it is not run
                // again.
                if (self)
                    connection->busy = false;
                throw;
            }
            // The client was deleted by a handler; no member may be touched from here on.
            if (!self)
                return;
        }
        if (connected()) {
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }
    // Handled bytes go once per slice, not once per line.
    connection->buffer.remove(0, connection->consumed);
    connection->consumed = 0;
    connection->busy = false;
    // Set only when the limit ended the slice. Otherwise what remains is an unfinished line, and
    // the next readyRead continues it.
    if (more && connected() && !m_stopped)
        resumeLater(socket, connection);
}

// Turns one line into its reply. Bad JSON, an empty line included, and rejected fields become
// error replies, and the connection goes on.
QJsonObject SimulatedMessengerClient::handleLine(const QByteArray& line)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return errorReply(
            QStringLiteral("bad JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString()));
    }
    if (!document.isObject())
        return errorReply(QStringLiteral("a line must hold one JSON object"));

    const QJsonObject request = document.object();
    const bool isEvent = request.contains(QStringLiteral("event"));
    const bool isControl = request.contains(QStringLiteral("control"));
    // Equal means both or neither is there, and then the line's kind is unclear.
    if (isEvent == isControl)
        return errorReply(QStringLiteral("a line must have either \"event\" or \"control\""));
    try {
        return isEvent ? handleEvent(request) : handleControl(request);
    } catch (const ProgramError& error) {
        // An error from another source came out of a signal handler rather than the line, so it
        // passes on to readConnection, which tells the peer and rethrows.
        if (error.source() != errorSource)
            throw;
        return errorReply(error.description());
    }
}

// Each branch reads and checks its fields before emitting, so a rejected line raises no event.
// Directly connected slots have finished when the ok reply is made.
QJsonObject SimulatedMessengerClient::handleEvent(const QJsonObject& request)
{
    const QString event = stringField(request, QStringLiteral("event"));
    const QString email = QStringLiteral("email");
    const QString name = QStringLiteral("name");
    const QString state = QStringLiteral("state");

    if (event == QLatin1String("OnTextReceived")) {
        requireOnlyFields(
            request, {QStringLiteral("event"), email, name, state, QStringLiteral("header"), QStringLiteral("text")});
        const MessengerContact sender = contactFields(request, false);
        // The header alone may be left out and is then empty; a missing text rejects the line.
        const QString header = stringField(request, QStringLiteral("header"), false);
        const QString text = stringField(request, QStringLiteral("text"));
        emit OnTextReceived(sender, header, text);
    } else if (event == QLatin1String("OnUserStateChanged")) {
        requireOnlyFields(request, {QStringLiteral("event"), email, name, state});
        // Here the state is required, since it is what the event reports.
        emit OnUserStateChanged(contactFields(request, true));
    } else if (event == QLatin1String("OnLocalStateChangeResult")) {
        requireOnlyFields(request, {QStringLiteral("event"), state});
        const qint32 newState = stateField(request, state);
        // A real client reports the new state from then on.
        m_localState = newState;
        emit OnLocalStateChangeResult(newState);
    } else if (event == QLatin1String("OnAppInviteReceived")) {
        requireOnlyFields(request, {QStringLiteral("event"), email, name, state, QStringLiteral("app")});
        const MessengerContact contact = contactFields(request, false);
        emit OnAppInviteReceived(contact, stringField(request, QStringLiteral("app")));
    } else if (event == QLatin1String("OnFileTransferInviteReceived")) {
        requireOnlyFields(request, {QStringLiteral("event"), email, name, state, QStringLiteral("file")});
        const MessengerContact contact = contactFields(request, false);
        emit OnFileTransferInviteReceived(contact, stringField(request, QStringLiteral("file")));
    } else if (event == QLatin1String("OnNewerClientAvailable")) {
        requireOnlyFields(request, {QStringLiteral("event"), QStringLiteral("url")});
        emit OnNewerClientAvailable(stringField(request, QStringLiteral("url")));
    } else if (logOnlyEventNames().contains(event)) {
        requireOnlyFields(request, {QStringLiteral("event")});
        emit logOnlyEvent(event);
    } else {
        rejectLine(QStringLiteral("unknown event \"%1\"").arg(event));
    }
    return okReply();
}

QJsonObject SimulatedMessengerClient::handleControl(const QJsonObject& request)
{
    const QString control = stringField(request, QStringLiteral("control"));
    if (control == QLatin1String("setLocalState")) {
        requireOnlyFields(request, {QStringLiteral("control"), QStringLiteral("state")});
        // Changes the state silently; the OnLocalStateChangeResult event is the way to change it
        // and raise the signal as well.
        m_localState = stateField(request, QStringLiteral("state"));
        return okReply();
    }
    if (control == QLatin1String("conversations")) {
        requireOnlyFields(request, {QStringLiteral("control")});
        QJsonObject reply = okReply();
        reply.insert(QStringLiteral("conversations"), QJsonArray::fromStringList(m_conversations));
        return reply;
    }
    rejectLine(QStringLiteral("unknown control \"%1\"").arg(control));
}

} // namespace parlavox
