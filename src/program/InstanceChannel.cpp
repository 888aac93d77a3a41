/*
 * Carries one-line requests from a command to the running instance over a Unix socket, and the
 * answers back. On the instance's side the event loop drives it: listen() finds a folder,
 * acceptConnections() takes peers in, readConnection() gathers a line, and take() has the action
 * done and answers. Requests that are complete before serve() names a receiver wait in
 * m_connections, keyed by rising ids. On the command's side send() and answers() connect and share
 * exchange() for the talk. A timer compares the socket file's device and inode with those noted in
 * listenAt() and listens anew when they differ.
 */
#include "program/InstanceChannel.h"

#include "core/PrivateFolder.h"
#include "program/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace parlavox {

namespace {

// The longest valid request is "show", a blank and a token of 255 bytes: 4 + 1 + 255 = 260 bytes,
// which leaves room for stray blanks. If tokens may grow, this limit has to grow with them, or
// readConnection() drops the request unanswered.
constexpr qint64 kLongestRequest = 320; // "show" and an activation token
constexpr int kConnectTimeoutMs = 2000;
constexpr int kAcceptPauseMs = 200;
constexpr int kListenBacklog = 64;
const QString kSocketName = QStringLiteral("parlavox.sock");

struct Name
{
    InstanceAction::Kind kind;
    const char* word;
};
// One table for both directions: request() looks a word up by its kind, fromRequest() a kind by
// its word. A new kind needs an entry here, or its request is an empty line that the other side
// refuses.
constexpr Name kNames[] = {
    {InstanceAction::Kind::Repeat, "repeat"}, {InstanceAction::Kind::Stop, "stop"},
    {InstanceAction::Kind::Show, "show"},     {InstanceAction::Kind::Mute, "mute"},
    {InstanceAction::Kind::Unmute, "unmute"}, {InstanceAction::Kind::ToggleMute, "toggle-mute"},
    {InstanceAction::Kind::Quit, "quit"},
};

// The user at the other end of a connected local socket; -1 when it cannot be told.
long peerUser(qintptr descriptor)
{
    // The kernel fills this in, not the peer. Callers compare the result with their own geteuid(),
    // so the -1 of a failed lookup turns the peer away like a stranger.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return long(credentials.uid);
}

QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isPing(const QByteArray& line)
{
    return line.simplified() == "ping";
}

// The address of a socket path; false for one that does not fit.
bool socketAddress(const QByteArray& path, sockaddr_un& address)
{
    // Zeroing the whole address also ends the path with a zero byte. The path must therefore be
    // shorter than sun_path: with Linux's 108 bytes, 107 fit and 108 are refused.
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Whether a program listens on the socket at `path`; it is asked without waiting.
bool somethingListens(const QByteArray& path)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    // Non-blocking, so that a busy listener cannot hold this up. The socket file of a program that
    // has ended refuses the connection at once, which is how a leftover is told from a live one.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A full queue (EAGAIN) still means someone listens.
    const bool listens =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(fd);
    return listens;
}

bool processRuns(qint64 pid)
{
    // Signal 0 sends nothing and just tests whether the process exists; EPERM means it does, under
    // another user. Zero and negative numbers are kept out because kill() takes them for process
    // groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Sends one request line on a connected socket and reads the answer line; nothing,
// with `failure` set, when there is none by the deadline.
std::optional<QByteArray> exchange(QLocalSocket& socket, const QByteArray& request, const QDeadlineTimer& deadline,
                                   int timeoutMs, QString* failure)
{
    socket.write(request + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            *failure = QStringLiteral("cannot send to Parlavox: %1").arg(socket.errorString());
            return std::nullopt;
        }
    }
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForReadyRead(0)) {
            *failure = QStringLiteral("Parlavox ended before it took the action");
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            *failure = QStringLiteral("Parlavox did not answer within %1 seconds").arg(timeoutMs / 1000);
            return std::nullopt;
        }
        socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
    return socket.readLine().trimmed();
}

} // namespace

