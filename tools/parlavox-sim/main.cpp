// parlavox-sim: sends messenger events to a running Parlavox that uses the
// simulated messenger client, one request at a time, each after the reply to
// the previous one.

#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "core/Version.h"
#include "messenger/SimulatedMessengerClient.h"
#include "messenger/SimulatorCommandParser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace parlavox;

namespace {

constexpr int connectTimeoutMs = 5000;
// Bounds a whole exchange, sending and waiting together, not each single wait. The timeout message
// divides it by 1000 as integers, so 30000 reads as 30 seconds, and a value that is not a whole
// number of seconds would be reported rounded down.
constexpr int replyTimeoutMs = 30000;

// UsageError is returned before a connection is tried, so nothing has been sent. Failed can come
// after some requests were already answered, as an error stops the run where it happens.
enum ExitCode
{
    Success = 0,
    Failed = 1,
    UsageError = 2
};

void printTo(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Flushed at once so that output into a pipe or file appears before the next request or sleep,
    // not when the program ends.
    std::fflush(stream);
}

// Used once the command line has been accepted; main catches the error, prints it and returns
// Failed.
[[noreturn]] void fail(const QString& message)
{
    throw ProgramError(MessengerUnavailableError, message, QStringLiteral("parlavox-sim"));
}

void connectTo(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectTimeoutMs)) {
        QString reason = socket.errorString();
        if (socket.error() == QLocalSocket::ServerNotFoundError)
            reason = QStringLiteral("no such socket");
        else if (socket.error() == QLocalSocket::ConnectionRefusedError)
            reason = QStringLiteral("connection refused");
        fail(QStringLiteral("nothing listens on %1 (%2); is Parlavox running with PARLAVOX_MESSENGER=sim?")
                 .arg(path, reason));
    }
}

// Sends one request and blocks until its reply line arrives, so requests never overlap. Returns
// the reply only if it reports success; every other outcome throws and ends the run.
QJsonObject exchange(QLocalSocket& socket, const QJsonObject& request)
{
    // Shared by both loops below: if sending takes 10 s, 20 s are left for the reply.
    const QDeadlineTimer deadline(replyTimeoutMs);
    // Compact JSON contains no raw line breaks, so the newline marks the end of the request.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            fail(QStringLiteral("cannot send to the program: %1").arg(socket.errorString()));
    }
    // A reply may arrive in pieces, so reading waits for a full line.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired())
            fail(QStringLiteral("no answer from the program within %1 seconds").arg(replyTimeoutMs / 1000));
        // The wait can fail because the other side closed right after answering. The second
        // canReadLine() keeps such a reply from being reported as a closed connection.
        if (!socket.waitForReadyRead(int(deadline.remainingTime())) && !socket.canReadLine()) {
            if (socket.state() != QLocalSocket::ConnectedState)
                fail(QStringLiteral("the program closed the connection without answering"));
            if (deadline.hasExpired())
                fail(QStringLiteral("no answer from the program within %1 seconds").arg(replyTimeoutMs / 1000));
        }
    }
    const QJsonDocument reply = QJsonDocument::fromJson(socket.readLine());
    if (!reply.isObject())
        fail(QStringLiteral("the program gave an answer that is not a JSON object"));
    const QJsonObject answer = reply.object();
    // A missing "ok", or one that is not a boolean, converts to false and counts as a refusal.
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        fail(QStringLiteral("the program answered: %1")
                 .arg(answer.value(QStringLiteral("error")).toString(QStringLiteral("(no reason given)"))));
    }
    return answer;
}

void run(QLocalSocket& socket, const SimulatorCommandParser::Command& command)
{
    // Nothing is sent while sleeping, and the connection stays open. Fractions work: 0.5 waits 500
    // ms.
    if (command.kind == SimulatorCommandParser::Command::Kind::Sleep) {
        std::this_thread::sleep_for(std::chrono::duration<double>(command.sleepSeconds));
        return;
    }
    // A command may hold several requests. The first that fails throws, and those after it are not
    // sent.
    for (const QJsonObject& request : command.requests) {
        const QJsonObject answer = exchange(socket, request);
        if (command.printConversations) {
            QString lines;
            // Without a "conversations" array the loop has nothing to visit and an empty text is
            // printed.
            for (const QJsonValue& address : answer.value(QStringLiteral("conversations")).toArray())
                lines += address.toString() + QLatin1Char('\n');
            printTo(stdout, lines);
        }
    }
}

