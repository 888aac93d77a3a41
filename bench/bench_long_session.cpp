// A long session through the whole program: messages from the simulated client,
// one at a time (each sent when the previous one was answered), spoken into the
// null sink. Prints the mean reply time of the first and the last messages and
// their ratio, without and with the debug log. A program whose cost per message
// grows with the number of lines it has shown gives a large ratio.
//
//   bench_long_session [messages] [long | loaded]
//     messages  how many per run (default 20000)
//     long      also a run where message 100 is 1 000 000 characters long
//     loaded    instead, one run under load: 2 000 contacts, 20 messages in flight,
//               finish-sentence on, /DEBUG and the conversation logs; the median reply
//               of the last 1 000 against the first 1 000 (use 100000 messages)
//     memory    instead, the resident size of the program after 200 messages of
//               1 000 000 characters, and after `messages` short ones, each against
//               the size at rest, after the queued speech was stopped (parlavox --stop)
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
    // An unreadable or small count from the command line is raised by main, which adds 200 to
    // twice the smaller window, so the two windows never share a reply.
    return messages < 10000 ? 400 : 1000;
}

// The result of session (means) or loadedSession (medians), in milliseconds. ok stays false on
// every early return, so main checks it before it divides last by first.
struct Run
{
    double first = 0;
    double last = 0;
    bool ok = false;
};

// Builds one event as a single line of JSON. The warm-up passes negative numbers, and % keeps the
// sign in C++, so message -8 comes from friend-1 and message 8 from friend1.
QByteArray messageLine(int i, int longAt)
{
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("OnTextReceived")},
                      {QStringLiteral("email"), QStringLiteral("friend%1@example.org").arg(i % 7)},
                      {QStringLiteral("name"), QStringLiteral("Friend %1").arg(i % 7)},
                      {QStringLiteral("text"), i == longAt ? QString(1000000, QLatin1Char('a'))
                                                           : QStringLiteral("message number %1, how are you").arg(i)}};
    // The compact form has no line breaks of its own, and one inside a text would be escaped, so
    // the added newline is the one mark of the message's end.
    return QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
}

// Averages values[from] up to values[from + count - 1]. Nothing is checked here: the caller must
// keep that range inside the vector and count above zero.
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
    // A program that was just started may not be listening yet, so failed tries are repeated. The
    // limit is looked at between tries, so one that begins just before 30 s can still run its full
    // second.
    while (waited.elapsed() < 30000) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000))
            return true;
        // A refused connection fails at once; without the pause the loop would spin and take
        // processor time from the program that is starting.
        QThread::msleep(20);
    }
    return false;
}

// Runs the parlavox-reg that lies beside the binary and waits for it. The environment must be the
// one the measured program gets, or the value would be stored for another home. A tool that does
// not start, takes over 30 s or returns a code other than 0 gives false.
bool setValue(const QString& binary, const QProcessEnvironment& environment, const QString& key, const QString& name,
              const QString& data)
{
    QProcess reg;
    reg.setProcessEnvironment(environment);
    reg.start(QFileInfo(binary).dir().filePath(QStringLiteral("parlavox-reg")),
              {QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Parlavox\\") + key, QStringLiteral("/v"), name,
               QStringLiteral("/d"), data, QStringLiteral("/f")});
    return reg.waitForFinished(30000) && reg.exitCode() == 0;
}

// Starts the program once so that it stores its factory settings, and ends it.
bool firstStart(const QString& binary, const QProcessEnvironment& environment, const QString& socketPath)
{
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(binary, {});
    // Nothing is sent over this socket; being able to connect is the sign that the program has
    // come up and can be ended.
    QLocalSocket probe;
    if (!first.waitForStarted(10000) || !connectTo(probe, socketPath))
        return false;
    probe.disconnectFromServer();
    first.terminate();
    // Waits for the real end, so that the settings tool and the next start do not run beside this
    // instance. On an early return the destructor of QProcess kills the program.
    return first.waitForFinished(30000);
}