bool InstanceAction::isActivationToken(QByteArrayView token)
{
    // A blank would split the token into two words and a line break would end the request early.
    // Bytes from 0x80 on fail whether char is signed (negative, so below a blank) or unsigned
    // (above 0x7f).
    return !token.isEmpty() && token.size() <= 255 &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

QByteArray InstanceAction::request() const
{
    for (const Name& name : kNames) {
        if (name.kind != kind)
            continue;
        if (kind == Kind::Repeat)
            return QByteArray(name.word) + ' ' + QByteArray::number(repeatNumber);
        // A token that breaks the rules is left out and a plain "show" goes out instead: the
        // window may then not be raised, but the action still arrives.
        if (kind == Kind::Show && isActivationToken(activationToken))
            return QByteArray(name.word) + ' ' + activationToken;
        return QByteArray(name.word);
    }
    return {};
}

std::optional<InstanceAction> InstanceAction::fromRequest(QByteArrayView line)
{
    const QList<QByteArray> words = line.toByteArray().simplified().split(' ');
    for (const Name& name : kNames) {
        if (words.front() != name.word)
            continue;
        if (name.kind == Kind::Show && words.size() == 2) {
            if (!isActivationToken(words.at(1)))
                return std::nullopt;
            return InstanceAction{Kind::Show, 0, words.at(1)};
        }
        if (name.kind != Kind::Repeat)
            return words.size() == 1 ? std::optional(InstanceAction{name.kind, 0, {}}) : std::nullopt;
        bool ok = false;
        // `ok` stays false unless there are exactly two words and the second is a number, so
        // "repeat" alone fails like "repeat x". "repeat 2" gives 2; "repeat 5" is out of range.
        const int number = words.size() == 2 ? words.at(1).toInt(&ok) : 0;
        if (!ok || number < 1 || number > 4)
            return std::nullopt;
        return InstanceAction{Kind::Repeat, number, {}};
    }
    return std::nullopt;
}

// A peer of the channel: its descriptor, what it sent, and its request line once complete.
struct InstanceChannel::Connection
{
    explicit Connection(int descriptor) : fd(descriptor) {}
    ~Connection()
    {
        // The notifier has to go while the descriptor is still open. Left to the member's own
        // destruction it would outlive the close and watch a number the system may already have
        // given out again.
        notifier.reset();
        ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    QByteArray received;
    QByteArray line;
    bool complete = false; // the line is in; it waits for serve() when it came before
    std::unique_ptr<QSocketNotifier> notifier;
};

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent)
{
    m_socketCheck.setInterval(SocketCheckMs);
    connect(&m_socketCheck, &QTimer::timeout, this, &InstanceChannel::lookAfterSocket);
    m_acceptPause.setSingleShot(true);
    m_acceptPause.setInterval(kAcceptPauseMs);
    connect(&m_acceptPause, &QTimer::timeout, this, [this] {
        if (m_listenerNotifier)
            m_listenerNotifier->setEnabled(true);
    });
}

InstanceChannel::~InstanceChannel()
{
    m_connections.clear();
    stopListening(true);
}

QStringList InstanceChannel::socketFolders()
{
    QStringList folders{QDir::cleanPath(userRuntimeFolder())};
    const QString cache = QDir::cleanPath(privateCacheFolder());
    if (!folders.contains(cache))
        folders << cache;
    return folders;
}

QString InstanceChannel::defaultSocketPath()
{
    return QDir(socketFolders().front()).filePath(kSocketName);
}

QString InstanceChannel::listen()
{
    // Started before the first attempt, so that a failed one is repeated at the next check.
    if (!m_socketCheck.isActive())
        m_socketCheck.start();
    if (m_listener >= 0)
        return {};
    QStringList problems;
    for (const QString& folder : socketFolders()) {
        if (const std::optional<QString> problem = makeSocketFolder(folder)) {
            problems << *problem;
            continue;
        }
        const QString why = listenAt(QDir(folder).filePath(kSocketName));
        if (why.isEmpty())
            return {};
        problems << why;
    }
    return problems.join(QStringLiteral("; "));
}

QString InstanceChannel::listenAt(const QString& path)
{
    if (const std::optional<QString> problem = socketPathProblem(path))
        return *problem;
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    // lstat() does not follow a symbolic link, so a link put at this path counts as something that
    // is not a socket and is left alone.
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return QStringLiteral("%1 exists and is not a socket; it is left alone").arg(path);
        if (info.st_uid != ::geteuid())
            return QStringLiteral("%1 belongs to another user (%2); it is not used").arg(path).arg(info.st_uid);
        // Only this instance holds the lock of its home; a socket that answers is another
        // home's program, and stays.
        if (somethingListens(native))
            return QStringLiteral("another program listens on %1").arg(path);
        // What is left is a dead instance's socket.
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return QStringLiteral("the old socket %1 cannot be removed: %2").arg(path, reason());
    } else if (errno != ENOENT) {
        return QStringLiteral("%1 cannot be checked: %2").arg(path, reason());
    }

    sockaddr_un address;
    socketAddress(native, address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return QStringLiteral("cannot listen on %1: %2").arg(path, reason());
    // bind() makes the socket file with whatever mode the umask leaves. No peer can connect before
    // listen(), and the chmod() to 0600 comes ahead of it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const QString why = QStringLiteral("cannot listen on %1: %2").arg(path, reason());
        ::close(fd);
        return why;
    }
    // The folder is the user's alone; the socket needs no execute bit and nothing for others.
    if (::chmod(native.constData(), 0600) != 0 || ::listen(fd, kListenBacklog) != 0 ||
        ::lstat(native.constData(), &info) != 0) {
        // The reason is taken first, before the clean-up can change errno. The file made by bind()
        // has to go too, or it would lie there as a leftover.
        const QString why = QStringLiteral("cannot listen on %1: %2").arg(path, reason());
        ::unlink(native.constData());
        ::close(fd);
        return why;
    }
    m_listener = fd;
    m_path = path;
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    m_listenerNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_listenerNotifier.get(), &QSocketNotifier::activated, this, &InstanceChannel::acceptConnections);
    return {};
}

