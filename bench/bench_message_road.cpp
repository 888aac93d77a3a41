// Reply time of one incoming message through the whole program against an
// event that is only logged (OnUserJoin), both on the simulated client's
// socket one line at a time, each line sent once the one before is answered.
// Two programs run side by side, one with the debug log off and one with it
// on (/DEBUG); their lines are interleaved so both see the same machine.
// The sender is the last of the contacts in the table, so a look-up that
// walks the table pays for all of them. The window is not showing (the program
// sits in the tray, as it usually does).
//
//   bench_message_road [rounds] [contacts]   (default 400 rounds, 10 000 contacts;
//                                              offscreen, null audio)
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
#include <memory>
#include <vector>

using parlavox::bench::median;

namespace {

constexpr int kBlock = 10;

void writeContacts(const QString& dataFolder, int count)
{
    QDir().mkpath(dataFolder);
    QFile file(dataFolder + QStringLiteral("/Parlavox.Lst"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (int i = 0; i < count; ++i)
        file.write(QStringLiteral("user%1@example.org\r\nUser %1\r\n\r\n%2\r\nFalse\r\n10\r\nFalse\r\n")
                       .arg(i)
                       .arg(i % 2 ? QStringLiteral("F") : QStringLiteral("M"))
                       .toUtf8());
}

// One running program in a home of its own, talked to over its simulated client.
class Program
{
public:
    Program(const QString& name, const QStringList& arguments, int contacts) : m_name(name)
    {
        // Offscreen has no tray, so the window stays shown and each message repaints it;
        // on a display with a tray host (QT_QPA_PLATFORM=xcb) it waits in the tray, as at a desktop.
        writeContacts(m_home.dataFolder(), contacts);
        m_socketPath = m_home.socketPath();
        const QProcessEnvironment& environment = m_home.environment();
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_arguments = arguments;
    }

    ~Program() { stop(); }

    // Starts the program and connects once it listens and answers. The first
    // start stores a new user's defaults and shows the window; it is ended and
    // the program started again, so it runs in the tray as it usually does.
    bool ready()
    {
        const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/parlavox");
        m_process.start(binary, m_arguments);
        if (!connected())
            return false;
        stop();
        m_socket.abort();
        m_process.start(binary, m_arguments);
        return connected();
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(30000))
                m_process.kill();
        }
    }

    bool connected()
    {
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer waiting;
        waiting.start();
        while (waiting.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            m_socket.connectToServer(m_socketPath);
            if (m_socket.waitForConnected(1000))
                return exchange(QJsonObject{{QStringLiteral("control"), QStringLiteral("conversations")}}) >= 0;
            m_socket.abort();
            QThread::msleep(5);
        }
        std::fprintf(stderr, "bench_message_road: the %s program did not start\n", qPrintable(m_name));
        return false;
    }

    // Sends one line and waits for its answer; milliseconds, -1 on failure.
    double exchange(const QJsonObject& line)
    {
        const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
        QElapsedTimer clock;
        clock.start();
        m_socket.write(bytes);
        m_socket.flush();
        while (!m_socket.canReadLine()) {
            if (!m_socket.waitForReadyRead(10000)) {
                std::fprintf(stderr, "bench_message_road: the %s program did not answer\n", qPrintable(m_name));
                return -1;
            }
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        const QByteArray answer = m_socket.readLine();
        if (!answer.contains("\"ok\":true") && !answer.contains("\"ok\": true")) {
            std::fprintf(stderr, "bench_message_road: %s answered %s", qPrintable(m_name), answer.constData());
            return -1;
        }
        return ms;
    }

private:
    QString m_name;
    QStringList m_arguments;
    parlavox::bench::ThrowAwayHome m_home;
    QString m_socketPath;
    QProcess m_process;
    QLocalSocket m_socket;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 400;
    const int contacts = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const int warmUp = std::min(50, rounds);

    Program off(QStringLiteral("log off"), {}, contacts);
    Program on(QStringLiteral("log on"), {QStringLiteral("/DEBUG")}, contacts);
    if (!off.ready() || !on.ready())
        return 1;

    const QString sender = QStringLiteral("user%1@example.org").arg(contacts - 1);
    const QString senderName = QStringLiteral("User %1").arg(contacts - 1);
    const auto message = [&](int i) {
        return QJsonObject{{QStringLiteral("event"), QStringLiteral("OnTextReceived")},
                           {QStringLiteral("email"), sender},
                           {QStringLiteral("name"), senderName},
                           {QStringLiteral("text"), QStringLiteral("hello there, this is message %1").arg(i)}};
    };
    const QJsonObject join{{QStringLiteral("event"), QStringLiteral("OnUserJoin")}};

    // Work a line leaves behind after its answer delays the next line, so each kind
    // runs in blocks of its own and the first line of a block, which carries the
    // tail of the block before, is not counted.
    std::vector<double> messageOff, joinOff, messageOn, joinOn;
    const auto block = [&](Program& program, bool messages, int first, std::vector<double>* times) {
        for (int i = 0; i <= kBlock; ++i) {
            const double ms = program.exchange(messages ? message(first + i) : join);
            if (ms < 0)
                return false;
            if (i > 0 && times)
                times->push_back(ms);
        }
        return true;
    };
    const int blocks = (rounds + kBlock - 1) / kBlock;
    const int warmUpBlocks = (warmUp + kBlock - 1) / kBlock;
    for (int b = 0; b < warmUpBlocks + blocks; ++b) {
        const bool counted = b >= warmUpBlocks;
        if (!block(off, true, b * (kBlock + 1), counted ? &messageOff : nullptr) ||
            !block(off, false, 0, counted ? &joinOff : nullptr) ||
            !block(on, true, b * (kBlock + 1), counted ? &messageOn : nullptr) ||
            !block(on, false, 0, counted ? &joinOn : nullptr))
            return 1;
    }
    const int counted = static_cast<int>(messageOff.size());

    const double mOff = median(messageOff), jOff = median(joinOff);
    const double mOn = median(messageOn), jOn = median(joinOn);
    std::printf("reply time, medians of %d in %d interleaved blocks of each kind, %d contacts (sender the last)\n", counted,
                blocks, contacts);
    std::printf("%-34s %9.3f ms\n", "OnUserJoin, debug log off", jOff);
    std::printf("%-34s %9.3f ms\n", "message, debug log off", mOff);
    std::printf("%-34s %9.3f ms\n", "OnUserJoin, debug log on", jOn);
    std::printf("%-34s %9.3f ms\n", "message, debug log on", mOn);
    const double roadRatio = mOff / jOff;
    const double logRatio = mOn / mOff;
    std::printf("message / OnUserJoin (log off)     %9.2f   goal <= 3: %s\n", roadRatio, roadRatio <= 3 ? "met" : "not met");
    std::printf("message log on / off               %9.2f   goal <= 1.5: %s\n", logRatio, logRatio <= 1.5 ? "met" : "not met");
    return 0;
}
