// The program as a user meets it: start-up in order, the first start's stored
// values, start at login, the introduction, shutdown, a second start, and the
// ways start-up ends early.
#include "ProgramRunner.h"
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <map>

using parlavox::test::ProgramRunner;

namespace {

// The key that holds the program's settings, as runner.reg() and runner.registryValue() take it.
// registryDump() leaves this part out of the paths it returns.
const QString kRoot = QStringLiteral("HKCU\\Software\\Parlavox");
// The value for start at login sits under this key. It and the autostart desktop entry are two
// views of one thing: secondStartRestoresEveryOption() deletes the value and expects the file to
// be gone.
const QString kRun = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
// The data folder the program reads by default in these tests. Tests that damage data work on a
// copy of it.
const QString kData = QStringLiteral(PARLAVOX_BINARY_DIR "/data");

// Gives the English text with this number from the language file itself, so expected values follow
// the file's wording. For example, texts(11) is the introduction and texts(30) the word for the
// online state.
QString texts(int number)
{
    // Read once, on the first call. That call comes from a running test, when kData has already
    // been initialised.
    static const parlavox::LanguageFile english = [] {
        parlavox::LanguageFile file;
        parlavox::DebugLog quiet{QString()};
        quiet.setEnabled(false);
        file.ReadLanguage(kData, QStringLiteral("English"), quiet);
        return file;
    }();
    return english.LoadText(static_cast<qint16>(number));
}

// Every value below HKCU\Software\Parlavox as "Key\Name" -> data, from one export.
std::map<QString, QString> registryDump(const ProgramRunner& runner, const QString& folder)
{
    // The same name is used for each export, so the old file goes first. If an export then fails,
    // the open below fails too and the caller gets an empty map, not the previous round's values.
    const QString file = folder + QStringLiteral("/dump.reg");
    QFile::remove(file);
    runner.reg({QStringLiteral("export"), kRoot, file, QStringLiteral("/y")});
    std::map<QString, QString> values;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return values;
    QString section;
    // Group 1 is the name, which may hold escaped characters; group 2 is the data exactly as
    // exported, quotes included. The line "Mute"="1" gives Mute and "1" with its quotes, so
    // callers either compare with quotes or strip them.
    static const QRegularExpression valueLine(QStringLiteral("^\"((?:[^\"\\\\]|\\\\.)*)\"=(.*)$"));
    for (const QString& raw : QString::fromUtf8(input.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The brackets go first, then the three leading parts of the key. A heading for
        // Software\Parlavox\User below the root leaves User, and the heading of the Parlavox key
        // itself leaves nothing, so its values get paths that begin with a backslash.
        if (line.startsWith(QLatin1Char('[')))
            section = line.mid(1, line.size() - 2).section(QLatin1Char('\\'), 3);
        const auto match = valueLine.match(line);
        // Headings, blank lines and the export's first line do not begin with a quoted name, so
        // they fall through here.
        if (match.hasMatch())
            values[section + QLatin1Char('\\') + match.captured(1)] = match.captured(2);
    }
    return values;
}

// Lines of the debug log that follow `from` (the messages of one run).
QStringList linesSince(const QStringList& log, qsizetype from)
{
    // When nothing was logged after `from`, this is an empty list and not an error.
    return log.mid(from);
}

// The expected lines appear in this order; other lines may stand between.
// An expected line ending in '*' matches any line that begins with the rest.
QString missingInOrder(const QStringList& log, const QStringList& expected)
{
    // `at` only moves forward, so one pass over the log serves the whole list. With a log of A, B,
    // C, the expectation A, C is met; for C, A the search stands past C when it looks for A,
    // reaches the end and returns A.
    qsizetype at = 0;
    for (const QString& want : expected) {
        const bool prefix = want.endsWith(QLatin1Char('*'));
        const QString text = prefix ? want.chopped(1) : want;
        while (at < log.size() && !(prefix ? log[at].startsWith(text) : log[at] == text))
            ++at;
        // The first line not found is returned, so a failed QCOMPARE against QString() names the
        // missing line.
        if (at == log.size())
            return want;
        // A matched line is used up: a text expected twice has to be logged twice.
        ++at;
    }
    return {};
}

// Puts the procedure's name before the text, as the log lines have it. One space is added here, so
// formLoad(" ") stands for a line that ends in two spaces.
QString formLoad(const QString& text)
{
    return QStringLiteral("Form_Load ") + text;
}

// Copies a folder with all levels below it and stops at the first entry that fails, leaving what
// was copied so far. QFile::copy does not overwrite, so the target should be new or empty. Hidden
// entries are not listed and so not copied.
bool copyFolder(const QString& from, const QString& to)
{
    // Creates missing parent folders too, and succeeds if the folder is already there.
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

// Runs the built program as a separate process in a home of its own and judges it from outside: by
// its debug log, its registry values, its files, the texts it spoke, its standard error and its
// exit status. A test makes its own ProgramRunner, so no state passes from one test to the next,
// while several starts inside a test share one home. The log grows across those starts, so later
// starts are recognised by counting completions or by skipping the earlier lines. Settings are
// edited between runs, when no program is there to save over them.
class TestSpine : public QObject
{
    Q_OBJECT

private slots:
    void newUserStartsStoresDefaultsAndShutsDownTwice();
    void secondStartRestoresEveryOption();
    void olderAutostartEntryGainsTryExecAndIcon();
    // Qt Test finds this slot by the _data ending and runs startupEndsEarly() once for each row it
    // adds.
    void startupEndsEarly_data();
    void startupEndsEarly();
    void secondInstanceEndsAtOnce();
    void killDuringSavesKeepsSavedValues();
    void terminateDuringStartupKeepsSettings();
    void terminateWithLinesQueuedStopsTakingInput();
    void errorReportSavesFirst();
};

// Follows one run from an empty home to its end. The order of the checks matters: the stored
// defaults are read while the program still runs, because the save at shutdown adds the voices and
// the window position, which are expected to be empty before it.
void TestSpine::newUserStartsStoresDefaultsAndShutsDownTwice()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));

