// The command line's actions reaching the running program over its channel:
// each is taken as its key or menu item would take it, the command ends with
// status 0 once it was, 1 when it cannot be, and the channel is the user's alone.
// One home has one running program, whatever the runtime folder; the channel
// outlives the removal of its socket and cannot be jammed by idle peers.
#include "ProgramRunner.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace parlavox::test;

namespace {

const QString kUser = QStringLiteral("HKCU\\Software\\Parlavox\\User");

QString socketOf(ProgramRunner& runner)
{
    return runner.environment().value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/parlavox.sock");
}

// A message from a contact, as the simulated client reports it.
int message(const ProgramRunner& runner, const QString& text)
{
    return runner.sim({QStringLiteral("text"), QStringLiteral("anna@example.org"), QStringLiteral("Anna"), text});
}

bool spokenContains(const ProgramRunner& runner, const QString& part)
{
    const QStringList texts = runner.spokenTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.contains(part); });
}

QString lockFileOf(const ProgramRunner& runner)
{
    return runner.configFolder() + QStringLiteral("/Parlavox/parlavox.lock");
}

QString cacheSocketOf(const ProgramRunner& runner)
{
    return runner.home() + QStringLiteral("/.cache/parlavox-runtime/parlavox.sock");
}

// A connected client socket on `path`, by system calls; -1 when it cannot connect.
int connectTo(const QString& path, bool nonBlocking = false)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(native.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Everything the other end sends until it closes, or until the time is up.
QByteArray readToEnd(int fd, int timeoutMs = 10000)
{
    QByteArray all;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(std::max<qint64>(deadline.remainingTime(), 0))) <= 0)
            return all;
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return all;
        all.append(buffer, got);
    }
}

// The process id of the program that runs in this runner's home.
pid_t programPid(const ProgramRunner& runner)
{
    const QByteArray home = "HOME=" + QFile::encodeName(runner.home());
    const QString binary = QFileInfo(ProgramRunner::binary(QStringLiteral("parlavox"))).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != binary)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(home))
            return pid;
    }
    return -1;
}

// The program's own descriptor limit is set at its start; the test keeps its own.
bool startWithDescriptorLimit(ProgramRunner& runner, rlim_t limit)
{
    rlimit own{};
    if (::getrlimit(RLIMIT_NOFILE, &own) != 0)
        return false;
    rlimit small = own;
    small.rlim_cur = limit;
    if (::setrlimit(RLIMIT_NOFILE, &small) != 0)
        return false;
    const bool started = runner.start();
    return ::setrlimit(RLIMIT_NOFILE, &own) == 0 && started;
}

} // namespace

class TestInstanceActions : public QObject
{
    Q_OBJECT
private slots:
    void muteSilencesMessagesAndQuitSaves();
    void repeatObeysTheRepeatOption();
    void noInstanceIsAnError();
    void channelIsPrivate();
    void otherUsersAreRefused();
    void halfClosedRequestsAreAnswered();
    void quitAndHangUp_data();
    void quitAndHangUp();
    void idleConnectionsDoNotJamTheProgram();
    void secondStartWithAnotherRuntimeFolder();
    void removedSocketIsMadeAgain_data();
    void removedSocketIsMadeAgain();
    void silentHolderIsReported();
    void withoutRuntimeFolder_data();
    void withoutRuntimeFolder();
    void socketPathTooLong_data();
    void socketPathTooLong();
};

