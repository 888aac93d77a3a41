// The repeat, stop and bring-up keys pressed as real X key events on the
// running program, and its conversation log signed in and signed out.
#include "ProgramRunner.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <sys/stat.h>

using parlavox::test::ProgramRunner;

namespace {

const QString kUser = QStringLiteral("HKCU\\Software\\Parlavox\\User");
const QString kGeneral = QStringLiteral("HKCU\\Software\\Parlavox\\General");
const QString kVoices = QStringLiteral("HKCU\\Software\\Parlavox\\Voices");

// Runs xdotool to its end, for ten seconds at most, and returns what it printed; a crash is handed
// on as exit code -1.
QString xdotool(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A failed QCOMPARE leaves only this helper: the test is marked as failed, but its caller goes on.
void key(const QString& combination)
{
    int code = 0;
    xdotool({QStringLiteral("key"), combination}, &code);
    QCOMPARE(code, 0);
}

// Counts entries equal to the whole line; one that merely contains it does not count.
int count(const QStringList& lines, const QString& line)
{
    return int(lines.count(line));
}

// Two contacts, Ann with the female voice and Bob with the male one.
void writeContacts(const ProgramRunner& runner)
{
    // The program has not run yet, so its data folder may not exist.
    QVERIFY(QDir().mkpath(runner.dataFolder()));
    QFile file(runner.dataFolder() + QStringLiteral("/Parlavox.Lst"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Seven lines make up one contact, each ended by CR LF, and the empty third line counts as one
    // of them. The fourth holds the F or M that tells the two contacts' voices apart.
    file.write("ann@example.org\r\nAnn\r\n\r\nF\r\nFalse\r\n9\r\nFalse\r\n"
               "bob@example.org\r\nBob\r\n\r\nM\r\nFalse\r\n9\r\nFalse\r\n");
}

// A first start stores the defaults; the options of the test are then set in
// the registry (the female voice a different one than the male) before the
// real start.
void prepare(ProgramRunner& runner, const QList<std::pair<QString, QString>>& userValues)
{
    writeContacts(runner);
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
    // The first instance has to be gone before the registry is changed, so that the second start
    // is the one that reads the test's values.
    QCOMPARE(runner.terminate(), 0);
    // What the first start said is no part of the test.
    QDir wav(runner.wavFolder());
    // wavSize finds a file by its place in the folder, so a leftover file would shift the numbers
    // of the test's own texts.
    for (const QString& name : wav.entryList(QDir::Files))
        QVERIFY(wav.remove(name));
    // The names of the voices come from the first start's log: what follows the prefix on each
    // matching line is the name.
    QStringList voices;
    const QString found = QStringLiteral("Form_Load Startup - Found voice : ");
    for (const QString& line : runner.debugLog()) {
        if (line.startsWith(found))
            voices.append(line.mid(found.size()));
    }
    // Two voices are needed, or male and female could not be told apart by the voice that spoke.
    QVERIFY(voices.size() >= 2);
    auto add = [&runner](const QString& key, const QString& name, const QString& data) {
        int code = -1;
        runner.reg(
            {QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/d"), data, QStringLiteral("/f")},
            &code);
        QCOMPARE(code, 0);
    };
    add(kVoices, QStringLiteral("Male Voice"), voices[0]);
    add(kVoices, QStringLiteral("Female Voice"), voices[1]);
    // Without the introduction, the first text spoken after this start is the test's own.
    add(kGeneral, QStringLiteral("Introduce"), QStringLiteral("0"));
    for (const auto& [name, value] : userValues)
        add(kUser, name, value);
    // Both starts log into the same day's file.
    const QString completed = QStringLiteral("Form_Load Startup - Completed");
    QVERIFY(runner.start());
    // The first start's line is still in the log, so waiting for one such line would succeed at
    // once; the second one shows that this start is complete.
    QTRY_VERIFY2_WITH_TIMEOUT(count(runner.debugLog(), completed) == 2, qPrintable(runner.standardError()), 30000);
}

// Looks up the voice that prepare stored: "M" gives the male one, any other value the female one.
QString voiceOf(const ProgramRunner& runner, const QString& gender)
{
    return runner.registryValue(QStringLiteral("HKCU\\Software\\Parlavox\\Voices"),
                                gender == QLatin1String("M") ? QStringLiteral("Male Voice")
                                                             : QStringLiteral("Female Voice"));
}

// The size of the WAV file of the spoken text with this number (1 is the first).
qint64 wavSize(const ProgramRunner& runner, int number)
{
    // Sorted by name, so a text's number is its file's place in that order. A number beyond the
    // last file gives -1, which lets callers poll for a file still to come.
    const QStringList files = QDir(runner.wavFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    return number <= files.size() ? QFileInfo(runner.wavFolder() + QLatin1Char('/') + files[number - 1]).size() : -1;
}

const QString kLongText = QStringLiteral(
    "This is a long message that goes on for a while, so that there is time to stop it in the middle: one, two, "
    "three, four, five, six, seven, eight, nine, ten, eleven, twelve, thirteen, fourteen, fifteen.");

// Speaks the long text and presses Scroll Lock while it is being spoken; the size of its WAV file.
qint64 speakLongTextAndPressStop(ProgramRunner& runner)
{
    // The new text's file is the one after those already spoken: with none before it, number 1.
    const int before = int(runner.spokenTexts().size());
    if (runner.sim({QStringLiteral("text"), QStringLiteral("bob@example.org"), QStringLiteral("Bob"), kLongText}) != 0)
        return -2;
    // The utterance's file exists once its sound has begun.
    if (!QTest::qWaitFor([&] { return wavSize(runner, before + 1) > 44; }, 20000))
        return -3;
    // Pressed only once the file has grown past 44 bytes, so there is speech to stop. The negative
    // results tell which step failed: -2 the message, -3 the start of the sound, -4 its end.
    key(QStringLiteral("Scroll_Lock"));
    if (!runner.waitForSpoken(before + 1, 60000))
        return -4;
    // Measured after the text counts as spoken, not while the file is still growing.
    return wavSize(runner, before + 1);
}

} // namespace

class TestKeysAndLogs : public QObject
{
    Q_OBJECT
private slots:
    void repeatKeysSpeakTheHistoryWithItsVoices()
    {
        ProgramRunner runner;
        prepare(runner, {{QStringLiteral("UseRepeatHotkeys"), QStringLiteral("1")}});
        // A failed check inside prepare returns from prepare only, so the test has to ask for the
        // failure and stop by itself.
        if (QTest::currentTestFailed())
            return;
        const QStringList texts{"first", "second", "third", "fourth", "fifth"};
        for (int i = 0; i < texts.size(); ++i) {
            // Ann sends the first, third and fifth text and Bob the others, so neighbouring
            // entries differ in voice as well as in text.
            const bool ann = i % 2 == 0;
            QCOMPARE(runner.sim({QStringLiteral("text"), ann ? "ann@example.org" : "bob@example.org",
                                 ann ? "Ann" : "Bob", texts[i]}),
                     0);
        }
        QVERIFY(runner.waitForSpoken(5));
        const QStringList spoken = runner.spokenTexts();
        const QStringList voices = runner.spokenVoices();
        QCOMPARE(voices[4], voiceOf(runner, "F"));
        QCOMPARE(voices[3], voiceOf(runner, "M"));

        // Entries 0 to 3 are the last four texts, newest first; repeating one changes none of them.
        const QList<int> order{1, 2, 3, 4, 1, 4};
        // Key 1 repeats the newest text. In the list of five, key n means index 5 - n: key 1 gives
        // index 4, "fifth", and key 4 gives index 1, "second". Keys 1 and 4 come a second time at
        // the end to show that the repeats before them did not move the entries.
        for (int n = 0; n < order.size(); ++n) {
            key(QStringLiteral("ctrl+shift+%1").arg(order[n]));
            // Waiting for each repeat before the next key keeps the order of the spoken texts
            // certain.
            QVERIFY(runner.waitForSpoken(6 + n));
            const int original = 5 - order[n];
            QCOMPARE(runner.spokenTexts()[5 + n], spoken[original]);
            QCOMPARE(runner.spokenVoices()[5 + n], voices[original]);
        }
        // Five messages and six repeats: nothing was spoken twice or in addition.
        QCOMPARE(runner.spokenTexts().size(), 11);
        QCOMPARE(runner.terminate(), 0);
    }

    void repeatKeysDoNothingWhenSwitchedOff()
    {
        ProgramRunner runner;
        prepare(runner, {{QStringLiteral("UseRepeatHotkeys"), QStringLiteral("0")}});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(runner.sim({QStringLiteral("text"), "ann@example.org", "Ann", "only once"}), 0);
        QVERIFY(runner.waitForLog(QStringLiteral("Speak Speaking text: ")));
        // Both counts are taken before the keys are pressed, as the log already holds such lines
        // from the start and the message.
        const int speakings = int(runner.debugLog().filter(QStringLiteral("Speak Text to speak :")).size());
        const int shown = count(runner.debugLog(), QStringLiteral("FormResize Form is visible"));
        for (int i = 1; i <= 4; ++i)
            key(QStringLiteral("ctrl+shift+%1").arg(i));
        // The bring-up key comes after them on the same connection: once it has
        // been handled, so would have been any repeat.
        key(QStringLiteral("super+t"));
        QTRY_VERIFY_WITH_TIMEOUT(count(runner.debugLog(), QStringLiteral("FormResize Form is visible")) > shown, 20000);
        // Compared only after the bring-up key has shown its effect; checked earlier, a repeat
        // still on its way could be missed.
        QCOMPARE(int(runner.debugLog().filter(QStringLiteral("Speak Text to speak :")).size()), speakings);
        QCOMPARE(runner.terminate(), 0);
        QCOMPARE(runner.spokenTexts().size(), 1);
    }

    void scrollLockStopsSpeechOnlyWhenChecked()
    {
        // Size of the utterance with the option off, when Scroll Lock must not shorten it; the
        // measure for the second run.
        qint64 full = 0;
        {
            // The block ends this runner before the second one is created.
            ProgramRunner runner;
            prepare(runner, {{QStringLiteral("ScrollLock"), QStringLiteral("0")}});
            if (QTest::currentTestFailed())
                return;
            if (QTest::currentTestFailed())
                return;
            full = speakLongTextAndPressStop(runner);
            QCOMPARE(runner.terminate(), 0);
        }
        ProgramRunner runner;
        prepare(runner, {{QStringLiteral("ScrollLock"), QStringLiteral("1")}});
        if (QTest::currentTestFailed())
            return;
        const qint64 cut = speakLongTextAndPressStop(runner);
        // The negative results of speakLongTextAndPressStop fail here too, and the message shows
        // which step it was.
        QVERIFY2(cut > 44 && full > 44, qPrintable(QStringLiteral("%1 %2").arg(cut).arg(full)));
        // Less than half is asked for, so small differences in size between two runs cannot pass
        // for a stop: with 400000 bytes in full, the cut file must stay below 200000.
        QVERIFY2(cut < full / 2, qPrintable(QStringLiteral("cut %1, full %2").arg(cut).arg(full)));
        // Stopping speech is no mute: the next text is spoken in full.
        QCOMPARE(runner.sim({QStringLiteral("text"), "ann@example.org", "Ann", "still here"}), 0);
        // The text that was cut short counts as the first.
        QVERIFY(runner.waitForSpoken(2));
        QCOMPARE(runner.terminate(), 0);
    }

    void bringUpKeyShowsTheWindowThenRepeatsWhoIsOnline()
    {
        ProgramRunner runner;
        prepare(runner, {});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(runner.sim({QStringLiteral("state"), "ann@example.org", "Ann", "online"}), 0);
        QVERIFY(runner.waitForSpoken(1));
        // Kept to be compared with what the second key press says.
        const QString announcement = runner.spokenTexts().constLast();
        QVERIFY(announcement.startsWith(QStringLiteral("Ann ")));

        // Counted before the press, so that an earlier showing of the window is not taken for its
        // effect.
        const int shown = count(runner.debugLog(), QStringLiteral("FormResize Form is visible"));
        key(QStringLiteral("super+t"));
        QTRY_VERIFY_WITH_TIMEOUT(count(runner.debugLog(), QStringLiteral("FormResize Form is visible")) > shown, 20000);
        // The search prints the ids of the visible windows whose title matches the pattern; an
        // empty output means there is none.
        QVERIFY(!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^Parlavox, ")})
                     .trimmed()
                     .isEmpty());
        // The first press only shows the window, so the announcement is still the only text
        // spoken.
        QCOMPARE(runner.spokenTexts().size(), 1);

        // Pressed again at once, within the repeat window: who is online is said again.
        key(QStringLiteral("super+t"));
        QVERIFY(runner.waitForSpoken(2));
        QCOMPARE(runner.spokenTexts()[1], announcement);
        QCOMPARE(runner.terminate(), 0);
    }

    void conversationLogOnlyWhileSignedIn()
    {
        ProgramRunner runner;
        prepare(runner, {{QStringLiteral("SaveConversations"), QStringLiteral("1")}});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(runner.sim({QStringLiteral("text"), "ann@example.org", "Ann", "signed in text"}), 0);
        // The conversation log is named after the day, such as 20240131.log for the last day of
        // January 2024.
        const QString path = runner.dataFolder() + QStringLiteral("/Conversations/") +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
        // Gives an empty text while the file does not exist, so it can be polled from the start.
        auto content = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // With the line end included, the match waits until the message's line is written to its
        // end.
        QTRY_VERIFY_WITH_TIMEOUT(content().contains(QStringLiteral("signed in text\r\n")), 20000);
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Conversations are private: the file may be read and written by its owner and by nobody
        // else.
        QCOMPARE(info.st_mode & 0777, 0600u);

        // Signs the user out in the simulated client; the message after it must still be handled
        // but not logged.
        QCOMPARE(runner.sim({QStringLiteral("local"), QStringLiteral("offline")}), 0);
        QCOMPARE(runner.sim({QStringLiteral("text"), "ann@example.org", "Ann", "signed out text"}), 0);
        // Waits until the program has dealt with the second message; before that, its absence from
        // the log would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(runner.debugLog()
                                      .filter(QStringLiteral("Speak Text to speak :"))
                                      .filter(QStringLiteral("signed out text"))
                                      .size(),
                                  1, 20000);
        QVERIFY(runner.waitForLog(QStringLiteral("Speak Not online, nothing spoken")));
        QCOMPARE(runner.terminate(), 0);
        // Read after the program has ended, so that anything written on the way out is seen as
        // well. The first text must still be found, because an unreadable file gives an empty text
        // and would pass the second check by itself.
        QVERIFY(content().contains(QStringLiteral("signed in text")));
        QVERIFY(!content().contains(QStringLiteral("signed out text")));
    }

    // A log that cannot be written ends the program with a report that names
    // the log writer, not the handler that was running.
    void logWriteErrorsNameTheirOrigin_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("debug log folder lost") << "DebugLogs";
        QTest::newRow("conversation log unwritable") << "Conversations";
    }
    void logWriteErrorsNameTheirOrigin()
    {
        QFETCH(QString, folder);
        ProgramRunner runner;
        prepare(runner, {{QStringLiteral("SaveConversations"), QStringLiteral("1")}});
        if (QTest::currentTestFailed())
            return;
        const QString path = runner.dataFolder() + QLatin1Char('/') + folder;
        QVERIFY(QDir(path).removeRecursively());
        if (folder == QLatin1String("Conversations")) {
            QFile blocker(path); // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // The debug log looks whether its file is still there once a second.
        QTest::qWait(1100);
        // The program may end before it answers the simulated client.
        runner.sim({QStringLiteral("text"), "ann@example.org", "Ann", "hello"});
        QCOMPARE(runner.waitForExit(), 1);
        const QString report = runner.standardError();
        // The box's text as the automatic message boxes print it, line breaks escaped.
        QVERIFY2(report.contains(QStringLiteral("Module: modFunctions\\r\\nProcedure: DebugWrite\\r\\n")),
                 qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("Module: frmMain")), qPrintable(report));
    }
};

// The test process shows no window itself; the program and xdotool run as processes of their own.
QTEST_GUILESS_MAIN(TestKeysAndLogs)
#include "TestKeysAndLogs.moc"
