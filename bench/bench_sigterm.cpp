// Time from SIGTERM to the end of the program while the simulated client has a
// backlog of lines to handle, beside the same time with nothing queued,
// measured in the same run. Prints both, their ratio, how many queued lines
// were still handled after the signal, the exit status and whether the
// shutdown saved the settings.
//
//   bench_sigterm [lines] [rounds]   (default 3000 lines, 3 rounds; offscreen, null audio)
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using parlavox::bench::median;

namespace {

QByteArray logText(const QString& folder)
{
    QByteArray all;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

struct Round
{
    double ms = -1;
    int exitCode = -1;
    qsizetype handledAfterSignal = 0;
    bool saved = false;
};

// One start: waits for start-up, queues `lines` messages, waits for the first
// answer, then sends SIGTERM and times the end.
Round runOnce(const QProcessEnvironment& environment, const QString& binary, const QString& socketPath,
              const QString& logFolder, int lines)
{
    Round round;
    QDir(logFolder).removeRecursively();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binary, {QStringLiteral("/DEBUG")});
    if (!process.waitForStarted(10000))
        return round;
    QElapsedTimer waiting;
    waiting.start();
    while (!logText(logFolder).contains("Form_Load Startup - Completed")) {
        if (waiting.elapsed() > 60000 || process.state() == QProcess::NotRunning)
            return round;
        QThread::msleep(5);
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return round;
    if (lines > 0) {
        QByteArray backlog;
        for (int i = 0; i < lines; ++i) {
            const QJsonObject line{{QStringLiteral("event"), QStringLiteral("OnTextReceived")},
                                   {QStringLiteral("email"), QStringLiteral("bob@example.org")},
                                   {QStringLiteral("name"), QStringLiteral("Bob")},
                                   {QStringLiteral("text"), QStringLiteral("queued message number %1").arg(i)}};
            backlog += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        }
        socket.write(backlog);
        // The program is busy with the backlog once the first answer is back.
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(10000))
                return round;
        }
    }
    // Everything the socket holds now was answered before the signal.
    socket.waitForReadyRead(0);
    socket.readAll();

    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    qsizetype after = 0;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        if (socket.waitForReadyRead(1))
            after += socket.readAll().count('\n');
        process.waitForFinished(1);
    }
    round.ms = clock.nsecsElapsed() / 1e6;
    after += socket.readAll().count('\n');
    round.handledAfterSignal = after;
    round.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QByteArray log = logText(logFolder);
    round.saved = log.contains("Form_QueryUnLoad Saving settings to the registry") &&
                  log.contains("Form_UnLoad Unloading forms");
    return round;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, atoi(argv[1])) : 3000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString bin = QCoreApplication::applicationDirPath();

    parlavox::bench::ThrowAwayHome home;
    const QString socketPath = home.socketPath();
    const QProcessEnvironment environment = home.environment();
    const QString logFolder = home.dataFolder() + QStringLiteral("/DebugLogs");
    const QString binary = bin + QStringLiteral("/parlavox");

    // A first start stores a new user's defaults; it is not counted.
    runOnce(environment, binary, socketPath, logFolder, 0);

    std::vector<double> idle, busy;
    qsizetype handledAfter = 0;
    bool allZero = true, allSaved = true;
    for (int i = 0; i < rounds; ++i) {
        const Round quiet = runOnce(environment, binary, socketPath, logFolder, 0);
        const Round loaded = runOnce(environment, binary, socketPath, logFolder, lines);
        if (quiet.ms < 0 || loaded.ms < 0) {
            std::fprintf(stderr, "bench_sigterm: round %d did not start or end\n", i);
            return 1;
        }
        idle.push_back(quiet.ms);
        busy.push_back(loaded.ms);
        handledAfter = std::max(handledAfter, loaded.handledAfterSignal);
        allZero = allZero && quiet.exitCode == 0 && loaded.exitCode == 0;
        allSaved = allSaved && quiet.saved && loaded.saved;
    }
    const double idleMedian = median(idle);
    const double busyMedian = median(busy);
    std::printf("SIGTERM to exit, nothing queued      %8.1f ms (median of %d)\n", idleMedian, rounds);
    std::printf("SIGTERM to exit, %5d lines queued  %8.1f ms (median of %d; goal <= 1000 ms)\n", lines, busyMedian,
                rounds);
    std::printf("ratio                                %8.2f\n", busyMedian / idleMedian);
    std::printf("lines answered after the signal      %8lld (most in one round)\n",
                static_cast<long long>(handledAfter));
    std::printf("exit status 0 every time             %8s\n", allZero ? "yes" : "no");
    std::printf("shutdown saved every time            %8s\n", allSaved ? "yes" : "no");
    return allZero && allSaved ? 0 : 1;
}
