#include "program/InstanceChannel.h"

#include "core/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <algorithm>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace parlavox {

namespace {

constexpr qint64 kLongestRequest = 320; // "show" and an activation token
constexpr int kConnectTimeoutMs = 2000;

struct Name
{
    InstanceAction::Kind kind;
    const char* word;
};
constexpr Name kNames[] = {
    {InstanceAction::Kind::Repeat, "repeat"}, {InstanceAction::Kind::Stop, "stop"},
    {InstanceAction::Kind::Show, "show"},     {InstanceAction::Kind::Mute, "mute"},
    {InstanceAction::Kind::Unmute, "unmute"}, {InstanceAction::Kind::ToggleMute, "toggle-mute"},
    {InstanceAction::Kind::Quit, "quit"},
};

// The user at the other end of a connected local socket; -1 when it cannot be told.
long peerUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return long(credentials.uid);
}

} // namespace

bool InstanceAction::isActivationToken(QByteArrayView token)
{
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
        const int number = words.size() == 2 ? words.at(1).toInt(&ok) : 0;
        if (!ok || number < 1 || number > 4)
            return std::nullopt;
        return InstanceAction{Kind::Repeat, number, {}};
    }
    return std::nullopt;
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
}

InstanceChannel::~InstanceChannel()
{
    if (m_server.isListening()) {
        m_server.close(); // removes the socket file
    }
}

QString InstanceChannel::socketPath(QString* why)
{
    const QString folder = userRuntimeFolder();
    if (const std::optional<QString> problem = makePrivateFolder(folder)) {
        if (why)
            *why = *problem;
        return {};
    }
    return QDir(folder).filePath(QStringLiteral("parlavox.sock"));
}

QString InstanceChannel::listen()
{
    QString why;
    m_path = socketPath(&why);
    if (m_path.isEmpty())
        return why;
    // The lock makes us the only instance: what is left there is a dead one's socket.
    QLocalServer::removeServer(m_path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_path))
        return QStringLiteral("cannot listen on %1: %2").arg(m_path, m_server.errorString());
    // Qt gives the owner rwx; a socket needs no execute bit.
    ::chmod(QFile::encodeName(m_path).constData(), 0600);
    return {};
}

void InstanceChannel::serve(InstanceActions* actions)
{
    m_actions = actions;
    const QList<QPointer<QLocalSocket>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<QLocalSocket>& socket : waiting) {
        if (socket)
            readRequest(socket);
    }
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (peerUser(socket->socketDescriptor()) != long(::geteuid())) {
            std::fprintf(stderr, "parlavox: refused an action from another user\n");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceChannel::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestRequest)
            socket->abort();
        return;
    }
    if (!m_actions) {
        // Start-up is not done yet: the request waits for it.
        if (!m_waiting.contains(socket))
            m_waiting.append(socket);
        return;
    }
    const QByteArray line = socket->readLine(kLongestRequest + 1);
    socket->disconnect(this); // one request per connection
    const std::optional<InstanceAction> action = InstanceAction::fromRequest(line);
    if (!action) {
        answer(socket, "refused unknown action");
        return;
    }
    const QString refusal = m_actions->takeAction(*action);
    answer(socket, refusal.isEmpty() ? QByteArray("ok") : "refused " + refusal.simplified().toUtf8());
}

void InstanceChannel::answer(QLocalSocket* socket, const QByteArray& line)
{
    socket->write(line + '\n');
    // Written now: after a quit the event loop may not run again.
    socket->waitForBytesWritten(1000);
    socket->disconnectFromServer();
}

InstanceChannel::Answer InstanceChannel::send(const InstanceAction& action, int timeoutMs)
{
    using Status = Answer::Status;
    QString why;
    const QString path = socketPath(&why);
    if (path.isEmpty())
        return {Status::Failed, QStringLiteral("no private runtime folder: %1").arg(why)};
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        if (socket.error() == QLocalSocket::ServerNotFoundError ||
            socket.error() == QLocalSocket::ConnectionRefusedError)
            return {Status::NoInstance, {}};
        return {Status::Failed, QStringLiteral("cannot reach Parlavox on %1: %2").arg(path, socket.errorString())};
    }
    if (peerUser(socket.socketDescriptor()) != long(::geteuid()))
        return {Status::Failed, QStringLiteral("%1 is held by another user").arg(path)};
    socket.write(action.request() + '\n');
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return {Status::Failed, QStringLiteral("cannot send to Parlavox: %1").arg(socket.errorString())};
    }
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForReadyRead(0))
            return {Status::Failed, QStringLiteral("Parlavox ended before it took the action")};
        if (deadline.hasExpired())
            return {Status::Failed,
                    QStringLiteral("Parlavox did not answer within %1 seconds").arg(timeoutMs / 1000)};
        socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
    const QByteArray line = socket.readLine().trimmed();
    if (line == "ok")
        return {Status::Taken, {}};
    if (line.startsWith("refused "))
        return {Status::Refused, QString::fromUtf8(line.mid(8))};
    return {Status::Failed, QStringLiteral("Parlavox gave an answer this command does not know")};
}

} // namespace parlavox
