// The command line's actions reaching the running program over its channel:
// each is taken as its key or menu item would take it, the command ends with
// status 0 once it was, 1 when it cannot be, and the channel is the user's alone.
#include "ProgramRunner.h"

#include <QFileInfo>
#include <QtTest>
#include <cstring>
#include <poll.h>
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

QTEST_GUILESS_MAIN(TestInstanceActions)
#include "TestInstanceActions.moc"