void TestInstanceActions::muteSilencesMessagesAndQuitSaves()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QVERIFY(runner.waitForSpoken(1)); // the introduction

    QString error;
    QCOMPARE(runner.command({QStringLiteral("--mute")}, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(message(runner, QStringLiteral("first, while muted")), 0);
    QCOMPARE(runner.command({QStringLiteral("--toggle-mute")}), 0);
    QCOMPARE(message(runner, QStringLiteral("second, unmuted")), 0);
    QVERIFY(runner.waitForSpoken(2));
    QVERIFY(spokenContains(runner, QStringLiteral("second, unmuted")));
    QVERIFY2(!spokenContains(runner, QStringLiteral("first")), qPrintable(runner.spokenTexts().join(u'|')));
    QVERIFY(runner.debugLog().contains(QStringLiteral("Speak Mute is on, nothing is spoken")));

    // Muted again, the state the shutdown must save.
    QCOMPARE(runner.command({QStringLiteral("--mute")}), 0);
    QCOMPARE(runner.command({QStringLiteral("--quit")}, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(runner.waitForExit(), 0);
    QCOMPARE(runner.registryValue(kUser, QStringLiteral("Mute")), QStringLiteral("1"));
    QVERIFY(runner.debugLog().contains(QStringLiteral("Form_UnLoad Unloading forms")));
    QVERIFY(!QFileInfo::exists(socketOf(runner)));
}

void TestInstanceActions::repeatObeysTheRepeatOption()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QVERIFY(runner.waitForSpoken(1));

    // Repeating is off for a new user: the command says so.
    QString error;
    QCOMPARE(runner.command({QStringLiteral("--repeat"), QStringLiteral("1")}, nullptr, &error), 1);
    QVERIFY2(error.contains(QStringLiteral("repeating")) && error.contains(QStringLiteral("switched off")),
             qPrintable(error));
    QCOMPARE(runner.terminate(), 0);

    int code = -1;
    runner.reg({QStringLiteral("add"), kUser, QStringLiteral("/v"), QStringLiteral("UseRepeatHotkeys"),
                QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")},
               &code);
    QCOMPARE(code, 0);
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QVERIFY(runner.waitForSpoken(2));
    QCOMPARE(message(runner, QStringLiteral("tea at five")), 0);
    QVERIFY(runner.waitForSpoken(3));
    // Ctrl+Shift+2's text is the one before the newest: the introduction.
    QCOMPARE(runner.command({QStringLiteral("--repeat"), QStringLiteral("2")}, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(runner.command({QStringLiteral("--repeat"), QStringLiteral("1")}), 0);
    QVERIFY(runner.waitForSpoken(5));
    const QStringList texts = runner.spokenTexts();
    QCOMPARE(texts.at(3), texts.at(1));
    QCOMPARE(texts.at(4), texts.at(2));
    QVERIFY(texts.at(4).contains(QStringLiteral("tea at five")));
    QCOMPARE(runner.terminate(), 0);
}

void TestInstanceActions::noInstanceIsAnError()
{
    ProgramRunner runner;
    for (const char* action : {"--show", "--quit"}) {
        QString error;
        QCOMPARE(runner.command({QLatin1String(action)}, nullptr, &error), 1);
        QVERIFY2(error.contains(QStringLiteral("not running")), qPrintable(error));
        QCOMPARE(error.count(QLatin1Char('\n')), 1);
    }
    // It started nothing.
    QVERIFY(!QFileInfo::exists(runner.dataFolder()));
    QVERIFY(!QFileInfo::exists(socketOf(runner)));
}

void TestInstanceActions::channelIsPrivate()
{
    ProgramRunner runner;
    // Qt's own -platform still reaches Qt (xcb, with no display, could not start), and /DEBUG in any case still counts.
    runner.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    runner.environment().remove(QStringLiteral("DISPLAY"));
    runner.environment().remove(QStringLiteral("WAYLAND_DISPLAY"));
    runner.setArguments({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("/debug")});
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    struct stat info
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(socketOf(runner)).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QCOMPARE(info.st_uid, ::geteuid());

    // A second start without an action still ends at once, and the first keeps its channel.
    QString output;
    QCOMPARE(runner.command({QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("/DEBUG")}, &output),
             0);
    QVERIFY(runner.debugLog().contains(QStringLiteral("Form_Load Already active, terminating")));
    QCOMPARE(runner.command({QStringLiteral("--show")}), 0);
    QVERIFY(runner.debugLog().contains(QStringLiteral("CommandLine Action from the command line: show")));
    QCOMPARE(runner.command({QStringLiteral("--quit")}), 0);
    QCOMPARE(runner.waitForExit(), 0);
}

// A process of another user that reaches the socket (its folder opened on
// purpose) is refused before it is read: the program takes no action.
void TestInstanceActions::otherUsersAreRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    const QByteArray path = QFile::encodeName(socketOf(runner));
    const QString runtime = runner.environment().value(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const QString& folder : {QFileInfo(runtime).absolutePath(), runtime})
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0711) == 0);
    QVERIFY(::chmod(path.constData(), 0666) == 0);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Only system calls here: 0 refused, 1 answered, 2 not connected.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        const char request[] = "quit\n";
        if (::write(fd, request, sizeof request - 1) < 0)
            ::_exit(0);
        pollfd ready{fd, POLLIN, 0};
        char answer[16];
        if (::poll(&ready, 1, 10000) <= 0)
            ::_exit(3);
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 1 : 0);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QTRY_VERIFY2(runner.standardError().contains(QStringLiteral("refused an action from another user")),
                 qPrintable(runner.standardError()));
    QVERIFY(runner.isRunning());
    QVERIFY(!runner.debugLog().contains(QStringLiteral("CommandLine Action from the command line: quit")));
    // A command takes away what others may do in the runtime folder before it trusts it.
    QCOMPARE(runner.command({QStringLiteral("--quit")}), 0);
    struct stat folder {};
    QVERIFY(::stat(QFile::encodeName(runtime).constData(), &folder) == 0);
    QCOMPARE(folder.st_mode & 077, 0u);
    QCOMPARE(runner.waitForExit(), 0);
}

// A peer that sends its request and half-closes its end still gets its answer.
void TestInstanceActions::halfClosedRequestsAreAnswered()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    struct Request
    {
        QByteArray line;
        QByteArray answer; // the whole answer, or its start followed by '*'
    };
    const QList<Request> requests{
        {"show\n", "ok\n"},
        {"show\r\n", "ok\n"},
        {"  show  \n", "ok\n"},
        {"show token-1_2.3\n", "ok\n"},
        {"stop\n", "ok\n"},
        {"mute\n", "ok\n"},
        {"unmute\n", "ok\n"},
        {"toggle-mute\n", "ok\n"},
        {"toggle-mute\n", "ok\n"},
        {"repeat 1\n", "refused *"},
        {"repeat 2\n", "refused *"},
        {"repeat 3\n", "refused *"},
        {"repeat 4\n", "refused *"},
        {"repeat 0\n", "refused unknown action\n"},
        {"repeat\n", "refused unknown action\n"},
        {"mute now\n", "refused unknown action\n"},
        {"jump\n", "refused unknown action\n"},
        {"\n", "refused unknown action\n"},
        {"show", "ok\n"}, // the line ends with the peer's end of sending
        {"unmute", "ok\n"},
    };
    for (const Request& request : requests) {
        const int fd = connectTo(socketOf(runner));
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, request.line.constData(), size_t(request.line.size())), ssize_t(request.line.size()));
        QCOMPARE(::shutdown(fd, SHUT_WR), 0);
        const QByteArray answer = readToEnd(fd);
        ::close(fd);
        if (request.answer.endsWith('*')) {
            QVERIFY2(answer.startsWith(request.answer.chopped(1)) && answer.endsWith('\n') && answer.count('\n') == 1,
                     request.line + " -> " + answer);
        } else {
            QVERIFY2(answer == request.answer, request.line + " -> " + answer);
        }
    }
    QVERIFY(runner.isRunning());
    QCOMPARE(runner.terminate(), 0);
}