void InstanceChannel::stopListening(bool removeSocket)
{
    // The notifier goes before its descriptor closes. Peers already accepted stay in m_connections
    // and are still served.
    m_listenerNotifier.reset();
    if (m_listener >= 0) {
        const QByteArray native = QFile::encodeName(m_path);
        struct stat info
        {
        };
        // Only the socket this channel made: another in its place is not this channel's to remove.
        if (removeSocket && ::lstat(native.constData(), &info) == 0 && info.st_dev == m_socketDevice &&
            info.st_ino == m_socketInode)
            ::unlink(native.constData());
        ::close(m_listener);
        m_listener = -1;
    }
    m_path.clear();
}

void InstanceChannel::lookAfterSocket()
{
    if (!m_path.isEmpty()) {
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(m_path).constData(), &info) == 0 && info.st_dev == m_socketDevice &&
            info.st_ino == m_socketInode)
            return;
        // Removed (its runtime folder too, perhaps), or something else put in its place.
        stopListening(false);
        const QString why = listen();
        // After a failed listen() m_path is empty, so the receiver can tell the two outcomes apart
        // by the path.
        emit moved(m_path, why);
        return;
    }
    // Without a channel it is tried again each time; only a success is told.
    listen();
    if (!m_path.isEmpty())
        emit moved(m_path, QString());
}

void InstanceChannel::serve(InstanceActions* actions)
{
    m_actions = actions;
    if (!actions)
        return;
    // The ids are gathered first: an action may let events run that add or drop connections, which
    // could spoil a running iteration over the map. takeOut() then skips an id that has gone
    // meanwhile.
    std::vector<quint64> ready;
    for (const auto& [id, connection] : m_connections) {
        if (connection->complete)
            ready.push_back(id);
    }
    for (const quint64 id : ready) {
        if (std::unique_ptr<Connection> connection = takeOut(id))
            take(std::move(connection));
    }
}