    // The two "Read ... voice from registry: " lines end after the colon, because a new user has
    // no voice stored yet. Lines ending in an asterisk depend on the voices installed and match by
    // their beginning.
    const QStringList startup = {
        formLoad(QStringLiteral(" ")),
        formLoad(QStringLiteral("Startup - Initializing Parlavox, 3.1.0200")),
        formLoad(QStringLiteral("Startup - Form position")),
        formLoad(QStringLiteral("Startup - Building language list from ") + kData + QStringLiteral("/Languages/")),
        formLoad(QStringLiteral("Startup - Reading all other settings from registry")),
        QStringLiteral("GetAllSettings Start"),
        QStringLiteral("GetAllSettings Finish"),
        formLoad(QStringLiteral("Startup - Setting form text")),
        formLoad(QStringLiteral("Startup - Activate disclaimer")),
        formLoad(QStringLiteral("Startup - Initialize Messenger object")),
        formLoad(QStringLiteral("Startup - Initialize Speech object")),
        formLoad(QStringLiteral("Startup - Building list of voices")),
        formLoad(QStringLiteral("Startup - Found voice : *")),
        formLoad(QStringLiteral("Startup - Total voices : *")),
        formLoad(QStringLiteral("Startup - Reading male voice from registry")),
        formLoad(QStringLiteral("Startup - Read male voice from registry: ")),
        formLoad(QStringLiteral("Startup - Reading female voice from registry")),
        formLoad(QStringLiteral("Startup - Read female voice from registry: ")),
        formLoad(QStringLiteral("Startup - Checking Messenger state")),
        formLoad(QStringLiteral("Startup - Messenger state online")),
        formLoad(QStringLiteral("Startup - Form : activate menu")),
        formLoad(QStringLiteral("Startup - Reading abbreviations")),
        formLoad(QStringLiteral("Startup - Form : cleanup")),
        formLoad(QStringLiteral("Startup - Form : Activated messages box")),
        formLoad(QStringLiteral("Startup - Creating tray-icon")),
        formLoad(QStringLiteral("Startup - Voice : setting flags")),
        formLoad(QStringLiteral("Startup - Form : Show Windows version")),
        formLoad(QStringLiteral("Startup - Speaking introduction")),
        formLoad(QStringLiteral("Startup - Form : Modifying tray-icon")),
        formLoad(QStringLiteral("Startup - Completed")),
    };
    QCOMPARE(missingInOrder(runner.debugLog(), startup), QString());

    // What the first start stored, before the shutdown's save adds voices and position.
    struct Stored
    {
        // Empty for a value that lies directly under the Parlavox key, such as Left.
        const char* key;
        const char* name;
        // In Qt a null string equals an empty one, so a row with QString() asks only that no text
        // comes back.
        QString value;
    };
    const QList<Stored> firstStart = {
        {"General", "Introduce", "1"},
        {"General", "ShowStartupScreen", "1"},
        {"General", "Debug", "0"},
        {"General", "IntroductionText", texts(11)},
        {"General", "CheckNewVersionsMessenger", "0"},
        {"General", "CheckNewVersionsParlavox", "0"},
        {"General", "Language", "English"},
        {"General", "UseSpeechService", "0"},
        {"User", "IntroduceUser", "1"},
        {"User", "NoMessageOnlyUserState", "0"},
        {"User", "NotifyUserState", "1"},
        {"User", "FirstName", "1"},
        {"User", "NotifyNewEmail", "1"},
        {"User", "Mute", "0"},
        {"User", "SaveConversations", "0"},
        {"User", "ScrollLock", "1"},
        {"User", "ConversationCleanUp", "0"},
        {"User", "DebugCleanUp", "0"},
        {"User", "FinishSentence", "1"},
        {"User", "ConversationsDaysToKeep", "7"},
        {"User", "UseRepeatHotkeys", "0"},
        {"User", "UseMyNames", "0"},
        {"User", "DebugDaysToKeep", "7"},
        {"Grids", "GenderSort", "C"},
        {"Grids", "IgnoreSort", "C"},
        {"Grids", "BuddyNamesSort", "C"},
        {"Voices", "Female Speed", "0"},
        {"Voices", "Male Speed", "0"},
        {"Voices", "Female Volume", "100"},
        {"Voices", "Male Volume", "100"},
        {"Voices", "Default Voice", "M"},
        {"Voices", "Male Voice", QString()},
        {"Voices", "Female Voice", QString()},
        {"Text", "Online", texts(30)},
        {"Text", "Offline", texts(31)},
        {"Text", "Away", texts(32)},
        {"Text", "Busy", texts(33)},
        {"Text", "Says", texts(29)},
        {"", "Left", QString()},
        {"", "Top", QString()},
    };
    for (const Stored& want : firstStart) {
        // The first character tells an empty key name from a real one. "User" gives the root, a
        // backslash and User; an empty name gives the root alone, without a trailing backslash.
        const QString key = *want.key ? kRoot + QLatin1Char('\\') + QLatin1String(want.key) : kRoot;
        QVERIFY2(runner.registryValue(key, QLatin1String(want.name)) == want.value,
                 qPrintable(QStringLiteral("%1\\%2").arg(key, QLatin1String(want.name))));
    }