void TestInstanceActions::quitAndHangUp_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("close") << "close";
    QTest::newRow("half-close") << "half-close";
    QTest::newRow("reset") << "reset";
}

// A peer that asks to quit and hangs up at once: the program ends normally, its
// settings saved, and the half-closed peer hears "ok".
void TestInstanceActions::quitAndHangUp()
{
    QFETCH(QString, ending);
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QCOMPARE(runner.command({QStringLiteral("--mute")}), 0);
    const int fd = connectTo(socketOf(runner));
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "quit\n", 5), ssize_t(5));
    QByteArray answer;
    if (ending == QLatin1String("half-close")) {
        QCOMPARE(::shutdown(fd, SHUT_WR), 0);
        answer = readToEnd(fd);
    } else if (ending == QLatin1String("reset")) {
        const linger now{1, 0};
        QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    }
    ::close(fd);
    QCOMPARE(runner.waitForExit(), 0);
    if (ending == QLatin1String("half-close"))
        QCOMPARE(answer, QByteArray("ok\n"));
    QVERIFY(runner.debugLog().contains(QStringLiteral("Form_UnLoad Unloading forms")));
    QCOMPARE(runner.registryValue(kUser, QStringLiteral("Mute")), QStringLiteral("1"));
    QVERIFY(!QFileInfo::exists(socketOf(runner)));
}

// 1 057 peers that connect and send nothing, against a program limited to 1 024
// descriptors: messages are still handled, a real request is still taken, and
// the idle ones are let go after 2 s.
void TestInstanceActions::idleConnectionsDoNotJamTheProgram()
{
    ProgramRunner runner;
    QVERIFY(startWithDescriptorLimit(runner, 1024));
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QVERIFY(runner.waitForSpoken(1));

    QList<int> idle;
    QDeadlineTimer deadline(30000);
    while (idle.size() < 1057 && !deadline.hasExpired()) {
        const int fd = connectTo(socketOf(runner), true);
        if (fd >= 0)
            idle.append(fd);
        else
            QThread::msleep(errno == EAGAIN ? 1 : 20); // the program takes up those that wait
    }
    const auto closeAll = qScopeGuard([&idle] {
        for (const int fd : idle)
            ::close(fd);
    });

    QCOMPARE(message(runner, QStringLiteral("heard through the crowd")), 0);
    QVERIFY(runner.waitForSpoken(2));
    QVERIFY(spokenContains(runner, QStringLiteral("heard through the crowd")));
    QCOMPARE(runner.command({QStringLiteral("--show")}), 0);
    QCOMPARE(idle.size(), 1057);

    // Each idle peer is let go: its end reads as closed.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                         [](int fd) {
                                             pollfd ready{fd, POLLIN, 0};
                                             char byte = 0;
                                             return ::poll(&ready, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_PEEK) == 0;
                                         }),
                             10000);
    QCOMPARE(message(runner, QStringLiteral("and after them")), 0);
    QVERIFY(runner.waitForSpoken(3));
    QCOMPARE(runner.command({QStringLiteral("--quit")}), 0);
    QCOMPARE(runner.waitForExit(), 0);
}