qsizetype InstanceChannel::idleCount() const
{
    return std::count_if(m_connections.begin(), m_connections.end(),
                         [](const auto& entry) { return !entry.second->complete; });
}

void InstanceChannel::acceptConnections()
{
    for (;;) {
        // Looked at again on each round, since readConnection() below can run an action, and the
        // events it lets run may stop the listener.
        if (m_listener < 0)
            return;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) && m_listenerNotifier) {
                // No descriptor left for now: the peers wait in the queue meanwhile.
                m_listenerNotifier->setEnabled(false);
                // The waiting peers keep the descriptor readable, so without this pause the
                // notifier would fire again and again with nothing gained.
                m_acceptPause.start();
            }
            return;
        }
        if (peerUser(fd) != long(::geteuid())) {
            std::fprintf(stderr, "parlavox: refused an action from another user\n");
            ::close(fd);
            continue;
        }
        if (qsizetype(m_connections.size()) >= MaxWaiting) {
            // The peer that has waited longest without sending its line makes room.
            const auto oldest = std::find_if(m_connections.begin(), m_connections.end(),
                                             [](const auto& entry) { return !entry.second->complete; });
            if (oldest == m_connections.end()) {
                ::close(fd);
                continue;
            }
            m_connections.erase(oldest);
        }
        // Ids just count up, so a late timer cannot hit a newer peer, as it could with a
        // descriptor number the system reuses.
        const quint64 id = m_nextId++;
        auto connection = std::make_unique<Connection>(fd);
        connection->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this, id] { readConnection(id); });
        m_connections.emplace(id, std::move(connection));
        QTimer::singleShot(RequestTimeoutMs, this, [this, id] { dropIfIdle(id); });
        readConnection(id);
    }
}

void InstanceChannel::readConnection(quint64 id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end() || found->second->complete)
        return;
    Connection& connection = *found->second;
    bool ended = false; // the peer sends no more: what came is its request
    for (;;) {
        char buffer[512];
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection.received.append(buffer, got);
            // Stopping here bounds the memory a peer can take: at most 320 bytes held plus one
            // read of 512, so 832.
            if (connection.received.contains('\n') || connection.received.size() > kLongestRequest)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A zero means that the peer has finished sending. EAGAIN means that nothing more is there
        // for now; other errors end the request as well.
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    const qsizetype end = connection.received.indexOf('\n');
    if (end < 0 && !ended && connection.received.size() <= kLongestRequest)
        return;
    const QByteArray line = end >= 0 ? connection.received.left(end) : connection.received;
    // A line of 321 bytes, or a peer that leaves without a byte, is dropped with no answer. An
    // empty line that does end in a line break goes on and is refused by take().
    if (line.size() > kLongestRequest || (end < 0 && line.isEmpty())) {
        m_connections.erase(found);
        return;
    }
    // One request per connection: nothing after it is read.
    connection.line = line;
    connection.received.clear();
    connection.complete = true;
    // Nobody reads this descriptor any more, so further data or a hang-up would make the notifier
    // fire without end.
    connection.notifier->setEnabled(false);
    // Start-up is not done yet: the request waits for it (a ping needs no window).
    if (!m_actions && !isPing(line))
        return;
    take(takeOut(id));
}

void InstanceChannel::dropIfIdle(quint64 id)
{
    const auto found = m_connections.find(id);
    if (found != m_connections.end() && !found->second->complete)
        m_connections.erase(found);
}

std::unique_ptr<InstanceChannel::Connection> InstanceChannel::takeOut(quint64 id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return nullptr;
    std::unique_ptr<Connection> connection = std::move(found->second);
    m_connections.erase(found);
    return connection;
}