    // Start at login: a valid desktop entry that starts this executable.
    const QString entry = runner.configFolder() + QStringLiteral("/autostart/Parlavox.desktop");
    QProcess validate;
    // An outside tool that has to be installed: if it cannot be started, waitForFinished() returns
    // false and the test fails there.
    validate.start(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY(validate.waitForFinished(30000));
    QCOMPARE(validate.exitCode(), 0);
    QFile desktop(entry);
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    const QStringList entryLines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
    // Whole lines are compared, so Exec must be the program's path with nothing after it.
    QVERIFY(entryLines.contains(QStringLiteral("Exec=") + ProgramRunner::binary(QStringLiteral("parlavox"))));
    // Skipped by the desktop once the program is gone.
    QVERIFY(entryLines.contains(QStringLiteral("TryExec=") + ProgramRunner::binary(QStringLiteral("parlavox"))));
    QVERIFY(entryLines.contains(QStringLiteral("Icon=parlavox")));
    // The same entry read as a registry value gives the bare path, without the Exec= key.
    QCOMPARE(runner.registryValue(kRun, QStringLiteral("Parlavox")), ProgramRunner::binary(QStringLiteral("parlavox")));

    QVERIFY(runner.waitForSpoken(1));
    // The whole list is compared, not just its first entry, so an introduction spoken twice fails
    // too.
    QCOMPARE(runner.spokenTexts(), QStringList{texts(11)});

    // The debug log holds message texts: its owner alone may read it.
    const QFileInfoList logs = QDir(runner.dataFolder() + QStringLiteral("/DebugLogs")).entryInfoList(QDir::Files);
    QCOMPARE(logs.size(), 1);
    // Only the bits of group and others are kept by the mask; a file with mode 0600 leaves none,
    // one with 0640 leaves ReadGroup. The owner's own rights are not checked.
    QCOMPARE(logs.first().permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    QCOMPARE(runner.terminate(), 0);
    const QStringList log = runner.debugLog();
    for (const QString& line :
         {QStringLiteral("Saving settings to the registry"), QStringLiteral("Releasing Messenger object"),
          QStringLiteral("Releasing Voice object"), QStringLiteral("Removing tray icon")}) {
        // Each of these four steps is logged once by Form_QueryUnLoad and once by Form_UnLoad. A
        // count of 1 for each shows that the shutdown passed through both and repeated neither.
        QCOMPARE(log.count(QStringLiteral("Form_QueryUnLoad ") + line), 1);
        QCOMPARE(log.count(QStringLiteral("Form_UnLoad ") + line), 1);
    }
    // The last of the query's four steps has to come before the first step of the unload.
    QCOMPARE(missingInOrder(log, {QStringLiteral("Form_QueryUnLoad Removing tray icon"),
                                  QStringLiteral("Form_UnLoad Saving settings to the registry"),
                                  QStringLiteral("Form_UnLoad Unloading forms")}),
             QString());
    // The shutdown save wrote the voices and the position.
    QVERIFY(!runner.registryValue(kRoot + QStringLiteral("\\Voices"), QStringLiteral("Male Voice")).isEmpty());
    // Left was empty after the first start, so a 0 here can only come from the save at shutdown.
    QCOMPARE(runner.registryValue(kRoot, QStringLiteral("Left")), QStringLiteral("0"));
}

// Runs the program twice with edits in between. The first run stores the defaults and shows which
// voices exist; then, with the program ended, the registry is filled with other values. The second
// run has to load them, act on them and write the same values back when it ends, which the export
// at the end proves.
void TestSpine::secondStartRestoresEveryOption()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY(runner.waitForStartup());
    QCOMPARE(runner.terminate(), 0);
    QStringList voices;
    for (const QString& line : runner.debugLog()) {
        // The prefix is 34 characters long, so mid(34) leaves the voice's name alone.
        if (line.startsWith(QLatin1String("Form_Load Startup - Found voice : ")))
            voices << line.mid(34);
    }
    // voices[4] is used below and needs five entries.
    QVERIFY(voices.size() >= 5);

    // Every option away from its first-start value.
    const std::map<QString, QString> changed = {
        {"General\\Introduce", "1"},
        {"General\\ShowStartupScreen", "0"},
        {"General\\Debug", "1"},
        {"General\\IntroductionText", "Second start speaking"},
        {"General\\CheckNewVersionsMessenger", "1"},
        {"General\\CheckNewVersionsParlavox", "0"}, // on would ask the web host
        {"General\\Language", QString::fromUtf8("Español")},
        {"User\\IntroduceUser", "0"},
        {"User\\NoMessageOnlyUserState", "1"},
        {"User\\NotifyUserState", "0"},
        {"User\\FirstName", "0"},
        {"User\\NotifyNewEmail", "0"},
        {"User\\Mute", "1"},
        {"User\\SaveConversations", "1"},
        {"User\\ScrollLock", "0"},
        {"User\\ConversationCleanUp", "1"},
        {"User\\DebugCleanUp", "1"},
        {"User\\FinishSentence", "0"},
        {"User\\ConversationsDaysToKeep", "3"},
        {"User\\UseRepeatHotkeys", "1"},
        {"User\\UseMyNames", "1"},
        {"User\\DebugDaysToKeep", "5"},
        {"Grids\\GenderSort", "E"},
        {"Grids\\IgnoreSort", "M"},
        {"Grids\\BuddyNamesSort", "E"},
        {"Voices\\Female Speed", "-3"},
        {"Voices\\Male Speed", "4"},
        {"Voices\\Female Volume", "55"},
        {"Voices\\Male Volume", "66"},
        {"Voices\\Default Voice", "F"},
        {"Voices\\Male Voice", voices[2]},
        {"Voices\\Female Voice", voices[4]},
        {"Text\\Online", "is here"},
        {"Text\\Offline", "has gone"},
        {"Text\\Away", "stepped out"},
        {"Text\\Busy", "is occupied"},
        {"Text\\Says", " "},
    };
    // The path is cut at its first backslash: "User\Mute" becomes the key User below the root and
    // the value name Mute. /f makes the tool replace the stored value without asking.
    for (const auto& [path, value] : changed) {
        int status = 0;
        runner.reg({QStringLiteral("add"), kRoot + QLatin1Char('\\') + path.section(QLatin1Char('\\'), 0, 0),
                    QStringLiteral("/v"), path.section(QLatin1Char('\\'), 1), QStringLiteral("/d"), value,
                    QStringLiteral("/f")},
                   &status);
        QCOMPARE(status, 0);
    }
    int status = 0;
    // Stands for a user who has turned start at login off. The next line shows that deleting the
    // value removes the desktop entry as well.
    runner.reg({QStringLiteral("delete"), kRun, QStringLiteral("/v"), QStringLiteral("Parlavox"), QStringLiteral("/f")},
               &status);
    QCOMPARE(status, 0);
    QVERIFY(!QFile::exists(runner.configFolder() + QStringLiteral("/autostart/Parlavox.desktop")));

    // Taken while the program is not running, so it marks exactly where the second run's lines
    // begin.
    const qsizetype firstRun = runner.debugLog().size();
    QVERIFY(runner.start());
    // The log holds the first start's lines too: wait for a second completion.
    const QString completed = formLoad(QStringLiteral("Startup - Completed"));
    // The wait also ends when the program stops, so a start that fails is reported by the next
    // check right away and not after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(runner.debugLog().count(completed) == 2 || !runner.isRunning(), 30000);
    QVERIFY2(runner.isRunning(), qPrintable(runner.standardError()));
    const QStringList second = linesSince(runner.debugLog(), firstRun);
    // Mute: the introduction is listed but not spoken; online, so it is still logged as a conversation.
    QCOMPARE(missingInOrder(second, {QStringLiteral("Speak Text to speak :Second start speaking"),
                                     QStringLiteral("Speak Mute is on, nothing is spoken"),
                                     formLoad(QStringLiteral("Startup - Completed"))}),
             QString());
    QVERIFY(!second.contains(QStringLiteral("Speak Speaking text: Second start speaking")));
    // The stored name must come back unchanged in the log, where the first start had nothing after
    // the colon.
    QVERIFY(second.contains(QStringLiteral("Form_Load Startup - Read male voice from registry: ") + voices[2]));
    QVERIFY(second.contains(QStringLiteral("LanguageRead Reading language strings")));
    // The file's name is made from the stored language, accent included, so this also shows that
    // the ñ survives the way through the registry.
    QVERIFY(second.contains(QStringLiteral("ReadLanguage Opening languagefile :") + kData +
                            QString::fromUtf8("/Languages/Español.PXL")));
    QDir conversations(runner.dataFolder() + QStringLiteral("/Conversations"));
    const QStringList logs = conversations.entryList({QStringLiteral("*.log")}, QDir::Files);
    // SaveConversations was switched on between the runs, so the single log is the second run's.
    QCOMPARE(logs.size(), 1);
    QFile conversation(conversations.filePath(logs.first()));
    QVERIFY(conversation.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(conversation.readAll()).contains(QStringLiteral("Second start speaking")));
    QVERIFY(QFile::exists(runner.dataFolder() + QStringLiteral("/MkDebug.Tmp")));
    QCOMPARE(runner.terminate(), 0);
    QCOMPARE(runner.spokenTexts().size(), 1); // only the first start's introduction

    // The second shutdown saved what the second start loaded.
    QTemporaryDir scratch;
    // Taken after the program has ended, so it shows what its last save left behind.
    const auto stored = registryDump(runner, scratch.path());
    for (const auto& [path, value] : changed) {
        const auto found = stored.find(path);
        QVERIFY2(found != stored.end(), qPrintable(path));
        QString data = found->second;
        // The export's quotes are cut off: "55" has four characters, and mid(1, 2) leaves 55.
        // Escapes are not undone, so a value added to the list above must not contain a quote or a
        // backslash.
        data = data.mid(1, data.size() - 2); // "text"
        QVERIFY2(data == value, qPrintable(path + QStringLiteral(": ") + data));
    }
    // Start at login was removed before the second start, and neither that start nor its shutdown
    // may bring it back.
    QCOMPARE(runner.registryValue(kRun, QStringLiteral("Parlavox")), QString());
    QVERIFY(!QFile::exists(runner.configFolder() + QStringLiteral("/autostart/Parlavox.desktop")));
}

// An entry an earlier version wrote, without TryExec and Icon, has them after the next start.
void TestSpine::olderAutostartEntryGainsTryExecAndIcon()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY(runner.waitForStartup());
    QCOMPARE(runner.terminate(), 0);
    const QString program = ProgramRunner::binary(QStringLiteral("parlavox"));
    const QString entry = runner.configFolder() + QStringLiteral("/autostart/Parlavox.desktop");
    // One QFile serves twice, first to write the old entry and later to read the new one. It has
    // to be closed in between, since a file that is open cannot be opened again.
    QFile older(entry);
    QVERIFY(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Exec and X-Parlavox-Value stay in the entry, so it is still the program's own and start at
    // login is still on; only the two newer keys are left out.
    older.write("[Desktop Entry]\nType=Application\nName=Parlavox\nExec=" + program.toUtf8() +
                "\nX-GNOME-Autostart-enabled=true\nX-Parlavox-Value=Parlavox\n");
    older.close();

    QVERIFY(runner.start());
    const QString completed = formLoad(QStringLiteral("Startup - Completed"));
    // The first start's completion is in the log already, so the second one makes the count 2. A
    // program that has ended stops the wait early.
    QTRY_VERIFY_WITH_TIMEOUT(runner.debugLog().count(completed) == 2 || !runner.isRunning(), 30000);
    QVERIFY2(runner.isRunning(), qPrintable(runner.standardError()));
    QVERIFY(older.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(older.readAll()).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("TryExec=") + program), qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY(lines.contains(QStringLiteral("Icon=parlavox")));
    // The update adds keys but keeps the command as it was.
    QVERIFY(lines.contains(QStringLiteral("Exec=") + program));
    QCOMPARE(runner.terminate(), 0);
}

// A row gives one way to make start-up fail and the traces it must leave. The failure comes from
// an environment variable or from damage to the copied data folder or the home; the unused column
// stays empty.
void TestSpine::startupEndsEarly_data()
{
    QTest::addColumn<QString>("variable");
    // May hold %EMPTY% or %NOVOICES%, which the test replaces with folders it has made. Other
    // values, such as "purple", are passed on as they are.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("damage"); // what happens to the copied data folder
    // Must not be empty, because the test looks at the first entry: if that begins with title=, an
    // error report is expected, otherwise a message without one. %DATA% and %HOME% stand for the
    // run's own folders.
    QTest::addColumn<QStringList>("stderrTexts");
    // Read by missingInOrder(), so the order counts and a final asterisk matches the rest of the
    // line. An empty list asks nothing of the log.
    QTest::addColumn<QStringList>("logLines");

    const QString title = QStringLiteral("title=Unexpected Error! Version: 3.1.0200");
    // Shared by the rows whose failure ends in Form_Load with number 429. The error's text differs
    // from row to row, so the second line leaves it open with an asterisk.
    const QStringList report = {QStringLiteral("Form_Load Startup - Error in formload : 429"),
                                QStringLiteral("ERROR in frmMain, Form_Load Line :  429, Error : *")};
    // The closing part of the report, which names the module and procedure where the error was
    // caught.
    const QString where = QStringLiteral("\r\n\r\nModule: frmMain\r\nProcedure: Form_Load\r\n\r\n");
    // Its own message and nothing else: the report box would only repeat it.
    QTest::newRow("damaged language file")
        << QString() << QString() << QStringLiteral("checksum")
        << QStringList{QStringLiteral(
               "text=Languagefile for English is damaged.\r\n\r\nPlease reinstall this product.")}
        << QStringList{QStringLiteral("ReadLanguage Checksum wrong"),
                       QStringLiteral("frmMain, Form_Load Ending: Languagefile for English is damaged.")};
    // The checksum line holds letters here, so the failure comes from reading it as a number, is
    // reported by ReadLanguage itself and has number 13 instead of 429.
    QTest::newRow("checksum not a number")
        << QString() << QString() << QStringLiteral("checksum text")
        << QStringList{title, QStringLiteral("text=Error (13) : Type mismatch"),
                       QStringLiteral("\r\n\r\nModule: modFunctions\r\nProcedure: ReadLanguage\r\n\r\n")}
        << QStringList{QStringLiteral("ERROR in modFunctions, ReadLanguage Line :  13, Error : Type mismatch*")};
    QTest::newRow("documents folder is a file")
        << QString() << QString() << QStringLiteral("documents file")
        << QStringList{title,
                       QStringLiteral(
                           "The folder %HOME%/Documents does not exist and cannot be made (%HOME%/Documents: "
                           "Not a directory)"),
                       QStringLiteral("Module: frmMain\r\nProcedure: Form_Load")}
        << QStringList{};
    QTest::newRow("no language file")
        << QString() << QString() << QStringLiteral("remove")
        << QStringList{QStringLiteral("text=No language files available in %DATA%/Languages/.\r\n\r\nPlease reinstall")}
        << QStringList{QStringLiteral("LanguageRead Total languages : 0 files"),
                       QStringLiteral("frmMain, Form_Load Ending: No language files in *")};
    // A client that is not running yet is followed once it starts; a session bus that is not there ends the start.
    QTest::newRow("no session bus") << QStringLiteral("PARLAVOX_MESSENGER") << QStringLiteral("purple") << QString()
                                    << QStringList{title, QStringLiteral("text=Error (429) : There is no session bus"),
                                                   where}
                                    << report;
    QTest::newRow("no such client") << QStringLiteral("PARLAVOX_MESSENGER") << QStringLiteral("nonesuch") << QString()
                                    << QStringList{title, QStringLiteral("names no messenger client"), where} << report;
    // The folder exists but has nothing in it, so the engine finds none of its data. In the next
    // row the engine's other data is there and only the voices are missing, which gives a
    // different message.
    QTest::newRow("speech engine cannot start")
        << QStringLiteral("ESPEAK_DATA_PATH") << QStringLiteral("%EMPTY%") << QString()
        << QStringList{title, QStringLiteral("The speech engine espeak-ng could not be started."), where} << report;
    QTest::newRow("no voice") << QStringLiteral("ESPEAK_DATA_PATH") << QStringLiteral("%NOVOICES%") << QString()
                              << QStringList{title, QStringLiteral("No espeak-ng voices are installed"), where}
                              << report;
}

// Prepares one broken setting, starts the program and waits for it to end on its own. It then
// checks the exit status, the message on standard error and the log. The set-up has to be complete
// before runner.start(), since the program meets the damage while it starts.
void TestSpine::startupEndsEarly()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, damage);
    QFETCH(QStringList, stderrTexts);
    QFETCH(QStringList, logLines);

    ProgramRunner runner;
    QTemporaryDir scratch;
    const QString data = scratch.filePath(QStringLiteral("data"));
    // The damage below is done to this copy, so the built data folder stays whole for the other
    // rows and tests.
    QVERIFY(copyFolder(kData, data));
    runner.environment().insert(QStringLiteral("PARLAVOX_DATA_DIR"), data);
    if (!variable.isEmpty()) {
        // espeak-ng's data without any voice: everything but the voice folders, linked.
        const QString noVoices = scratch.filePath(QStringLiteral("no-voices"));
        QDir().mkpath(noVoices);
        // Left without content on purpose: it is what %EMPTY% stands for.
        QDir().mkpath(scratch.filePath(QStringLiteral("empty")));
        for (const QFileInfo& entry :
             QDir(QStringLiteral(ESPEAK_DATA_DIR)).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // Skipping these two folders is what takes the voices away; the other entries are
            // linked, which spares a copy of the data.
            if (entry.fileName() != QLatin1String("lang") && entry.fileName() != QLatin1String("voices"))
                QFile::link(entry.filePath(), noVoices + QLatin1Char('/') + entry.fileName());
        }
        // Both placeholders are replaced in a copy of the value. A value without them, such as
        // "nonesuch", passes through unchanged.
        runner.environment().insert(variable,
                                    QString(value)
                                        .replace(QStringLiteral("%EMPTY%"), scratch.filePath(QStringLiteral("empty")))
                                        .replace(QStringLiteral("%NOVOICES%"), noVoices));
    }
    // Points to a socket that does not exist, so the outcome does not depend on a session bus of
    // the machine that runs the test.
    if (variable == QLatin1String("PARLAVOX_MESSENGER"))
        runner.environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                    QStringLiteral("unix:path=") + scratch.filePath(QStringLiteral("no-bus")));
    const QString english = data + QStringLiteral("/Languages/English.PXL");
    if (damage == QLatin1String("checksum")) {
        QFile file(english);
        // ReadWrite keeps the content, so the file can be read, changed in memory and written back
        // over itself from position 0. The length stays the same, and no old bytes are left at the
        // end.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray content = file.readAll();
        // One character of text 1 one code higher: the checksum no longer fits.
        content[0] = char(content[0] + 1);
        file.seek(0);
        file.write(content);
    } else if (damage == QLatin1String("checksum text")) {
        QFile file(english);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // A file that ends in a line break gives an empty last piece when split. Such pieces go
        // first, so that the line replaced next is the checksum and not a blank one.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        // Splitting at the line feed leaves the carriage return on each line, so the new line
        // needs one as well to keep the file's line ends alike.
        lines.last() = "abc\r";
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n') + '\n');
    } else if (damage == QLatin1String("documents file")) {
        // The folder has to go first, because a file cannot be created under a name that a folder
        // holds.
        QDir(runner.home() + QStringLiteral("/Documents")).removeRecursively();
        QFile file(runner.home() + QStringLiteral("/Documents"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (damage == QLatin1String("remove")) {
        for (const QString& name : QDir(data + QStringLiteral("/Languages")).entryList(QDir::Files))
            QVERIFY(QFile::remove(data + QStringLiteral("/Languages/") + name));
    }

    QVERIFY(runner.start());
    const int status = runner.waitForExit();
    // Start-up has to end with an error status: 0 would mean a normal end.
    QVERIFY2(status > 0, qPrintable(QString::number(status)));
    // A box prints one title= and one text=, so a sum of 2 means one box and a second box would
    // raise it above that.
    const QString errors = runner.standardError();
    // One box at most: a failure with a message of its own shows no report after it.
    QVERIFY2(errors.count(QStringLiteral("title=")) + errors.count(QStringLiteral("text=")) <= 2, qPrintable(errors));
    // These rows expect the program's own message, so the general error report must not appear
    // beside it.
    if (!stderrTexts.first().startsWith(QLatin1String("title=")))
        QVERIFY2(!errors.contains(QStringLiteral("Unexpected Error!")), qPrintable(errors));
    // Taken by value, because the placeholders are replaced in the loop's own copy.
    for (QString text : stderrTexts) {
        text.replace(QStringLiteral("%DATA%"), data).replace(QStringLiteral("%HOME%"), runner.home());
        // Message boxes print their text on one line, line breaks escaped or not.
        const QString flat = QString(errors).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
        QVERIFY2(flat.contains(text), qPrintable(errors));
    }
    QCOMPARE(missingInOrder(runner.debugLog(), logLines), QString());
    // Rules out a start that reported the failure and then went on to the end.
    QVERIFY(!runner.debugLog().contains(formLoad(QStringLiteral("Startup - Completed"))));
}

// Starts the program again in the environment of a running one, so both share a home and a debug
// log. The second has to notice the first, write one line and end with status 0, while the first
// keeps running.
void TestSpine::secondInstanceEndsAtOnce()
{
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY(runner.waitForStartup());

    QProcess second;
    second.setProcessEnvironment(runner.environment());
    second.start(ProgramRunner::binary(QStringLiteral("parlavox")), {QStringLiteral("/DEBUG")});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(runner.debugLog().contains(formLoad(QStringLiteral("Already active, terminating"))));
    // A second start is no error, so the user sees no message about it.
    QVERIFY(!second.readAllStandardError().contains("message box"));
    QVERIFY(runner.isRunning());
    QCOMPARE(runner.terminate(), 0);
}

// Compares the registry before and after each kill. The marker values tell the two allowed
// outcomes apart: all four still odd means the kill came before a save, all four corrected means
// after it. A mixture would mean that part of a save had been stored.
void TestSpine::killDuringSavesKeepsSavedValues()
{
    // Each round stores odd values the program corrects on its next save, starts it,
    // and kills it at a random moment of start-up or shutdown. Every value saved before
    // stays, and the corrected values are either all old or all new: one save is one
    // transaction.
    const std::map<QString, std::pair<QString, QString>> markers = {
        {"General\\Introduce", {"\"2\"", "\"0\""}},
        {"User\\Mute", {"\"word\"", "\"0\""}},
        {"Grids\\GenderSort", {"\"e\"", "\"C\""}},
        {"Text\\Says", {"\"\"", "\"" + texts(29) + "\""}},
    };
    ProgramRunner runner;
    QTemporaryDir scratch;
    auto* random = QRandomGenerator::global();
    const QString completed = formLoad(QStringLiteral("Startup - Completed"));
    std::map<QString, QString> before;
    // Goes up once in each odd round, where the kill follows a request to end.
    int killedInSave = 0;
    int firstStartTries = 0;
    int roundsSaved = 0;
    int roundsUnsaved = 0;
    for (int round = 0; round < 24; ++round) {
        if (round > 0) {
            // The markers are written with quotes, as registryDump() returns them, while the tool
            // takes the bare text: "2" becomes 2, and a pair of quotes alone becomes an empty
            // value.
            for (const auto& [path, values] : markers) {
                runner.reg({QStringLiteral("add"), kRoot + QLatin1Char('\\') + path.section(QLatin1Char('\\'), 0, 0),
                            QStringLiteral("/v"), path.section(QLatin1Char('\\'), 1), QStringLiteral("/d"),
                            values.first.mid(1, values.first.size() - 2), QStringLiteral("/f")});
            }
            // Taken after the markers are written, so it holds their odd values. In round 0 the
            // map stays empty, and the comparison after the kill has nothing to go through.
            before = registryDump(runner, scratch.path());
        }
        const qsizetype startsBefore = runner.debugLog().count(completed);
        QVERIFY(runner.start());
        // Even rounds are killed while starting, after 0 to 399 ms at random. If eight first
        // starts have stored nothing, the span grows to just under 3 seconds, which gives a slow
        // start time to reach its save.
        if (round % 2 == 0) {
            // During start-up (the first start saves there).
            QThread::msleep(random->bounded(firstStartTries < 8 ? 400 : 3000));
        } else {
            // Odd rounds wait for a completion beyond those already logged, so the kill cannot
            // fall into start-up.
            QTRY_VERIFY_WITH_TIMEOUT(runner.debugLog().count(completed) > startsBefore, 30000);
            QThread::msleep(random->bounded(50));
            // The wait of 0 ms returns control at once. The kill then follows up to 60 ms later,
            // while the program is shutting down.
            runner.terminate(0);
            QThread::usleep(random->bounded(60000));
            ++killedInSave;
        }
        runner.kill();

        const auto after = registryDump(runner, scratch.path());
        for (const auto& [path, value] : before) {
            const auto found = after.find(path);
            QVERIFY2(found != after.end(), qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(path)));
            // Values other than the markers were valid already, so a save writes them back
            // unchanged and both outcomes leave them equal.
            if (markers.find(path) == markers.end())
                QVERIFY2(found->second == value,
                         qPrintable(QStringLiteral("round %1 changed %2").arg(round).arg(path)));
        }
        if (round > 0) {
            // One marker decides which outcome this round had, and the other three must agree with
            // it. If Introduce is "0" again, Mute must be "0" too and not still "word".
            const bool saved = after.at(QStringLiteral("General\\Introduce")) == QLatin1String("\"0\"");
            ++(saved ? roundsSaved : roundsUnsaved);
            for (const auto& [path, values] : markers)
                QVERIFY2(after.at(path) == (saved ? values.second : values.first),
                         qPrintable(QStringLiteral("round %1: %2 is %3").arg(round).arg(path, after.at(path))));
        } else if (after.count(QStringLiteral("Text\\Online"))) {
            // The first start's save is whole: its 35 values.
            QVERIFY(after.size() >= 35);
        } else {
            // Eleven first starts may end without a save; the twelfth fails the test, so the loop
            // cannot go on for ever.
            QVERIFY(++firstStartTries < 12);
            --round; // nothing stored yet: try the first start again
        }
    }
    QVERIFY(killedInSave > 0);
    // Only printed and not checked, because how the rounds divide depends on the machine's speed.
    qInfo("killed after a save in %d rounds, before any save in %d", roundsSaved, roundsUnsaved);
}

// Ends the program at random moments of its start and looks each time at one setting that differs
// from its default.
void TestSpine::terminateDuringStartupKeepsSettings()
{
    // SIGTERM while starting: the close waits for start-up, so the controls'
    // initial state is never saved over the user's settings, and the program ends.
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY(runner.waitForStartup());
    QCOMPARE(runner.terminate(), 0);
    // The first start stored 0 for Mute. A save of anything but the user's settings would
    // therefore show as a value other than 1.
    runner.reg({QStringLiteral("add"), kRoot + QStringLiteral("\\User"), QStringLiteral("/v"), QStringLiteral("Mute"),
                QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")});
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 8; ++round) {
        QVERIFY(runner.start());
        // From 20 to 169 ms, so the signal meets different stages of start-up.
        QThread::msleep(20 + random->bounded(150));
        const int status = runner.terminate(30000);
        QVERIFY2(!runner.isRunning(), qPrintable(QStringLiteral("round %1 keeps running").arg(round)));
        // 0 after the normal shutdown; -1 when the signal came before its handler was set up.
        QVERIFY2(status == 0 || status == -1, qPrintable(QString::number(status)));
        // Checked in each round, because the rounds share one home and a lost value would
        // otherwise be noticed only at the end.
        QCOMPARE(runner.registryValue(kRoot + QStringLiteral("\\User"), QStringLiteral("Mute")), QStringLiteral("1"));
    }
}

// Floods the program through its socket, asks it to end as soon as it has begun to answer, and
// counts the answers. Fewer answers than lines means that it stopped reading; the log and the
// contact file show that the shutdown still ran in full.
void TestSpine::terminateWithLinesQueuedStopsTakingInput()
{
    // A peer has sent thousands of lines at once: SIGTERM stops taking them,
    // runs the whole shutdown with its saves, and ends with status 0.
    constexpr int lines = 3000;
    ProgramRunner runner;
    runner.environment().insert(QStringLiteral("PARLAVOX_AUDIO"), QStringLiteral("null"));
    QVERIFY(runner.start());
    QVERIFY(runner.waitForStartup());
    // Makes Carol known before the flood begins, so her address in the saved contact file shows
    // that the session's contacts were written.
    QCOMPARE(runner.sim({QStringLiteral("state"), QStringLiteral("carol@example.org"), QStringLiteral("Carol"),
                         QStringLiteral("AWAY")}),
             0);

    QLocalSocket peer;
    // The test speaks to the socket directly, so that all lines go out in one write instead of one
    // command each.
    peer.connectToServer(runner.socketPath());
    QVERIFY(peer.waitForConnected(5000));
    QByteArray backlog;
    for (int i = 0; i < lines; ++i) {
        // Compact JSON has no line breaks of its own, so the line feed added after it marks the
        // end of one event.
        backlog += QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("OnTextReceived")},
                                             {QStringLiteral("email"), QStringLiteral("bob@example.org")},
                                             {QStringLiteral("name"), QStringLiteral("Bob")},
                                             {QStringLiteral("text"), QStringLiteral("queued %1").arg(i)}})
                       .toJson(QJsonDocument::Compact) +
                   '\n';
    }
    peer.write(backlog);
    // qWaitFor() runs the event loop, which lets the socket send the backlog and receive. The
    // first answer proves that the program is taking lines when the signal comes.
    QVERIFY(QTest::qWaitFor([&] { return peer.canReadLine(); }, 20000));
    QCOMPARE(runner.terminate(), 0);

    QByteArray answers = peer.readAll();
    // Fetches what the program sent before it ended but the socket had not yet read. A time-out of
    // 0 takes only what is there already.
    while (peer.waitForReadyRead(0))
        answers += peer.readAll();
    // The program answers a line it has taken with a line, so 3000 answers would mean that the
    // whole backlog was worked through before the end.
    QVERIFY2(answers.count('\n') < lines, qPrintable(QString::number(answers.count('\n'))));
    const QStringList log = runner.debugLog();
    QVERIFY(log.contains(QStringLiteral("Form_QueryUnLoad Saving settings to the registry")));
    QVERIFY(log.contains(QStringLiteral("Form_UnLoad Unloading forms")));
    QFile contacts(runner.dataFolder() + QStringLiteral("/Parlavox.Lst"));
    QVERIFY(contacts.open(QIODevice::ReadOnly));
    QVERIFY(contacts.readAll().contains("carol@example.org"));
}