// The lock is the home's, beside the settings: a start with another runtime
// folder (an ssh or cron shell, a new session) finds the running program and
// ends, and its actions reach it.
void TestInstanceActions::secondStartWithAnotherRuntimeFolder()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QCOMPARE(message(runner, QStringLiteral("first")), 0);
    QVERIFY(runner.waitForSpoken(2));

    QTemporaryDir other;
    QVERIFY(QFile::setPermissions(other.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    runner.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), other.path());
    runner.environment().insert(QStringLiteral("PARLAVOX_SIM_SOCKET"), other.filePath(QStringLiteral("sim.sock")));
    QString error;
    QCOMPARE(runner.command({QStringLiteral("/DEBUG")}, nullptr, &error), 0);
    QVERIFY2(runner.debugLog().contains(QStringLiteral("Form_Load Already active, terminating")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(other.filePath(QStringLiteral("sim.sock"))));
    QCOMPARE(runner.command({QStringLiteral("--show")}, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    runner.environment().remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QCOMPARE(runner.command({QStringLiteral("--mute")}, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(runner.debugLog().contains(QStringLiteral("CommandLine Action from the command line: mute")));
    QCOMPARE(runner.command({QStringLiteral("--quit")}), 0);
    QCOMPARE(runner.waitForExit(), 0);
}

void TestInstanceActions::removedSocketIsMadeAgain_data()
{
    QTest::addColumn<bool>("wholeFolder");
    QTest::newRow("socket removed") << false;
    QTest::newRow("runtime folder removed") << true;
}

// The socket, or its whole runtime folder (logind removes it at the end of the
// last session), goes away: the program makes its channel again within 2 s,
// where the lock file says, and the commands find it there.
void TestInstanceActions::removedSocketIsMadeAgain()
{
    QFETCH(bool, wholeFolder);
    ProgramRunner runner;
    runner.environment().remove(QStringLiteral("XDG_CACHE_HOME"));
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    const QString runtime = runner.environment().value(QStringLiteral("XDG_RUNTIME_DIR"));
    QFile lock(lockFileOf(runner));
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QVERIFY2(lock.readAll().contains("socket " + QFile::encodeName(socketOf(runner)) + '\n'), "lock file");
    lock.close();

    if (wholeFolder)
        QVERIFY(QDir(runtime).removeRecursively());
    else
        QVERIFY(QFile::remove(socketOf(runner)));
    const QString expected = wholeFolder ? cacheSocketOf(runner) : socketOf(runner);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(expected).exists(), 3000);
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QVERIFY2(lock.readAll().contains("socket " + QFile::encodeName(expected) + '\n'), "lock file");
    QString error;
    QCOMPARE(runner.command({QStringLiteral("--show")}, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(runner.command({QStringLiteral("--quit")}), 0);
    QCOMPARE(runner.waitForExit(), 0);
    QVERIFY(!QFileInfo::exists(expected));
}

// A holder of the lock that does not answer (stopped here) is never joined by a
// second instance: the new start says why it ends, with status 1.
void TestInstanceActions::silentHolderIsReported()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    const pid_t pid = programPid(runner);
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    QString error;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runner.command({QStringLiteral("/DEBUG")}, nullptr, &error), 1);
    const QString told = QStringLiteral("Parlavox is already running (PID %1) but does not answer").arg(pid);
    QVERIFY2(error.contains(QStringLiteral("parlavox: ") + told + QLatin1Char('\n')), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("message box:")) && error.contains(QStringLiteral("text=") + told),
             qPrintable(error));
    qInfo() << "the second start ended after" << clock.elapsed() << "ms";

    resume.dismiss();
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(runner.isRunning());
    QCOMPARE(runner.command({QStringLiteral("--show")}), 0);
    QCOMPARE(runner.terminate(), 0);
}

void TestInstanceActions::withoutRuntimeFolder_data()
{
    QTest::addColumn<QString>("squat"); // what another user left at TMP/parlavox-UID
    QTest::newRow("nothing") << "";
    QTest::newRow("a link") << "link";
    QTest::newRow("a folder of another user, open to all") << "foreign";
}

// Without XDG_RUNTIME_DIR the channel and the simulated client's socket lie in
// a folder of the user's own cache folder, which no other user can take first.
void TestInstanceActions::withoutRuntimeFolder()
{
    QFETCH(QString, squat);
    QTemporaryDir temporary;
    const QString taken = temporary.filePath(QStringLiteral("parlavox-%1").arg(::getuid()));
    if (squat == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(temporary.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(temporary.filePath(QStringLiteral("elsewhere")), taken));
    } else if (squat == QLatin1String("foreign")) {
        if (::geteuid() != 0)
            QSKIP("handing a folder to another user needs root");
        QVERIFY(QDir().mkdir(taken));
        QCOMPARE(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
        QCOMPARE(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
    }
    ProgramRunner runner;
    runner.environment().remove(QStringLiteral("XDG_RUNTIME_DIR"));
    runner.environment().remove(QStringLiteral("XDG_CACHE_HOME"));
    runner.environment().insert(QStringLiteral("TMPDIR"), temporary.path());
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));

    const QString folder = QFileInfo(cacheSocketOf(runner)).absolutePath();
    struct stat info
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    for (const QString& name : {QStringLiteral("parlavox.sock"), QStringLiteral("parlavox-sim.sock")}) {
        QCOMPARE(::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
    QString error;
    QCOMPARE(runner.command({QStringLiteral("--show")}, nullptr, &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // parlavox-sim finds the same socket by itself.
    QProcess sim;
    sim.setProcessEnvironment(runner.environment());
    sim.start(ProgramRunner::binary(QStringLiteral("parlavox-sim")),
              {QStringLiteral("text"), QStringLiteral("anna@example.org"), QStringLiteral("Anna"),
               QStringLiteral("found you")});
    QVERIFY(sim.waitForFinished(30000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(runner.waitForSpoken(2));
    QVERIFY(spokenContains(runner, QStringLiteral("found you")));
    QCOMPARE(runner.command({QStringLiteral("--quit")}), 0);
    QCOMPARE(runner.waitForExit(), 0);
}

void TestInstanceActions::socketPathTooLong_data()
{
    QTest::addColumn<bool>("cacheTooLong"); // the cache folder's path too, else only the runtime folder's
    QTest::newRow("runtime folder's path too long") << false;
    QTest::newRow("no folder can hold the socket") << true;
}

// A socket path longer than a socket can have (107 bytes): the cache folder
// serves; when no folder can, the program runs without its channel and says so once.
void TestInstanceActions::socketPathTooLong()
{
    QFETCH(bool, cacheTooLong);
    QTemporaryDir temporary;
    const QString deep = temporary.filePath(QString(60, QLatin1Char('r')) + QLatin1Char('/') +
                                            QString(60, QLatin1Char('s')));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QFile::setPermissions(deep, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ProgramRunner runner;
    runner.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), deep);
    runner.environment().remove(QStringLiteral("XDG_CACHE_HOME"));
    runner.environment().insert(QStringLiteral("PARLAVOX_SIM_SOCKET"), runner.socketPath());
    if (cacheTooLong)
        runner.environment().insert(QStringLiteral("XDG_CACHE_HOME"), deep);
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QCOMPARE(message(runner, QStringLiteral("still spoken")), 0);
    QVERIFY(runner.waitForSpoken(2));

    QString error;
    if (!cacheTooLong) {
        QVERIFY(QFileInfo::exists(cacheSocketOf(runner)));
        QCOMPARE(runner.command({QStringLiteral("--show")}, nullptr, &error), 0);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!runner.standardError().contains(QStringLiteral("unavailable")));
        QCOMPARE(runner.terminate(), 0);
        return;
    }
    QTest::qWait(2500); // the channel is looked after each second: it is not said again
    const QString unavailable = QStringLiteral("actions from the command line are unavailable");
    QCOMPARE(runner.standardError().count(unavailable), 1);
    const QStringList log = runner.debugLog();
    QCOMPARE(std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.contains(unavailable, Qt::CaseInsensitive); }),
             1);
    QCOMPARE(runner.command({QStringLiteral("--show")}, nullptr, &error), 1);
    QVERIFY2(error.contains(QStringLiteral("without its channel")), qPrintable(error));
    QCOMPARE(runner.terminate(), 0);
}

QTEST_GUILESS_MAIN(TestInstanceActions)
#include "TestInstanceActions.moc"
