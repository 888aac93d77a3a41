/*
 * Checks how log lines reach their files: the dated names, the escaping of messages, the roll-over
 * at midnight, private file modes, errors, and the deletion of old logs. Each test that touches
 * files makes its own temporary folder, so the tests share no state. Time is mostly passed in, as
 * a value or as a clock function that the test moves on by changing a captured variable. What was
 * written is then read back through `fileLines` and compared.
 */
#include "core/ProgramError.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace parlavox;

namespace {

// Splits at CR LF and drops empty pieces, among them the one after the last line end. A lone CR or
// LF stays inside its line, where a comparison shows it. A file that cannot be opened gives an
// empty list, just like an empty file.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    return lines;
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void datedNames_data()
    {
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << 0 << "/logs/20261217.log";
        QTest::newRow("a week back") << 7 << "/logs/20261210.log";
        // No 29 February lies between the two dates, so 365 days back is the same day of the year
        // before.
        QTest::newRow("across a year") << 365 << "/logs/20251217.log";
    }
    void datedNames()
    {
        QFETCH(int, daysBack);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        QCOMPARE(MakeDatedFile(QStringLiteral("/logs/"), static_cast<qint16>(daysBack), now), expected);
    }

    void debugLogFiltersAndRollsOverAtMidnight()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("DebugLogs"));
        QDateTime clock(QDate(2026, 12, 17), QTime(23, 59, 59));
        // The clock is captured by reference, so moving `clock` on changes the time the log sees
        // at its next line.
        DebugLog log(dir.path(), [&clock] { return clock; });

        log.DebugWrite("Form_Load", "before midnight");
        // This call is filtered out, which is why the first file below holds one line and not two.
        log.DebugWrite("P_MessengerObject", "oMessenger_OnLogoff");
        // Two seconds from 23:59:59 lead to 00:00:01 of the next day, so the next line has to go
        // to a new file.
        clock = clock.addSecs(2);
        log.DebugWrite("Form_Load", "after midnight");
        log.setEnabled(false);
        log.DebugWrite("Form_Load", "while off");

        const QStringList first = fileLines(dir.filePath("DebugLogs/20261217.log"));
        QCOMPARE(first.size(), 1);
        QVERIFY(first[0].endsWith("Form_Load before midnight"));
        QVERIFY(first[0].startsWith("2026-12-17 23:59:59 "));
        const QStringList second = fileLines(dir.filePath("DebugLogs/20261218.log"));
        QCOMPARE(second, QStringList{"2026-12-18 00:00:01 Form_Load after midnight"});

        // The `struct` keyword is needed because a function is called `stat` as well.
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(dir.filePath("DebugLogs/20261217.log")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }

    void peerTextsCannotStartALine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "TextReceived Text  :hi"
                               << "TextReceived Text  :hi";
        // A line break in a message is written as visible backslash codes, so one message stays
        // one line. Left raw, the second half would read as an entry of its own, date included.
        QTest::newRow("CR LF") << "Text  :a\r\n2026-01-01 00:00:00 Form_Load fake"
                               << "Text  :a\\r\\n2026-01-01 00:00:00 Form_Load fake";
        QTest::newRow("escape and bell") << QString("x") + QChar(27) + QChar(7) << "x\\x1b\\x07";
        QTest::newRow("tab kept") << "a\tb"
                                  << "a\tb";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                        << "a b";
        QTest::newRow("DEL and a C1 control, first and last") << QChar(0x7f) + QString("mid") + QChar(0x85)
                                                              << "\\x7fmid\\x85";
        // The no-break space U+00A0 comes just after the C1 controls, and the emoji takes two
        // UTF-16 units; neither may be escaped.
        QTest::newRow("letters beyond ASCII kept") << QString::fromUtf8("Zoë \xc2\xa0 🙂 ж")
                                                   << QString::fromUtf8("Zoë \xc2\xa0 🙂 ж");
    }
    void peerTextsCannotStartALine()
    {
        QFETCH(QString, message);
        QFETCH(QString, written);
        const QDateTime when(QDate(2026, 12, 17), QTime(8, 0));
        QCOMPARE(logLine(when, message), QStringLiteral("2026-12-17 08:00:00 ") + written);
    }

    // The day's file stays open; one moved away or deleted is made anew under its name.
    void debugLogReopensAFileMovedAway_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("moved") << false;
        QTest::newRow("deleted") << true;
    }
    void debugLogReopensAFileMovedAway()
    {
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("DebugLogs"));
        QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        DebugLog log(dir.path(), [&now] { return now; });
        const QString path = dir.filePath("DebugLogs/20261217.log");
        const QString moved = dir.filePath("moved.log");

        log.DebugWrite("Form_Load", "one");
        QVERIFY(deleted ? QFile::remove(path) : QFile::rename(path, moved));
        // The name is looked at again in the next second of the clock.
        now = now.addSecs(1);
        log.DebugWrite("Form_Load", "two");
        log.DebugWrite("Form_Load", "three");

        const QString stamp = now.toString("yyyy-MM-dd HH:mm:ss ");
        QCOMPARE(fileLines(path), (QStringList{stamp + "Form_Load two", stamp + "Form_Load three"}));
        // The line written before the move stays in the moved file, and the later ones must not
        // follow it there.
        if (!deleted)
            QCOMPARE(fileLines(moved), QStringList{"2026-12-17 10:00:00 Form_Load one"});
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }

    // Lines logged by a process that is then killed are all in the file.
    void debugLogLinesSurviveAKill()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("DebugLogs"));
        // The child writes its lines, reports through a pipe and then waits, and the parent kills
        // it. SIGKILL lets no destructor or flush run, so a line still held in the process's own
        // buffer would be missing from the file.
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        constexpr int lines = 200;
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The log is made after the fork, so it belongs to the child alone.
            DebugLog log(dir.path(), [now] { return now; });
            for (int i = 0; i < lines; ++i)
                log.DebugWrite("Form_Load", QStringLiteral("line %1").arg(i));
            const char done = 'x';
            (void)!::write(ready[1], &done, 1);
            // Keeps the child from returning into the test framework, where it would go on running
            // tests as a second process.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char done = 0;
        // Waits until the lines are written. The parent has closed its own write end, so a child
        // that ends early gives a read of 0 instead of a wait without end.
        QCOMPARE(::read(ready[0], &done, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        const QStringList written = fileLines(dir.filePath("DebugLogs/20261217.log"));
        QCOMPARE(written.size(), lines);
        QCOMPARE(written.last(), QStringLiteral("2026-12-17 10:00:00 Form_Load line %1").arg(lines - 1));
    }

    void debugMarkerCollectsOneLinePerSwitch()
    {
        QTemporaryDir dir;
        DebugLog log(dir.path());
        log.writeDebugMarker();
        log.writeDebugMarker();
        // The marker lies in the base folder and is appended to, one line for each call. No
        // `DebugLogs` folder is needed for it.
        const QStringList lines = fileLines(dir.filePath("MkDebug.Tmp"));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith("Debug is set on"));
    }

    void writeFailureIsAnError()
    {
        QTemporaryDir dir;
        DebugLog log(dir.filePath("missing-folder"));
        QVERIFY_THROWS_EXCEPTION(std::exception, log.DebugWrite("Form_Load", "x"));
    }

    // Whoever writes the line, the error is the log writer's own.
    void writeErrorsNameTheirOrigin_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("damage");
        QTest::newRow("debug log, no folder") << "debug"
                                              << "missing";
        // The log has its file open when the folder goes, so the loss shows when the name is
        // looked at again; the test moves the clock on by a second for that.
        QTest::newRow("debug log, folder lost while open") << "debug"
                                                           << "lost";
        QTest::newRow("conversation log, no folder") << "conversation"
                                                     << "missing";
        QTest::newRow("conversation log, a file in the folder's place") << "conversation"
                                                                        << "file";
    }
    void writeErrorsNameTheirOrigin()
    {
        QFETCH(QString, log);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString folder = dir.filePath(log == "debug" ? "DebugLogs" : "Conversations");
        QDateTime now(QDate(2026, 12, 17), QTime(9, 30));
        DebugLog debug(dir.path(), [&now] { return now; });
        if (damage != "missing")
            QVERIFY(QDir().mkpath(folder));
        if (damage == "lost") {
            debug.DebugWrite("Form_Load", "first line");
            QVERIFY(QDir(folder).removeRecursively());
            now = now.addSecs(1); // looked at once a second
        } else if (damage == "file") {
            // Puts a plain file where the folder belongs, so the path exists but no log can be
            // made below it.
            QVERIFY(QDir(folder).removeRecursively());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        try {
            if (log == "debug")
                debug.DebugWrite("oMessenger_OnTextReceived", "x");
            else
                ConversationWrite(dir.path(), "Ann says hi", now);
            QFAIL("the line was written");
        } catch (const ProgramError& error) {
            // The same module and procedure are expected for both logs, also when the line came in
            // through `ConversationWrite`.
            QCOMPARE(error.module(), QStringLiteral("modFunctions"));
            QCOMPARE(error.procedure(), QStringLiteral("DebugWrite"));
            QVERIFY2(error.number() == RuntimeError::PathNotFound || error.number() == RuntimeError::PathFileAccessError,
                     qPrintable(error.description()));
        }
    }

    void conversationLogIsPrivate()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("Conversations"));
        const QDateTime now(QDate(2026, 12, 17), QTime(9, 30));
        ConversationWrite(dir.path(), QString::fromUtf8("Zoë says hi"), now);
        const QString path = dir.filePath("Conversations/20261217.log");
        QCOMPARE(fileLines(path), QStringList{QString::fromUtf8("2026-12-17 09:30:00 Zoë says hi")});
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }

    void cleanupKeepsTheDaysAsked_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("deleted");
        // 366 days back is only reached by the single pass of 365 days, 367 never; the other names are not dated log
        // names.
        const QStringList others{"20261217.txt", "notes.log", "2026121.log", "20251215.log"};
        // The oldest day kept is today less 7, which is 10 December. The 9th is 8 days back and
        // goes, as does 17 December 2025 at 365 days, while the day before that lies beyond the
        // reach.
        QTest::newRow("seven days") << 7 << (QStringList{"20261217.log", "20261210.log", "20251216.log"} + others)
                                    << QStringList{"20261209.log", "20251217.log"};
        QTest::newRow("365 days: one pass")
            << 365 << (QStringList{"20261217.log", "20261210.log", "20261209.log", "20251217.log"} + others)
            << QStringList{"20251216.log"};
        // Day 365 is the one day in the pass here, so 16 December 2025, which the row above
        // deletes, stays.
        QTest::newRow("364 days") << 364 << (QStringList{"20261209.log", "20251216.log"} + others)
                                  << QStringList{"20251217.log"};
    }
    void cleanupKeepsTheDaysAsked()
    {
        QFETCH(int, keep);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, deleted);
        QTemporaryDir dir;
        const QStringList all{"20261217.log", "20261210.log", "20261209.log", "20251217.log", "20251216.log",
                              "20251215.log", "20261217.txt", "notes.log",    "2026121.log"};
        for (const QString& name : all) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
        // The count also covers files that a row lists neither as kept nor as deleted: one
        // deletion too many makes it differ.
        QCOMPARE(deleteLogsOlderThan(dir.path(), keep, now), int(deleted.size()));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString& name : deleted)
            QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "TestLogging.moc"
