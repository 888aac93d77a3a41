// A long session through the whole program: messages from the simulated client,
// one at a time (each sent when the previous one was answered), spoken into the
// null sink. Prints the mean reply time of the first and the last messages and
// their ratio, without and with the debug log. A program whose cost per message
// grows with the number of lines it has shown gives a large ratio.
//
//   bench_long_session [messages] [long]
//     messages  how many per run (default 20000)
//     long      also a run where message 100 is 1 000 000 characters long
// The window starts minimized, as a new user's does; one more run has it showing
// the Spoken words page (a first start writes the defaults, then the option is
// turned off with parlavox-reg).
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The first and the last this many replies are compared: 1 000 from 10 000 messages on, else 400.
int windowFor(int messages)
{
    return messages < 10000 ? 400 : 1000;
}

struct Run
{
    double first = 0;
    double last = 0;
    bool ok = false;
};

QByteArray messageLine(int i, int longAt)
{
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("OnTextReceived")},
                      {QStringLiteral("email"), QStringLiteral("friend%1@example.org").arg(i % 7)},
                      {QStringLiteral("name"), QStringLiteral("Friend %1").arg(i % 7)},
                      {QStringLiteral("text"), i == longAt ? QString(1000000, QLatin1Char('a'))
                                                           : QStringLiteral("message number %1, how are you").arg(i)}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
}

double mean(const std::vector<double>& values, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum += values[i];
    return sum / double(count);
}

// Connects to the simulated client; false when it does not answer within 30 s.
bool connectTo(QLocalSocket& socket, const QString& socketPath)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000))
            return true;
        QThread::msleep(20);
    }
    return false;
}

Run session(const QString& binary, int messages, bool debug, int longAt, bool shown)
{
    Run run;
    parlavox::bench::ThrowAwayHome home;
    const QString socketPath = home.socketPath();
    const QProcessEnvironment environment = home.environment();

    if (shown) {
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(binary, {});
        QLocalSocket probe;
        if (!first.waitForStarted(10000) || !connectTo(probe, socketPath))
            return run;
        probe.disconnectFromServer();
        first.terminate();
        first.waitForFinished(30000);
        QProcess reg;
        reg.setProcessEnvironment(environment);
        reg.start(QFileInfo(binary).dir().filePath(QStringLiteral("parlavox-reg")),
                  {QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Parlavox\\General"), QStringLiteral("/v"),
                   QStringLiteral("ShowStartupScreen"), QStringLiteral("/d"), QStringLiteral("0"), QStringLiteral("/f")});
        if (!reg.waitForFinished(30000) || reg.exitCode() != 0)
            return run;
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binary, debug ? QStringList{QStringLiteral("/DEBUG")} : QStringList{});
    if (!process.waitForStarted(10000))
        return run;

    QLocalSocket socket;
    connectTo(socket, socketPath);
    std::vector<double> replies;
    replies.reserve(messages);
    QElapsedTimer clock;
    constexpr int warmUp = 50;
    for (int i = -warmUp; socket.state() == QLocalSocket::ConnectedState && i < messages; ++i) {
        clock.start();
        socket.write(messageLine(i, longAt));
        socket.flush();
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(60000))
                break;
        }
        if (!socket.canReadLine())
            break;
        socket.readLine();
        if (i >= 0)
            replies.push_back(clock.nsecsElapsed() / 1e6);
    }
    socket.disconnectFromServer();
    process.terminate();
    if (!process.waitForFinished(30000))
        process.kill();
    if (int(replies.size()) != messages) {
        std::fprintf(stderr, "bench_long_session: %zu of %d messages answered\n", replies.size(), messages);
        return run;
    }
    const int window = windowFor(messages);
    run.first = mean(replies, longAt >= 0 ? size_t(longAt) + 1 : 0, window);
    run.last = mean(replies, replies.size() - window, window);
    run.ok = true;
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(2 * windowFor(0) + 200, atoi(argv[1])) : 20000;
    const bool withLong = argc > 2;
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/parlavox");
    std::printf("%d messages through the window, reply to reply; mean reply time of messages 1-%d and the last %d\n",
                messages, windowFor(messages), windowFor(messages));
    bool met = true;
    struct Case
    {
        const char* name;
        bool debug;
        int longAt;
        bool shown;
    };
    std::vector<Case> cases{{"no debug log", false, -1, false},
                            {"/DEBUG", true, -1, false},
                            {"no debug log, window showing", false, -1, true}};
    if (withLong)
        cases.push_back({"no debug log, 1 000 000 chars first", false, 100, false});
    for (const Case& c : cases) {
        const Run run = session(binary, messages, c.debug, c.longAt, c.shown);
        if (!run.ok)
            return 1;
        const double ratio = run.last / run.first;
        met = met && ratio <= 1.2;
        std::printf("%-38s first %7.3f ms  last %7.3f ms  ratio %5.2f  goal <= 1.2: %s\n", c.name, run.first,
                    run.last, ratio, ratio <= 1.2 ? "met" : "MISSED");
        std::fflush(stdout);
    }
    return met ? 0 : 2;
}