// One measured run in a home of its own: optional preparation, start, warm-up, then `messages`
// timed exchanges. A failure at any step returns a Run with ok false.
Run session(const QString& binary, int messages, bool debug, int longAt, bool shown)
{
    Run run;
    // Declared before the process and so destroyed after it: the program is gone by the time its
    // home is released.
    parlavox::bench::ThrowAwayHome home;
    const QString socketPath = home.socketPath();
    const QProcessEnvironment environment = home.environment();

    // Both steps must be over before the measured start below, and setValue is reached only when
    // firstStart has succeeded.
    if (shown && (!firstStart(binary, environment, socketPath) ||
                  !setValue(binary, environment, QStringLiteral("General"), QStringLiteral("ShowStartupScreen"),
                            QStringLiteral("0"))))
        return run;

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binary, debug ? QStringList{QStringLiteral("/DEBUG")} : QStringList{});
    if (!process.waitForStarted(10000))
        return run;

    QLocalSocket socket;
    // The result needs no check here: the loop runs only while the socket is connected, so a
    // failed connection ends below as 0 messages answered.
    connectTo(socket, socketPath);
    std::vector<double> replies;
    replies.reserve(messages);
    QElapsedTimer clock;
    constexpr int warmUp = 50;
    // Numbers -50 to -1 are the warm-up, sent like the others but not recorded. That keeps
    // replies[i] the time of message i, which the choice of the windows relies on.
    for (int i = -warmUp; socket.state() == QLocalSocket::ConnectedState && i < messages; ++i) {
        clock.start();
        socket.write(messageLine(i, longAt));
        socket.flush();
        // An answer may arrive in pieces, so this waits until a whole line is there. The break
        // leaves only this inner loop; the check after it ends the session when the wait timed out
        // or the connection was lost.
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(60000))
                break;
        }
        if (!socket.canReadLine())
            break;
        // The answer must be taken out of the buffer even though its content is not used, or the
        // next canReadLine would see it and time the wrong reply.
        socket.readLine();
        if (i >= 0)
            replies.push_back(clock.nsecsElapsed() / 1e6);
    }
    socket.disconnectFromServer();
    process.terminate();
    if (!process.waitForFinished(30000))
        process.kill();
    // A session that broke off has too few replies for the windows, so it is reported and not
    // averaged.
    if (int(replies.size()) != messages) {
        std::fprintf(stderr, "bench_long_session: %zu of %d messages answered\n", replies.size(), messages);
        return run;
    }
    const int window = windowFor(messages);
    // With a long message at 100 the first window starts at reply 101. For 20 000 messages it
    // covers 101 to 1100, so the slow reply to the long message itself does not raise the mean
    // that the last window is held against.
    run.first = mean(replies, longAt >= 0 ? size_t(longAt) + 1 : 0, window);
    run.last = mean(replies, replies.size() - window, window);
    run.ok = true;
    return run;
}


constexpr int kLoadedContacts = 2000;
constexpr int kInFlight = 20;
constexpr int kLoadedWindow = 1000;

