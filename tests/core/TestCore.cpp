/*
 * Checks the core helpers against real files, folders and environment variables: private and
 * runtime folders, the socket path limit, version texts, number parsing, marker replacement and
 * the reading and writing of text files. Where a test has a partner ending in _data, Qt Test calls
 * the partner first and then runs the test once for each row, which QFETCH reads by column name.
 * Tests that touch the disk work in temporary folders that vanish with their QTemporaryDir. The
 * runtime folder test also changes variables of the whole process, so it has to put them back
 * before it checks anything.
 */
#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/PrivateFolder.h"
#include "core/TextNumbers.h"
#include "core/UserTextFile.h"
#include "core/Version.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace parlavox;

class TestCore : public QObject
{
    Q_OBJECT
private slots:
    // The setUp texts are keys that privateFolder() compares literally. A text that matches no
    // branch there prepares nothing, so a new kind of row needs its own branch.
    void privateFolder_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("problem"); // part of the reason; empty: usable
        QTest::newRow("missing") << ""
                                 << "";
        QTest::newRow("open to others") << "folder 0777"
                                        << "";
        QTest::newRow("of another user") << "foreign folder"
                                         << "belongs to another user";
        QTest::newRow("link") << "link"
                              << "is not a folder of your own";
        QTest::newRow("plain file") << "file"
                                    << "is not a folder of your own";
        QTest::newRow("parent missing") << "no parent"
                                        << "cannot be made";
    }
    // Prepares what stands at the path, calls makePrivateFolder() and checks either the resulting
    // folder or the reason returned.
    void privateFolder()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("private"));
        const QByteArray native = QFile::encodeName(folder);
        if (setUp == QLatin1String("folder 0777")) {
            QVERIFY(QDir().mkdir(folder));
            // The mode given to mkdir is cut by the umask, so chmod sets 0777 explicitly. The row
            // then proves that an existing folder is tightened to 0700.
            QCOMPARE(::chmod(native.constData(), 0777), 0);
        } else if (setUp == QLatin1String("foreign folder")) {
            // Only root may give a folder away. QSKIP leaves just this row, and the other rows
            // still run.
            if (::geteuid() != 0)
                QSKIP("handing a folder to another user needs root");
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        } else if (setUp == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder));
        } else if (setUp == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setUp == QLatin1String("no parent")) {
            // From here native still names the old path, so the checks below encode folder again.
            folder = dir.filePath(QStringLiteral("none/private"));
        }
        const auto found = makePrivateFolder(folder);
        if (problem.isEmpty()) {
            // QVERIFY2 may build its message even when the check passes, so value_or supplies a
            // text for the optional that holds no problem.
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
            struct stat info
            {
            };
            // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_mode & 0777, 0700u);
        } else {
            // A failed QVERIFY returns from the test, so the optional is dereferenced below only
            // when it holds a reason.
            QVERIFY(found);
            QVERIFY2(found->contains(problem) && found->contains(folder), qPrintable(*found));
        }
        // Runs for every row: a link, a plain file or a path that does not exist is no ownership
        // problem, only the folder handed to another user is.
        QCOMPARE(bool(checkOwnedByUser(folder)), setUp == QLatin1String("foreign folder"));
    }

    // A runtime folder counts only if it is absolute and exists; otherwise the cache folder is
    // used, and a relative cache folder gives way to .cache in the home folder.
    void runtimeFolder_data()
    {
        QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR, "-" for unset; %1 is a folder that exists
        QTest::addColumn<QString>("cache");   // XDG_CACHE_HOME, "-" for unset
        QTest::addColumn<QString>("expected"); // %1 as above, %2 the home folder
        // The trailing slash is expected to be gone from the result.
        QTest::newRow("runtime folder") << "%1/" << "-" << "%1";
        QTest::newRow("runtime folder gone") << "%1/gone" << "-" << "%2/.cache/parlavox-runtime";
        QTest::newRow("relative runtime folder") << "run" << "-" << "%2/.cache/parlavox-runtime";
        QTest::newRow("none") << "-" << "-" << "%2/.cache/parlavox-runtime";
        // Nothing creates %1/cache beforehand; the test body expects it to be there after
        // makeSocketFolder().
        QTest::newRow("none, own cache folder") << "-" << "%1/cache" << "%1/cache/parlavox-runtime";
        QTest::newRow("none, relative cache folder") << "-" << "cache" << "%2/.cache/parlavox-runtime";
    }
    void runtimeFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, cache);
        QFETCH(QString, expected);
        QTemporaryDir existing;
        QTemporaryDir home;
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        // Works on a copy of value, because replace() changes the string it is called on.
        const auto set = [&](const char* name, const QString& value) {
            value == QLatin1String("-")
                ? qunsetenv(name)
                : qputenv(name, QFile::encodeName(QString(value).replace(QLatin1String("%1"), existing.path())));
        };
        set("XDG_RUNTIME_DIR", runtime);
        set("XDG_CACHE_HOME", cache);
        // HOME is redirected in every row, so the fallback folders are made in a temporary folder
        // and not in the user's real home.
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString found = userRuntimeFolder();
        const QString cacheFolder = privateCacheFolder();
        const auto problem = makeSocketFolder(found);
        // Restored before the first check, since a failing check returns at once and would leave
        // later tests with the changed variables. qgetenv gives an empty array for an unset
        // variable as well as for an empty one, and both end up unset here.
        for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", savedRuntime}, std::pair{"XDG_CACHE_HOME", savedCache},
                                          std::pair{"HOME", savedHome}})
            value.isEmpty() ? qunsetenv(name) : qputenv(name, value);

        QCOMPARE(found, expected.replace(QLatin1String("%1"), existing.path()).replace(QLatin1String("%2"), home.path()));
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        // True for the rows that fall back to the cache. For "none" the two folders checked are
        // .cache in the temporary home and parlavox-runtime within it.
        if (found == cacheFolder) {
            // The cache folder and the private one in it are made, for the user alone.
            for (const QString& folder : {QFileInfo(found).absolutePath(), found}) {
                struct stat info
                {
                };
                QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
                QCOMPARE(info.st_mode & 0777, 0700u);
            }
        }
    }

    // A socket address on Linux has 108 bytes for the path, including the closing null. The folder
    // takes 1 + 92 = 93 bytes and "/parlavox.sock" 14, giving 107, which just fits; one more
    // character makes 108.
    void socketPathLength()
    {
        const QString folder = QStringLiteral("/") + QString(92, QLatin1Char('f'));
        QVERIFY(!socketPathProblem(folder + QStringLiteral("/parlavox.sock")));  // 107 bytes
        const auto problem = socketPathProblem(folder + QStringLiteral("/parlavox.sock2"));
        QVERIFY(problem);
        QVERIFY2(problem->contains(QStringLiteral("108 bytes")), qPrintable(*problem));
    }

    // The texts are spelled out, so a new version number has to be entered here too. The plain
    // form drops the leading zero of the last part: 0200 becomes 200.
    void versionTexts()
    {
        QCOMPARE(versionText(), QStringLiteral("Parlavox, 3.1.0200"));
        QCOMPARE(versionNumberText(), QStringLiteral("3.1.0200"));
        QCOMPARE(plainVersionText(), QStringLiteral("3.1.200"));
    }

    void textToWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        // The marker lies outside -32768 to 32767, so it cannot clash with a real result.
        QTest::addColumn<int>("expected"); // -99999 = out of range
        QTest::newRow("plain") << "10" << 10;
        QTest::newRow("negative") << "-10" << -10;
        QTest::newRow("plus sign") << "+12" << 12;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("sign only") << "-" << 0;
        QTest::newRow("leading zeros") << "0007" << 7;
        // Leading zeros do not push a number out of range: the value decides, not the count of
        // digits.
        QTest::newRow("ten digits") << "0000032767" << 32767;
        QTest::newRow("ten digits beyond") << "9999999999" << -99999;
        QTest::newRow("trailing blank") << "12 " << 12;
        // These are Arabic-Indic digits; only ASCII digits count, so nothing is read and the
        // result is 0.
        QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0662") << 0;
        // Halves go to the even neighbour: 2.5 gives 2, while 3.5 gives 4.
        QTest::newRow("tie down to even") << "2.5" << 2;
        QTest::newRow("tie up to even") << "3.5" << 4;
        QTest::newRow("word") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        // Blanks are skipped even between digits, so " 1 2" reads as 12 and not as 1.
        QTest::newRow("blanks inside") << " 1 2" << 12;
        QTest::newRow("trailing text") << "7days" << 7;
        QTest::newRow("exponent") << "1e2" << 100;
        QTest::newRow("hex") << "&H10" << 16;
        // Four hex digits are taken as a 16-bit pattern, so 65535 becomes -1 instead of being out
        // of range. The 64-bit pattern in the next row is not wrapped in this way.
        QTest::newRow("16-bit hex reads signed") << "&HFFFF" << -1;
        QTest::newRow("64-bit hex") << "&HFFFFFFFFFFFFFFFF" << -99999;
        QTest::newRow("beyond 64-bit hex") << "&H1FFFFFFFFFFFFFFFFF" << -99999;
        QTest::newRow("leading zeros do not count") << "&H0000000000000000001" << 1;
        QTest::newRow("long octal") << "&O7777777777777777777777" << -99999;
        QTest::newRow("16-bit limit") << "32767" << 32767;
        QTest::newRow("beyond 16 bits") << "32768" << -99999;
        QTest::newRow("far beyond") << "1e40" << -99999;
    }
    void textToWholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto value = textToInt16(text);
        // No value means out of range, which differs from text without a number: that yields 0.
        if (expected == -99999)
            QVERIFY(!value.has_value());
        else
            QCOMPARE(int(value.value()), expected);
    }

    void markerReplacement_data()
    {
        QTest::addColumn<QString>("textTemplate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("middle") << "You have %a new messages"
                                << "You have 12 new messages";
        QTest::newRow("end") << "Keeping %a"
                             << "Keeping 12";
        QTest::newRow("start") << "%a days"
                               << "12 days";
        // Trailing blanks go only when a marker was replaced; the row without a marker keeps its
        // blank.
        QTest::newRow("trailing blanks dropped") << "Check %a now   "
                                                 << "Check 12 now";
        QTest::newRow("no marker") << "Nothing here "
                                   << "Nothing here ";
    }
    void markerReplacement()
    {
        QFETCH(QString, textTemplate);
        QFETCH(QString, expected);
        QCOMPARE(GetText(textTemplate, QStringLiteral("12")), expected);
    }

    // A number that is not negative, zero included, gets a blank in the place of the minus sign.
    void signBlankForm()
    {
        QCOMPARE(signBlank(5), QStringLiteral(" 5"));
        QCOMPARE(signBlank(0), QStringLiteral(" 0"));
        QCOMPARE(signBlank(-5), QStringLiteral("-5"));
    }

    void userTextDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8") << QByteArray("Jos\xc3\xa9 \xe6\x9d\x8e") << QString::fromUtf8("José 李");
        // The byte e9 followed by a blank is not valid UTF-8, so the whole text is read as
        // Windows-1252, where e9 is é and 80 is €.
        QTest::newRow("windows-1252") << QByteArray("Jos\xe9 \x80") << QString::fromUtf8("José €");
        // A hex escape takes in every hex digit that follows, so text placed right after it must
        // not begin with 0-9 or a-f.
        QTest::newRow("utf-8 bom dropped") << QByteArray("\xef\xbb\xbfhi") << QStringLiteral("hi");
    }
    void userTextDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(decodeUserText(bytes), expected);
    }

    void textLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing") << QString() << QStringList();
        // A line break ends a line instead of separating two, so a lone one yields a single empty
        // line.
        QTest::newRow("one line break") << QStringLiteral("\r\n") << QStringList{QString()};
        QTest::newRow("CR LF and LF alike") << QStringLiteral("a\r\nb\nc") << QStringList{"a", "b", "c"};
        QTest::newRow("last line break is no line") << QStringLiteral("a\r\n") << QStringList{"a"};
        QTest::newRow("empty lines kept") << QStringLiteral("a\n\n\nb\n") << QStringList{"a", "", "", "b"};
        QTest::newRow("a CR at the very end") << QStringLiteral("a\r") << QStringList{"a"};
        QTest::newRow("a CR inside stays") << QStringLiteral("a\rb\n") << QStringList{"a\rb"};
        // "False and more" begins like a repeated value but must remain a line of its own.
        QTest::newRow("short values repeat")
            << QStringLiteral("False\r\n9\r\nFalse\r\nFalse and more\r\n9\r\n")
            << QStringList{"False", "9", "False", "False and more", "9"};
        // Gives 40 lines in which "0" to "19" each occur twice, twenty lines apart.
        QStringList manyShort;
        for (int i = 0; i < 40; ++i)
            manyShort << QString::number(i % 20);
        QTest::newRow("more short values than are shared") << manyShort.join(QLatin1Char('\n')) << manyShort;
    }
    void textLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(splitTextLines(text), lines);
    }

    void userFileRoundTripKeepsEveryScript()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.txt");
        // Covers characters that Windows-1252 lacks, an empty line in the middle and blanks at
        // both ends of a line.
        const QStringList lines{QString::fromUtf8("Ωmega"), QString(), QString::fromUtf8("Zoë 🙂"),
                                QStringLiteral(" x ")};
        writeUserTextLines(path, lines);
        QCOMPARE(readUserTextLines(path).value(), lines);
        // Opened without the Text flag, so the bytes arrive untranslated and show that the last
        // line is closed with CR LF as well.
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(raw.readAll().endsWith("\r\n"));
        // A missing file gives an empty optional and not an exception, unlike the folder in the
        // next test.
        QVERIFY(!readUserTextLines(dir.filePath("missing")).has_value());
    }

    void readAheadServesItsFileOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.txt");
        const QString other = dir.filePath("other.txt");
        writeUserTextLines(path, {QStringLiteral("as read ahead")});
        writeUserTextLines(other, {QStringLiteral("other")});
        {
            TextLinesReadAhead ahead(path);
            // Asking for another file first must not use up the text read ahead for path.
            QCOMPARE(ahead.read(other).value(), QStringList{"other"});
            QCOMPARE(ahead.read(path).value(), QStringList{"as read ahead"});
            // Changed only after the first read, so the next result shows whether the text came
            // from the file or was served a second time.
            writeUserTextLines(path, {QStringLiteral("changed")});
            QCOMPARE(ahead.read(path).value(), QStringList{"changed"}); // then from the file
        }
        {
            TextLinesReadAhead ahead(dir.filePath("missing"));
            QVERIFY(!ahead.read(dir.filePath("missing")).has_value());
        }
        {
            // A folder cannot be read as a file: the error comes with the read.
            TextLinesReadAhead ahead(dir.path());
            // The object is built outside the macro, so an exception from its constructor would
            // fail the test.
            QVERIFY_THROWS_EXCEPTION(ProgramError, ahead.read(dir.path()));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file follows because
// the Q_OBJECT class is defined in this source file and its generated code needs the full class.
QTEST_GUILESS_MAIN(TestCore)
#include "TestCore.moc"
