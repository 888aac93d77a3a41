// The command line of parlavox, parlavox-sim and parlavox-reg, as the desktop's
// tools have it: --help, --version, status 2 and the usage line for what they do
// not understand, all without a display; and the action requests on the channel.
#include "program/CommandLine.h"
#include "program/InstanceChannel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace parlavox;

namespace {

// The defaults stand for a run that gave no usable result. An exit code of -1 matches neither the
// 0 nor the 2 the rows expect, so such a run fails the first comparison in programs().
struct Run
{
    int exitCode = -1;
    QString output;
    QString error;
};

// Runs a built program with no display of any kind, in an empty home.
Run run(const QString& program, const QStringList& arguments, const QString& home)
{
    // Starts from the caller's own environment, so search paths and the like stay as they are; the
    // loop and the inserts below change just the variables that matter to the tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With an inherited QT_QPA_PLATFORM such as offscreen, a program that opens a GUI would
    // succeed even without a display. The two folder variables could send files outside the test
    // home, where the checks at the end of programs() do not look.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "PARLAVOX_DATA_DIR"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), home);
    // The runtime folder is named but not created here, so the programs have to give their answers
    // without it.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    QProcess process;
    process.setProcessEnvironment(environment);
    // The macro is a string literal, joined with "/bin/" at compile time; the program name is
    // appended at run time.
    process.start(QStringLiteral(PARLAVOX_BINARY_DIR "/bin/") + program, arguments);
    Run result;
    // waitForFinished() is also false when the program could not be started or is still running
    // after 30 seconds. In the latter case the QProcess destructor kills it. A crash counts as no
    // result too.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.error = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Gives an empty string for a file that cannot be opened. Callers either check for that or look
// for text in it, which then fails.
QString readSource(const QString& relative)
{
    QFile file(QStringLiteral(PARLAVOX_SOURCE_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every environment variable the program's sources read by name.
QStringList variablesRead()
{
    // Takes a name when it stands as a literal in the call: qEnvironmentVariableIsSet("HOME")
    // yields HOME, but a name passed through a constant is not found. The last quote is written \"
    // because a plain quote after the closing bracket would end the raw string there.
    static const QRegularExpression call(
        QStringLiteral(R"((?:qEnvironmentVariable\w*|qgetenv|getenv)\(\s*"([A-Z][A-Z0-9_]*)\")"));
    QStringList names;
    QDirIterator files(QStringLiteral(PARLAVOX_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be read adds no names. helpNamesEveryVariableTheProgramReads() asks
        // for a known name and a minimum count, so an empty scan does not pass there.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            // Keeps one entry per name however many places read it; the order is that of the first
            // finds.
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}

// The options --help names: "--repeat", "--help", "-h" ...
QStringList optionsInHelp(const QString& help)
{
    // An option line starts with exactly two spaces and a dash. The capture stops before an
    // optional placeholder in capitals and a gap of two or more blanks, which may include a line
    // end. So "  --repeat N   text" gives "--repeat", and "  -h, --help   text" gives "-h,
    // --help", which the loop splits in two.
    static const QRegularExpression option(QStringLiteral(R"(^  (-[-\w, ]+?)(?: [A-Z]+)?\s{2,})"),
                                           QRegularExpression::MultilineOption);
    QStringList names;
    for (auto match = option.globalMatch(help); match.hasNext();) {
        for (const QString& name : match.next().captured(1).split(QStringLiteral(", ")))
            names << name.trimmed();
    }
    return names;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the slot named with _data first and then runs the test once for each row it
    // added, so the column names in both must agree.
    void parsing_data();
    void parsing();
    void programs_data();
    void programs();
    void helpNamesEveryVariableTheProgramReads();
    void manPagesNameEveryOptionAndVariable();
    void firstHourIsDocumented_data();
    void firstHourIsDocumented();
    void requestsRoundTrip_data();
    void requestsRoundTrip();

private:
    // One home serves all rows of programs() and is removed with the test object. A folder that
    // one row's program leaves behind is therefore seen by the checks of the later rows as well.
    QTemporaryDir m_home;
};

void TestCommandLine::parsing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("action");
    using R = CommandLine::Request;
    // Puts the program's name in front, as in argv, because parse() is given the whole list and
    // not just the options. Rows that expect an error can leave out debug and action, since
    // parsing() does not compare them.
    const auto row = [](const char* name, QStringList arguments, R request, bool debug = false, const char* action = "") {
        arguments.prepend(QStringLiteral("parlavox"));
        // The request is stored as an int, so the enum needs no registration as a meta type;
        // parsing() casts its result the same way before comparing.
        QTest::newRow(name) << arguments << int(request) << debug << QString::fromLatin1(action);
    };
    row("nothing", {}, R::Run);
    row("/DEBUG", {QStringLiteral("/DEBUG")}, R::Run, true);
    row("/debug in small letters", {QStringLiteral("/debug")}, R::Run, true);
    row("/DeBuG mixed", {QStringLiteral("/DeBuG")}, R::Run, true);
    // These Qt options take the next word as their value. The parser has to step over "offscreen",
    // "Fusion" and ":7" instead of rejecting them as stray words, and still find /DEBUG between
    // them.
    row("Qt options with /DEBUG",
        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("/DEBUG"), QStringLiteral("-style"),
         QStringLiteral("Fusion"), QStringLiteral("-display"), QStringLiteral(":7")},
        R::Run, true);
    // A session manager adds this option when it restarts a program, so it must lead to a normal
    // start and its value must be passed over.
    row("session manager's -session", {QStringLiteral("-session"), QStringLiteral("10d4c2f1e0a")}, R::Run);
    row("-style=Fusion", {QStringLiteral("-style=Fusion"), QStringLiteral("-reverse")}, R::Run);
    row("--help", {QStringLiteral("--help")}, R::Help);
    row("-h", {QStringLiteral("-h")}, R::Help);
    row("--version", {QStringLiteral("--version")}, R::Version);
    // Both spellings of the option end in the same text, the number after one blank, which is the
    // form requestsRoundTrip() feeds to the channel.
    row("--repeat 3", {QStringLiteral("--repeat"), QStringLiteral("3")}, R::Action, false, "repeat 3");
    row("--repeat=1", {QStringLiteral("--repeat=1")}, R::Action, false, "repeat 1");
    row("--stop", {QStringLiteral("--stop")}, R::Action, false, "stop");
    row("--show", {QStringLiteral("--show")}, R::Action, false, "show");
    row("--mute", {QStringLiteral("--mute")}, R::Action, false, "mute");
    row("--unmute", {QStringLiteral("--unmute")}, R::Action, false, "unmute");
    row("--toggle-mute", {QStringLiteral("--toggle-mute")}, R::Action, false, "toggle-mute");
    row("--quit", {QStringLiteral("--quit")}, R::Action, false, "quit");
    row("unknown option", {QStringLiteral("--speak-louder")}, R::Error);
    row("unknown short option", {QStringLiteral("-q")}, R::Error);
    // The debug switch has to match as a whole word; a longer word that merely begins with it is
    // an error.
    row("other word", {QStringLiteral("/DEBUGGING")}, R::Error);
    // 0 and 5 lie just outside the range of 1 to 4 that requestsRoundTrip_data() accepts at both
    // of its ends.
    row("--repeat 0", {QStringLiteral("--repeat"), QStringLiteral("0")}, R::Error);
    row("--repeat 5", {QStringLiteral("--repeat"), QStringLiteral("5")}, R::Error);
    row("--repeat x", {QStringLiteral("--repeat"), QStringLiteral("x")}, R::Error);
    row("--repeat without N", {QStringLiteral("--repeat")}, R::Error);
    // One call carries one action. Naming a second one is an error, even when it repeats the
    // first, as the next row shows.
    row("two actions", {QStringLiteral("--mute"), QStringLiteral("--quit")}, R::Error);
    row("one action twice", {QStringLiteral("--stop"), QStringLiteral("--stop")}, R::Error);
}

void TestCommandLine::parsing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QFETCH(bool, debug);
    QFETCH(QString, action);
    const CommandLine command = CommandLine::parse(arguments);
    QCOMPARE(int(command.request), request);
    // The comparison above has already settled that an error was expected. What remains is that
    // the message is there and fits on one line; debug and action have no meaning in this case.
    if (command.request == CommandLine::Request::Error) {
        QVERIFY(!command.error.isEmpty());
        QVERIFY(!command.error.contains(QLatin1Char('\n')));
        return;
    }
    QCOMPARE(command.debug, debug);
    // Without an action the left side is a null string, which compares equal to the empty text
    // such rows carry.
    QCOMPARE(command.action ? QString::fromLatin1(command.action->request()) : QString(), action);
}

void TestCommandLine::programs_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // a line the standard output holds
    QTest::addColumn<QString>("error");  // a line the standard error holds

    // The version literal is joined on at compile time and arg() fills in the program's name,
    // giving the name, one blank and the version.
    const QString version = QStringLiteral("%1 " PARLAVOX_VERSION);
    for (const char* name : {"parlavox", "parlavox-sim", "parlavox-reg"}) {
        const QString program = QLatin1String(name);
        const QString usage = QStringLiteral("Usage: ") + program;
        QTest::addRow("%s --version", name) << program << QStringList{QStringLiteral("--version")} << 0
                                             << version.arg(program) << QString();
        QTest::addRow("%s --help", name) << program << QStringList{QStringLiteral("--help")} << 0 << usage
                                          << QString();
        QTest::addRow("%s unknown option", name) << program << QStringList{QStringLiteral("--no-such-option")} << 2
                                                  << QString() << usage;
    }
    QTest::newRow("parlavox -h") << QStringLiteral("parlavox") << QStringList{QStringLiteral("-h")} << 0
                                 << QStringLiteral("Usage: parlavox") << QString();
    QTest::newRow("parlavox stray word") << QStringLiteral("parlavox") << QStringList{QStringLiteral("hello")} << 2
                                         << QString() << QStringLiteral("Usage: parlavox");
    QTest::newRow("parlavox --repeat 9") << QStringLiteral("parlavox")
                                         << QStringList{QStringLiteral("--repeat"), QStringLiteral("9")} << 2
                                         << QString() << QStringLiteral("Usage: parlavox");
    // No display is reachable in run(), so connecting through the xcb plugin would fail. Exit
    // status 0 shows that the version is answered before any GUI is set up, even with a Qt option
    // in front.
    QTest::newRow("parlavox Qt option and --version")
        << QStringLiteral("parlavox") << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                                                     QStringLiteral("--version")}
        << 0 << version.arg(QStringLiteral("parlavox")) << QString();
    // The helper tools take commands as plain words, so a wrong word has to fail just as a wrong
    // option does.
    QTest::newRow("parlavox-reg unknown command") << QStringLiteral("parlavox-reg") << QStringList{QStringLiteral("frob")}
                                                  << 2 << QString() << QStringLiteral("Usage: parlavox-reg");
    QTest::newRow("parlavox-sim unknown command") << QStringLiteral("parlavox-sim") << QStringList{QStringLiteral("frob")}
                                                  << 2 << QString() << QStringLiteral("Usage: parlavox-sim");
}

void TestCommandLine::programs()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    // When the program could not be run, the result holds -1 and two empty texts, and the next
    // comparison ends the row.
    const Run result = run(program, arguments, m_home.path());
    QCOMPARE(result.exitCode, exitCode);
    const QStringList outputLines = result.output.split(QLatin1Char('\n'));
    const QStringList errorLines = result.error.split(QLatin1Char('\n'));
    // An empty expectation skips this check. Otherwise some line has to begin with the text, so
    // the usage line may go on after the program's name.
    if (!output.isEmpty())
        QVERIFY2(std::any_of(outputLines.begin(), outputLines.end(),
                             [&](const QString& line) { return line.startsWith(output); }),
                 qPrintable(result.output + result.error));
    if (exitCode == 2) {
        // A short error, then the usage line, on stderr only; nothing was started.
        QVERIFY2(result.output.isEmpty(), qPrintable(result.output));
        // split() also counts the empty piece after a final line end: an error line and a usage
        // line make three pieces. Five therefore allow at most four lines that each end properly.
        QVERIFY2(errorLines.size() <= 5, qPrintable(result.error));
        QVERIFY2(std::any_of(errorLines.begin(), errorLines.end(),
                             [&](const QString& line) { return line.startsWith(error); }),
                 qPrintable(result.error));
    } else {
        // On success standard error has to be wholly empty, so even a warning from Qt fails the
        // row.
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    }
    // Neither the data folder nor the settings folder may appear in the test home: answering
    // --help or refusing an option must leave no trace there.
    QVERIFY(!QDir(m_home.path()).exists(QStringLiteral("Documents/Parlavox")));
    QVERIFY(!QDir(m_home.path()).exists(QStringLiteral(".config/Parlavox")));
}

void TestCommandLine::helpNamesEveryVariableTheProgramReads()
{
    const QString help = CommandLine::helpText();
    const QStringList variables = variablesRead();
    // A name known to be in the sources proves that the scan worked. If it found nothing, the loop
    // below would have nothing to check and would pass; the minimum count guards against a partial
    // scan.
    QVERIFY2(variables.contains(QStringLiteral("PARLAVOX_MESSENGER")), qPrintable(variables.join(u' ')));
    QVERIFY(variables.size() >= 10);
    // The name must open a line after two blanks and be followed by a blank or a line end. An
    // entry for PARLAVOX_DATA_DIR would thus not pass for a variable called PARLAVOX_DATA.
    for (const QString& name : variables)
        QVERIFY2(help.contains(QStringLiteral("\n  ") + name + QLatin1Char(' ')) ||
                     help.contains(QStringLiteral("\n  ") + name + QLatin1Char('\n')),
                 qPrintable(name));
    for (const char* part : {"/DEBUG", "Files:", "registry.sqlite3", "Report bugs at <", "Exit status"})
        QVERIFY2(help.contains(QLatin1String(part)), part);
    // Also proves that optionsInHelp() finds the options, which
    // manPagesNameEveryOptionAndVariable() relies on when it loops over the same list.
    const QStringList options = optionsInHelp(help);
    for (const char* option : {"--help", "-h", "--version", "--repeat", "--stop", "--show", "--mute", "--unmute",
                               "--toggle-mute", "--quit"})
        QVERIFY2(options.contains(QLatin1String(option)), qPrintable(options.join(u' ')));
}

// What a new user needs in the first hour, where they look for it: that the
// repeat keys start off and where they go on, the spoken notifications, that
// autostart is on from the first start and how it goes off, the pictures.
void TestCommandLine::firstHourIsDocumented_data()
{
    QTest::addColumn<QString>("source"); // empty: --help
    QTest::addColumn<QStringList>("phrases");
    const QString repeatOff = QStringLiteral("start switched off");
    const QString repeatOn = QStringLiteral("Repeat keys");
    const QString notifications = QStringLiteral("Speak notifications of these programs");
    const QString autostart = QStringLiteral("Start when I log in");
    // An empty source makes firstHourIsDocumented() take the help text from the code instead of
    // reading a file.
    QTest::newRow("--help") << QString() << QStringList{repeatOff, repeatOn, notifications};
    QTest::newRow("man page") << QStringLiteral("docs/parlavox.1.in")
                              << QStringList{repeatOff, repeatOn, notifications, autostart, QStringLiteral("TryExec")};
    QTest::newRow("metainfo") << QStringLiteral("packaging/parlavox.metainfo.xml.in")
                              << QStringList{QStringLiteral("desktop notifications")};
    QTest::newRow("README") << QStringLiteral("README.md")
                            << QStringList{repeatOff, repeatOn, notifications, autostart,
                                           QStringLiteral("(docs/screenshots/general.png)"),
                                           QStringLiteral("(docs/screenshots/voices.png)"),
                                           QStringLiteral("(docs/screenshots/tray-menu.png)")};
}

void TestCommandLine::firstHourIsDocumented()
{
    QFETCH(QString, source);
    QFETCH(QStringList, phrases);
    // The man page breaks lines anywhere and quotes names: compare words only.
    const auto words = [](QString text) {
        // Once the quotes are gone, simplified() turns each run of blanks and line ends into one
        // blank, so "Repeat" at the end of one line and "keys" on the next still match "Repeat
        // keys".
        text.remove(QLatin1Char('"'));
        return text.simplified();
    };
    const QString text = words(source.isEmpty() ? CommandLine::helpText() : readSource(source));
    QVERIFY(!text.isEmpty());
    for (const QString& phrase : phrases)
        QVERIFY2(text.contains(phrase), qPrintable(phrase));
    // The pictures the README shows are in the sources.
    for (const QString& phrase : phrases) {
        // The brackets belong to the README's link. Taking one character off each end turns
        // "(docs/screenshots/general.png)" into the path docs/screenshots/general.png below the
        // source folder.
        if (phrase.startsWith(QLatin1String("(docs/")))
            QVERIFY2(QFile::exists(QStringLiteral(PARLAVOX_SOURCE_DIR "/") + phrase.mid(1).chopped(1)),
                     qPrintable(phrase));
    }
}

void TestCommandLine::manPagesNameEveryOptionAndVariable()
{
    const QString page = readSource(QStringLiteral("docs/parlavox.1.in"));
    QVERIFY(!page.isEmpty());
    const QString help = CommandLine::helpText();
    // In roff a minus is written \-.
    for (const QString& option : optionsInHelp(help))
        QVERIFY2(page.contains(QString(option).replace(QLatin1Char('-'), QStringLiteral("\\-"))), qPrintable(option));
    // The scan yields capitals, digits and underscores, so unlike the options these names hold no
    // minus to be escaped.
    for (const QString& name : variablesRead())
        QVERIFY2(page.contains(name), qPrintable(name));
    // Checked by itself, because optionsInHelp() collects names that start with a dash and passes
    // over this one.
    QVERIFY(page.contains(QStringLiteral("/DEBUG")));
    // Where the lock and, without a runtime folder, the sockets lie.
    for (const QString& text : {help, page, readSource(QStringLiteral("docs/parlavox-sim.1.in"))})
        QVERIFY(text.contains(QStringLiteral("~/.cache/parlavox")));
    for (const QString& text : {help, page})
        QVERIFY(text.contains(QStringLiteral("Parlavox/parlavox.lock")));
    // The doubled backslashes are C++ escapes: the text looked for is \-\-version, as the page
    // source spells it.
    for (const char* tool : {"docs/parlavox-sim.1.in", "docs/parlavox-reg.1.in"}) {
        const QString text = readSource(QLatin1String(tool));
        QVERIFY2(text.contains(QStringLiteral("\\-\\-version")) && text.contains(QStringLiteral("\\-\\-help")), tool);
    }
}

void TestCommandLine::requestsRoundTrip_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::newRow("repeat 1") << QByteArray("repeat 1") << true;
    QTest::newRow("repeat 4") << QByteArray("repeat 4") << true;
    QTest::newRow("stop") << QByteArray("stop") << true;
    QTest::newRow("show") << QByteArray("show") << true;
    // After "show" one further word may follow, which has to survive the round trip unchanged.
    QTest::newRow("show with a desktop's token") << QByteArray("show gnome-shell/Parlavox/2251-5-host_TIME12") << true;
    QTest::newRow("show with two tokens") << QByteArray("show a b") << false;
    // A hex escape runs on as long as hex digits follow, so \x01b is the single byte 0x1b and not
    // 0x01 with a letter b after it.
    QTest::newRow("show with a control character") << QByteArray("show a\x01b") << false;
    QTest::newRow("show with a token too long") << QByteArray("show ") + QByteArray(256, 'x') << false;
    QTest::newRow("mute") << QByteArray("mute") << true;
    QTest::newRow("unmute") << QByteArray("unmute") << true;
    QTest::newRow("toggle-mute") << QByteArray("toggle-mute") << true;
    QTest::newRow("quit") << QByteArray("quit") << true;
    QTest::newRow("repeat 0") << QByteArray("repeat 0") << false;
    QTest::newRow("repeat 5") << QByteArray("repeat 5") << false;
    QTest::newRow("repeat alone") << QByteArray("repeat") << false;
    QTest::newRow("stop with a word") << QByteArray("stop now") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("capitals") << QByteArray("QUIT") << false;
    // The length is given because the zero byte would end the text early: two high bytes, the zero
    // and four letters make 7.
    QTest::newRow("binary") << QByteArray("\xff\xfe\0quit", 7) << false;
    QTest::newRow("ping is the channel's, no action") << QByteArray("ping") << false;
}

void TestCommandLine::requestsRoundTrip()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    // The request is read with its line end and written without it, so the newline is added here
    // and is absent from the comparison below.
    const std::optional<InstanceAction> action = InstanceAction::fromRequest(line + '\n');
    QCOMPARE(action.has_value(), valid);
    if (action)
        QCOMPARE(action->request(), line);
}

// Provides a QCoreApplication and no GUI, so the parser and the help text are exercised without a
// display in this process too.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