void InstanceChannel::take(std::unique_ptr<Connection> connection)
{
    QByteArray reply;
    if (isPing(connection->line)) {
        reply = "ok";
    } else if (const std::optional<InstanceAction> action = InstanceAction::fromRequest(connection->line)) {
        // The action may let events run, even close the program; the connection is this
        // call's own meanwhile, so nothing that runs can take it away.
        const QString refusal = m_actions->takeAction(*action);
        // simplified() folds line breaks in the refusal into blanks, since a line break would end
        // the answer too early.
        reply = refusal.isEmpty() ? QByteArray("ok") : "refused " + refusal.simplified().toUtf8();
    } else {
        reply = "refused unknown action";
    }
    reply += '\n';
    // A short line goes out at once; a peer that has gone away gets nothing, silently.
    ::send(connection->fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
}

InstanceChannel::Answer InstanceChannel::send(const InstanceAction& action, int timeoutMs)
{
    using Status = Answer::Status;
    const SingleInstance::Record record = SingleInstance::readRecord();
    // The record has three cases: no place written, an empty one for an instance that has no
    // channel, and a path. The empty one counts while that process lives; after its end the
    // default place is tried.
    if (record.socketPath && record.socketPath->isEmpty() && processRuns(record.pid))
        return {Status::Failed, QStringLiteral("Parlavox (PID %1) runs without its channel for actions").arg(record.pid)};
    // Where the lock file says, else where an instance that wrote no place listens.
    QStringList paths;
    if (record.socketPath && !record.socketPath->isEmpty())
        paths << *record.socketPath;
    if (!paths.contains(defaultSocketPath()))
        paths << defaultSocketPath();

    const QStringList folders = socketFolders();
    // One limit for the whole search: time spent connecting is taken from the time left for the
    // answer.
    const QDeadlineTimer deadline(timeoutMs);
    QString failure;
    for (const QString& path : paths) {
        // What others may do in a folder of the channel is taken away before it is trusted.
        const QString folder = QFileInfo(path).absolutePath();
        if (folders.contains(folder) && QFileInfo(folder).isDir()) {
            if (const std::optional<QString> problem = makeSocketFolder(folder)) {
                failure = QStringLiteral("no private runtime folder: %1").arg(*problem);
                continue;
            }
        }
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(kConnectTimeoutMs)) {
            // These two errors mean that nobody listens there. They leave `failure` empty, so that
            // the end result can be NoInstance.
            if (socket.error() != QLocalSocket::ServerNotFoundError &&
                socket.error() != QLocalSocket::ConnectionRefusedError)
                failure = QStringLiteral("cannot reach Parlavox on %1: %2").arg(path, socket.errorString());
            continue;
        }
        // Checked before anything is written, so that another user's process gets no request.
        if (peerUser(socket.socketDescriptor()) != long(::geteuid())) {
            failure = QStringLiteral("%1 is held by another user").arg(path);
            continue;
        }
        const std::optional<QByteArray> line = exchange(socket, action.request(), deadline, timeoutMs, &failure);
        // No second path is tried after this point: the instance may have taken the action
        // already, and a second request could run it twice.
        if (!line)
            return {Status::Failed, failure};
        if (*line == "ok")
            return {Status::Taken, {}};
        if (line->startsWith("refused "))
            return {Status::Refused, QString::fromUtf8(line->mid(8))};
        return {Status::Failed, QStringLiteral("Parlavox gave an answer this command does not know")};
    }
    if (!failure.isEmpty())
        return {Status::Failed, failure};
    return {Status::NoInstance, {}};
}

bool InstanceChannel::answers(const QString& path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    // At least 1 ms, so that a deadline already used up still gets one real attempt.
    if (!socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1))))
        return false;
    if (peerUser(socket.socketDescriptor()) != long(::geteuid()))
        return false;
    QString failure;
    // Any answer line will do: an instance of an earlier version refuses the ping, and answers.
    return exchange(socket, QByteArrayLiteral("ping"), deadline, timeoutMs, &failure).has_value();
}

} // namespace parlavox