QByteArray loadedMessage(int i)
{
    // Brings negative warm-up numbers into the range of the table too: -50 gives -50 + 2000 =
    // 1950, and 2005 gives 5. Every sender is thus one of the contacts that loadedSession writes.
    const int contact = (i % kLoadedContacts + kLoadedContacts) % kLoadedContacts;
    QJsonObject event{{QStringLiteral("event"), QStringLiteral("OnTextReceived")},
                      {QStringLiteral("email"), QStringLiteral("friend%1@example.org").arg(contact)},
                      {QStringLiteral("name"), QStringLiteral("Friend Number%1").arg(contact)},
                      {QStringLiteral("text"), QStringLiteral("message number %1, how are you? brb :)").arg(i)}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
}

// The whole session under load; the median reply of the first and the last kLoadedWindow.
Run loadedSession(const QString& binary, int messages)
{
    Run run;
    parlavox::bench::ThrowAwayHome home;
    const QString socketPath = home.socketPath();
    const QProcessEnvironment environment = home.environment();
    // The first start comes before the two settings, and all three are over before the contact
    // file is written and the measured program is started.
    if (!firstStart(binary, environment, socketPath) ||
        !setValue(binary, environment, QStringLiteral("User"), QStringLiteral("SaveConversations"),
                  QStringLiteral("1")) ||
        !setValue(binary, environment, QStringLiteral("User"), QStringLiteral("FinishSentence"), QStringLiteral("1")))
        return run;
    QFile contacts(home.dataFolder() + QStringLiteral("/Parlavox.Lst"));
    if (!contacts.open(QIODevice::WriteOnly))
        return run;
    for (int i = 0; i < kLoadedContacts; ++i) {
        const QString lines[] = {QStringLiteral("friend%1@example.org").arg(i), QStringLiteral("Friend Number%1").arg(i),
                                 QString(), i % 2 ? QStringLiteral("F") : QStringLiteral("M"), QStringLiteral("False"),
                                 QStringLiteral("10"), QStringLiteral("False")};
        for (const QString& line : lines)
            contacts.write(line.toUtf8() + "\r\n");
    }
    // Closing writes out what is still buffered, so the file is complete before the program
    // starts.
    contacts.close();

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binary, {QStringLiteral("/DEBUG")});
    QLocalSocket socket;
    if (!process.waitForStarted(10000) || !connectTo(socket, socketPath))
        return run;

    constexpr int warmUp = 50;
    const int total = warmUp + messages;
    // Send times by order of sending, warm-up included: entry 0 belongs to message -50, entry 50
    // to message 0.
    std::vector<qint64> sentAt(size_t(total), 0);
    std::vector<double> replies;
    replies.reserve(size_t(messages));
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    int answered = 0;
    // Notes the time and queues one message without flushing; the callers flush after a batch.
    // `sent` must be below `total`, as it indexes sentAt.
    auto send = [&] {
        sentAt[size_t(sent)] = clock.nsecsElapsed();
        socket.write(loadedMessage(sent - warmUp));
        ++sent;
    };
    while (sent < std::min(total, kInFlight))
        send();
    socket.flush();
    while (answered < total && socket.state() == QLocalSocket::ConnectedState) {
        // Waits only when no whole line is buffered. A piece of a line also ends the wait; the
        // inner loop is then skipped and the outer one comes back here.
        if (!socket.canReadLine() && !socket.waitForReadyRead(60000))
            break;
        while (socket.canReadLine()) {
            socket.readLine();
            // Pairs the nth answer with the nth message, which relies on answers coming in the
            // order of sending. The time includes waiting behind the messages sent earlier, up to
            // 19 of them.
            const double ms = (clock.nsecsElapsed() - sentAt[size_t(answered)]) / 1e6;
            if (answered >= warmUp)
                replies.push_back(ms);
            ++answered;
            // Each answer lets one new message go, which keeps 20 in flight until all are sent;
            // after that the rest drains.
            if (sent < total)
                send();
        }
        socket.flush();
    }
    socket.disconnectFromServer();
    process.terminate();
    if (!process.waitForFinished(60000))
        process.kill();
    if (int(replies.size()) != messages) {
        std::fprintf(stderr, "bench_long_session: %zu of %d messages answered\n", replies.size(), messages);
        return run;
    }
    // The course of the session: the median of each tenth.
    std::printf("median reply of each tenth, ms:");
    // Rounded down, so up to nine replies at the end may belong to no tenth: 2 005 replies give
    // tenths of 200 and leave out 5.
    const size_t tenth = replies.size() / 10;
    for (size_t part = 0; part < 10; ++part)
        std::printf(" %.2f", parlavox::bench::median({replies.begin() + long(part * tenth),
                                                       replies.begin() + long((part + 1) * tenth)}));
    std::printf("\n");
    // Both ranges need at least kLoadedWindow replies. main asks for at least twice that, so they
    // do not overlap.
    run.first = parlavox::bench::median({replies.begin(), replies.begin() + kLoadedWindow});
    run.last = parlavox::bench::median({replies.end() - kLoadedWindow, replies.end()});
    run.ok = true;
    return run;
}


// Reads the resident size from Linux's /proc. Returns 0 when the file cannot be opened or has no
// such line, for instance because the process is gone.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmRSS:   51200 kB" the cut after six characters and the trim leave "51200 kB", and
        // the first word gives 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Three readings of one process, in KiB. ok is set only at the end of memorySession, so an early
// return leaves it false.
struct Memory
{
    long rest = 0;    // KiB after start-up and a few messages
    long queued = 0;  // after the messages, speech still queued
    long stopped = 0; // after parlavox --stop
    bool ok = false;
};