struct PlayLine
{
    // Line number in the play file, counted from 1, for error messages.
    int number;
    SimulatorCommandParser::Command command;
};

// All lines are checked before the first is sent, so a typo does not leave a scenario half played.
QList<PlayLine> readPlayFile(const QString& path)
{
    const std::optional<QStringList> lines = readUserTextLines(path);
    if (!lines)
        throw ProgramError(RuntimeError::FileNotFound, QStringLiteral("cannot find the play file %1").arg(path));
    QList<PlayLine> commands;
    for (qsizetype i = 0; i < lines->size(); ++i) {
        try {
            const QStringList words = SimulatorCommandParser::splitLine(lines->at(i));
            if (!words.isEmpty())
                commands.append(
                    {int(i + 1), SimulatorCommandParser::parse(words, SimulatorCommandParser::Context::PlayFile)});
        } catch (const ProgramError& error) {
            // Puts the file and line in front of the description, as in "demo.txt:3: ...", and
            // keeps the error's number and source.
            throw ProgramError(error.number(),
                               QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(error.description()),
                               error.source());
        }
    }
    return commands;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);

    // --version among the options before the command word, as --help is.
    for (const QString& word : app.arguments().mid(1)) {
        // The search ends at the first word without a dash, so a --version after the command word
        // is left to the parser.
        if (!word.startsWith(QLatin1Char('-')))
            break;
        if (word == QLatin1String("--version")) {
            printTo(stdout, QStringLiteral("parlavox-sim %1\n").arg(plainVersionText()));
            return Success;
        }
    }

    SimulatorCommandParser::Command command;
    QList<PlayLine> playLines;
    try {
        command = SimulatorCommandParser::parse(app.arguments().mid(1));
        if (command.kind == SimulatorCommandParser::Command::Kind::Help) {
            printTo(stdout, SimulatorCommandParser::usage());
            return Success;
        }
        // Read here, before connecting, so that a missing or faulty play file ends as a usage
        // error.
        if (command.kind == SimulatorCommandParser::Command::Kind::Play)
            playLines = readPlayFile(command.playFile);
    } catch (const ProgramError& error) {
        // section(..., 0, 0) takes just the first line of the usage text.
        printTo(stderr, QStringLiteral("parlavox-sim: %1\n%2Try 'parlavox-sim --help' for more information.\n")
                            .arg(error.description(), SimulatorCommandParser::usage().section(QLatin1Char('\n'), 0, 0) +
                                                          QLatin1Char('\n')));
        return UsageError;
    }

    const QString path =
        command.socketPath.isEmpty() ? SimulatedMessengerClient::defaultSocketPath() : command.socketPath;
    QLocalSocket socket;
    // Stays 0 until a play line starts, so connection errors and single commands are reported
    // without a file and line.
    int lineNumber = 0;
    try {
        // Whoever owns the socket receives what is sent: only the user's own is used.
        if (const auto problem = SimulatedMessengerClient::socketProblem(path, false))
            throw ProgramError(MessengerUnavailableError, *problem);
        connectTo(socket, path);
        if (command.kind == SimulatorCommandParser::Command::Kind::Play) {
            for (const PlayLine& line : playLines) {
                // Set before the line runs, so that the handler below names the line that failed.
                lineNumber = line.number;
                run(socket, line.command);
            }
        } else {
            run(socket, command);
        }
    } catch (const ProgramError& error) {
        const QString where =
            lineNumber > 0 ? QStringLiteral("%1:%2: ").arg(command.playFile).arg(lineNumber) : QString();
        printTo(stderr, QStringLiteral("parlavox-sim: %1%2\n").arg(where, error.description()));
        return Failed;
    }
    socket.disconnectFromServer();
    return Success;
}