// When the error report ends the program, the session's contacts and settings
// are saved first, as a close saves them: here the conversation log cannot be
// written (its folder has become a file) when a message is spoken.
void TestSpine::errorReportSavesFirst()
{
    // Needs two runs: the first leaves a registry to edit, the second learns a contact, changes a
    // setting and then fails. Both changes exist only in the second run, so finding them on disk
    // afterwards shows that the error path saved them.
    ProgramRunner runner;
    // The first start stores its defaults; the conversation log is then switched on.
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    QCOMPARE(runner.terminate(), 0);
    // Starts at -1 so that the check below cannot pass unless the tool reports a status.
    int code = -1;
    runner.reg({QStringLiteral("add"), kRoot + QStringLiteral("\\User"), QStringLiteral("/v"),
                QStringLiteral("SaveConversations"), QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")},
               &code);
    QCOMPARE(code, 0);

    // The first run's completion is counted here, so the wait below can only be met by the second
    // run's.
    const qsizetype startsBefore = runner.debugLog().count(formLoad(QStringLiteral("Startup - Completed")));
    QVERIFY(runner.start());
    QVERIFY(QTest::qWaitFor(
        [&] { return runner.debugLog().count(formLoad(QStringLiteral("Startup - Completed"))) > startsBefore; },
        30000));
    // Learned in this session, and a setting changed in it.
    QCOMPARE(runner.sim({QStringLiteral("state"), QStringLiteral("second@example.org"), QStringLiteral("Second"),
                         QStringLiteral("online")}),
             0);
    QCOMPARE(runner.command({QStringLiteral("--mute")}), 0);
    const QString conversations = runner.dataFolder() + QStringLiteral("/Conversations");
    // The folder is replaced by a file of the same name, so no log can be created below it. This
    // is done after start-up has completed, so the failure comes with the message and not earlier.
    QVERIFY(QDir(conversations).removeRecursively());
    QFile blocker(conversations);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Spoken despite muting, so it goes to the conversation log.
    runner.sim({QStringLiteral("text"), QStringLiteral("third@example.org"), QStringLiteral("Third"),
                QStringLiteral("/TALK cannot be logged")});
    // The program has to end by itself, with status 1 for the error; nothing here asks it to stop.
    QCOMPARE(runner.waitForExit(), 1);
    // The report has to name the path that could not be used, not only say that something failed.
    QVERIFY2(runner.standardError().contains(QStringLiteral("Unexpected Error!")) &&
                 runner.standardError().contains(conversations),
             qPrintable(runner.standardError()));
    QFile contacts(runner.dataFolder() + QStringLiteral("/Parlavox.Lst"));
    QVERIFY(contacts.open(QIODevice::ReadOnly));
    QVERIFY(contacts.readAll().contains("second@example.org"));
    // The first run stored 0, so this 1 is the --mute command of the second run.
    QCOMPARE(runner.registryValue(kRoot + QStringLiteral("\\User"), QStringLiteral("Mute")), QStringLiteral("1"));
}

// No widgets are made in this process, since the program runs in its own, so an application object
// without a GUI is enough.
QTEST_GUILESS_MAIN(TestSpine)
#include "TestSpine.moc"