// Sends `count` messages of `length` characters one at a time (or short ones for 0).
Memory memorySession(const QString& binary, int count, int length)
{
    Memory memory;
    parlavox::bench::ThrowAwayHome home;
    const QString socketPath = home.socketPath();
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binary, {});
    QLocalSocket socket;
    if (!process.waitForStarted(10000) || !connectTo(socket, socketPath))
        return memory;
    // Sends one message and waits for its whole answer; false after 120 s without data or when the
    // connection is lost. Long texts repeat one letter chosen by number, 0 gives a's and 27 gives
    // b's, so neighbouring messages differ.
    auto exchange = [&](int i, bool isLong) {
        QJsonObject event{{QStringLiteral("event"), QStringLiteral("OnTextReceived")},
                          {QStringLiteral("email"), QStringLiteral("friend%1@example.org").arg(i % 7)},
                          {QStringLiteral("name"), QStringLiteral("Friend %1").arg(i % 7)},
                          {QStringLiteral("text"), isLong ? QString(length, QChar(u'a' + i % 26))
                                                          : QStringLiteral("message number %1, how are you").arg(i)}};
        socket.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
        socket.flush();
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(120000))
                return false;
        }
        socket.readLine();
        return true;
    };
    // These short messages come before the first reading, so that what the program allocates for
    // its first messages counts as rest and not as growth.
    for (int i = 0; i < 50; ++i) {
        if (!exchange(i, false))
            return memory;
    }
    QThread::msleep(1000);
    memory.rest = residentKiB(process.processId());
    for (int i = 0; i < count; ++i) {
        if (!exchange(i, length > 0))
            return memory;
    }
    // Read right after the last answer, without a pause, while speech may still be waiting.
    memory.queued = residentKiB(process.processId());
    // A second start of the same binary, in the same environment as the running one. The readings
    // stay with the first process.
    QProcess stop;
    stop.setProcessEnvironment(home.environment());
    stop.start(binary, {QStringLiteral("--stop")});
    if (!stop.waitForFinished(30000) || stop.exitCode() != 0)
        return memory;
    QThread::msleep(1000);
    memory.stopped = residentKiB(process.processId());
    socket.disconnectFromServer();
    process.terminate();
    if (!process.waitForFinished(60000))
        process.kill();
    // main divides by rest, so a reading that failed and gave 0 must not count as a result.
    memory.ok = memory.rest > 0;
    return memory;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // windowFor(0) is 400, so the least is 2 * 400 + 200 = 1000, also for text that atoi reads as
    // 0. Even with a long message at 100 the windows stay apart: replies 101 to 500 and 600 to
    // 999.
    const int messages = argc > 1 ? std::max(2 * windowFor(0) + 200, atoi(argv[1])) : 20000;
    const bool loaded = argc > 2 && QByteArray(argv[2]) == "loaded";
    const bool memoryMode = argc > 2 && QByteArray(argv[2]) == "memory";
    // Any second argument other than loaded and memory adds the long run.
    const bool withLong = argc > 2 && !loaded && !memoryMode;
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/parlavox");
    if (memoryMode) {
        // A length of 0 selects the short texts; goal is the highest accepted ratio of the size
        // after --stop to the size at rest.
        struct MemoryCase
        {
            const char* name;
            int count;
            int length;
            double goal;
        };
        // Taken from the argument again, because this mode has its own default and minimum. It
        // sets the short case only; the long one stays at 200 messages.
        const int shortCount = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
        bool memoryMet = true;
        for (const MemoryCase& c : {MemoryCase{"200 of 1 000 000 characters", 200, 1000000, 1.5},
                                    MemoryCase{"short messages", shortCount, 0, 1.3}}) {
            const Memory memory = memorySession(binary, c.count, c.length);
            if (!memory.ok)
                return 1;
            // With 40 000 KiB at rest and 56 000 KiB after the stop the ratio is 1.40: within the
            // 1.5 of the long messages, over the 1.3 of the short ones.
            const double ratio = double(memory.stopped) / double(memory.rest);
            memoryMet = memoryMet && ratio <= c.goal;
            std::printf("%-30s %6d messages: at rest %ld KiB, speech queued %ld KiB (%.2f), after --stop %ld KiB, "
                        "ratio %.2f  goal <= %.1f: %s\n",
                        c.name, c.count, memory.rest, memory.queued, double(memory.queued) / double(memory.rest),
                        memory.stopped, ratio, c.goal, ratio <= c.goal ? "met" : "MISSED");
            std::fflush(stdout);
        }
        // Exit codes in all modes: 0 when the goals are met, 2 when one is missed, 1 when a run
        // could not be completed.
        return memoryMet ? 0 : 2;
    }
    if (loaded) {
        std::printf("%d messages under load (%d contacts, %d in flight, finish-sentence, /DEBUG, conversation logs); "
                    "median reply of the first and the last %d\n",
                    messages, kLoadedContacts, kInFlight, kLoadedWindow);
        const Run run = loadedSession(binary, std::max(messages, 2 * kLoadedWindow));
        if (!run.ok)
            return 1;
        const double ratio = run.last / run.first;
        std::printf("%-38s first %7.3f ms  last %7.3f ms  ratio %5.2f  goal <= 1.2: %s\n", "loaded", run.first,
                    run.last, ratio, ratio <= 1.2 ? "met" : "MISSED");
        return ratio <= 1.2 ? 0 : 2;
    }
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
    // The number 100 leaves replies on both sides of the long message; session starts its first
    // window just after it.
    if (withLong)
        cases.push_back({"no debug log, 1 000 000 chars first", false, 100, false});
    for (const Case& c : cases) {
        const Run run = session(binary, messages, c.debug, c.longAt, c.shown);
        if (!run.ok)
            return 1;
        const double ratio = run.last / run.first;
        // One miss is kept to the end, while the remaining cases still run and print their
        // figures.
        met = met && ratio <= 1.2;
        std::printf("%-38s first %7.3f ms  last %7.3f ms  ratio %5.2f  goal <= 1.2: %s\n", c.name, run.first,
                    run.last, ratio, ratio <= 1.2 ? "met" : "MISSED");
        // A case can take long, so its line is pushed out at once, also when the output goes to a
        // file or pipe.
        std::fflush(stdout);
    }
    return met ? 0 : 2;
}
