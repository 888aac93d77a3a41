/*
 * Checks how text is cleaned up and how a user's abbreviation list is read and applied.
 * Table-driven tests take their rows from the slot with the same name plus _data, and init() gives
 * each run a new temporary folder and a new DebugLog in it. The abbreviation tests write a list
 * file into that folder, read it through EmoticonRead, and compare the entries or the replaced
 * text. Several tests also compare the log lines, so the wording and order of those messages are
 * part of what is fixed here.
 */
#include "TestFiles.h"
#include "core/ProgramError.h"
#include "logging/DebugLog.h"
#include "speech/Abbreviations.h"
#include "speech/TextNormalisation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace parlavox;

namespace {

using test::readAll;
using test::writeAll;

using Entries = QList<Abbreviations::Entry>;

} // namespace

// Qt Test calls init() again before each data row, so no row sees the log or the list file of
// another.
class TestTextNormalisation : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so when the test object goes the log is destroyed before its folder is
    // removed.
    std::unique_ptr<DebugLog> m_log;

    // Reads the log files back while m_log is still open, so the comparisons rely on lines being
    // on disk as soon as the logged call returns.
    QStringList logLines() const
    {
        QDir logs(m_dir->path() + "/DebugLogs");
        QStringList lines;
        // The prefix "YYYY-MM-DD HH:MM:SS " is 10 + 1 + 8 + 1 = 20 characters; mid(20) leaves the
        // procedure name and its message, which do not change from run to run.
        for (const QString& name : logs.entryList(QDir::Files)) {
            for (const QString& line :
                 QString::fromUtf8(readAll(logs.filePath(name))).split("\r\n", Qt::SkipEmptyParts))
                lines << line.mid(20); // without date and time
        }
        return lines;
    }

    // Takes raw bytes rather than a QString, because the encoding of the file is one of the things
    // under test. Reading also writes to m_log, which parseFile() checks.
    Abbreviations loaded(const QByteArray& fileBytes)
    {
        writeAll(Abbreviations::userFilePath(m_dir->path()), fileBytes);
        Abbreviations list;
        list.EmoticonRead(m_dir->path(), *m_log);
        return list;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // logLines() looks in this folder, so the name has to match there.
        QVERIFY(QDir(m_dir->path()).mkdir("DebugLogs"));
        m_log = std::make_unique<DebugLog>(m_dir->path());
    }

    // A run of one punctuation character shrinks to a single one. Letters, digits, blanks, double
    // quotes and non-ASCII signs keep their runs.
    void removeRepeatedCharacters_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("exclamations") << "Hello!!!"
                                      << "Hello!";
        QTest::newRow("dots") << "...."
                              << ".";
        // No two neighbours are equal, so nothing is dropped, although both characters belong to
        // the set.
        QTest::newRow("alternating") << "?!?!"
                                     << "?!?!";
        QTest::newRow("letters") << "Nooooo"
                                 << "Nooooo";
        QTest::newRow("trimmed") << "  hi  "
                                 << "hi";
        // Only spaces are cut from the ends. QString::trimmed() would take the tab as well and
        // fail this row.
        QTest::newRow("tab kept") << "\thi"
                                  << "\thi";
        QTest::newRow("digits") << "1000"
                                << "1000";
        QTest::newRow("double quotes") << "\"\""
                                       << "\"\"";
        QTest::newRow("inner blanks") << "a   b"
                                      << "a   b";
        // Without the C++ escapes this is three backslashes in and one out.
        QTest::newRow("backslashes") << "\\\\\\"
                                     << "\\";
        QTest::newRow("every set member") << "!!@@##$$%%^^&&**(())__++--==~~``{{[[}}]]||\\\\::;;''<<,,>>..?"
                                             "?//"
                                          << "!@#$%^&*()_+-=~`{[}]|\\:;'<,>.?/";
        QTest::newRow("non-ASCII") << "¡¡¿¿"
                                   << "¡¡¿¿";
        QTest::newRow("empty") << ""
                               << "";
    }
    void removeRepeatedCharacters()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(RemoveRepeatedCharacters(in, *m_log), out);
        // Both lines are expected for each row, even the empty one, and the first holds the text
        // as it came in, before its spaces are cut.
        QCOMPARE(logLines(), (QStringList{"RemoveRepeatedCharacters String in: " + in,
                                          "RemoveRepeatedCharacters String out: " + out}));
    }

    // A space goes in front of a capital, also at the very start, so a converted name can begin
    // with a space. A text equal to its own upper-case form comes back unchanged.
    void convertUserCapitals_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("all capitals") << "HELLO"
                                      << "HELLO";
        QTest::newRow("no letters") << "123 !"
                                    << "123 !";
        QTest::newRow("run together") << "JohnSmith"
                                      << " John Smith";
        QTest::newRow("leading small") << "iPhone"
                                       << "i Phone";
        // O and K each get a space, but M already follows one and gets no second.
        QTest::newRow("after blank") << "OK Mike"
                                     << " O K Mike";
        QTest::newRow("small only") << "hello"
                                    << "hello";
        // The outer spaces are cut first; the leading one in the result is the space added for the
        // A.
        QTest::newRow("trimmed") << "  AnnLee "
                                 << " Ann Lee";
        QTest::newRow("accented") << "ÉlodieÀlvarez"
                                  << " Élodie Àlvarez";
        QTest::newRow("Greek") << "ΝίκοςΠαπάς"
                               << " Νίκος Παπάς";
        // U+10400 is a capital stored as two QChars, so looking at single QChars would miss it or
        // split the pair. \U takes exactly eight hex digits, which leaves the b a letter of its
        // own.
        QTest::newRow("outside the basic plane") << "a\U00010400b"
                                                 << "a \U00010400b";
    }
    void convertUserCapitals()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(ConvertUserCapitals(in, *m_log), out);
        // Texts without small letters, such as "HELLO" and "123 !", are expected to leave no log
        // lines. "hello" is logged although it does not change.
        const QStringList expectedLog = in.toUpper() == in ? QStringList()
                                                           : QStringList{"ConvertUserCapitals String in: " + in,
                                                                         "ConvertUserCapitals String out: " + out};
        QCOMPARE(logLines(), expectedLog);
    }

    void replaceEmoticons_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The order of the list decides, not the order in the text: ":(" comes first in "x :( y :)
        // z :)", yet ":)" is replaced, and only its first occurrence. The value keeps its leading
        // space, hence the two blanks before "smile".
        const QByteArray smileSad = ":)= smile\r\n:(= sad\r\n";
        QTest::newRow("first entry wins, once") << smileSad << "x :( y :) z :)"
                                                << "x :( y  smile z :)";
        QTest::newRow("second entry") << smileSad << "oh:("
                                      << "oh sad";
        QTest::newRow("case-sensitive") << QByteArray(":p= tongue\r\n") << "ha :P"
                                        << "ha :P";
        // An empty key matches at the start of a text that is not empty, so its value is put in
        // front.
        QTest::newRow("empty key goes in front") << QByteArray("=Note: \r\n") << "hi"
                                                 << "Note: hi";
        // The search ends at the first entry that matches, so the empty key is not reached.
        QTest::newRow("earlier entry before empty key") << QByteArray("hi=hello\r\n=Note: \r\n") << "hi"
                                                        << "hello";
        QTest::newRow("empty key, empty text") << QByteArray("=Note: \r\n") << ""
                                               << "";
        // The key is four characters long, so ":)" without blanks around it stays, and the blank
        // after the second one is replaced with it: "a" + " smile" + "b".
        QTest::newRow("spaces belong to the key") << QByteArray(" :) = smile\r\n") << "a:)b a :) b"
                                                  << "a:)b a smileb";
        QTest::newRow("empty list") << QByteArray() << "lol :)"
                                    << "lol :)";
        QTest::newRow("one-character key") << QByteArray("&= and \r\n") << "you&me"
                                           << "you and me";
        // ":-" matches the first two characters of ":-(" but the third differs, so the search must
        // go on to the next entry.
        QTest::newRow("first pair held, key not") << QByteArray(":-(= sad\r\nlol= laughing\r\n") << "a :-) lol"
                                                  << "a :-)  laughing";
        // Guards the last possible position: a search that stops one character early would miss
        // this key.
        QTest::newRow("key at the very end") << QByteArray("brb= be right back\r\n") << "going, brb"
                                             << "going,  be right back";
    }
    void replaceEmoticons()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, in);
        QFETCH(QString, out);
        const Abbreviations list = loaded(file);
        // The text is changed in place, so from here on the variable named in holds the result.
        list.ReplaceEmoticons(in);
        QCOMPARE(in, out);
    }

    // The skippedLines column holds line numbers as the log prints them, counted from 1.
    void parseFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("skippedLines");
        QTest::newRow("spaces kept") << QByteArray(" :) = smile\r\n") << Entries{{" :) ", " smile"}} << QStringList();
        // The first equals sign splits the line; later ones belong to the value.
        QTest::newRow("further equals") << QByteArray("a=b=c\r\n") << Entries{{"a", "b=c"}} << QStringList();
        QTest::newRow("empty key and value")
            << QByteArray("=x\r\ny=\r\n") << Entries{{"", "x"}, {"y", ""}} << QStringList();
        // Empty lines and lines of spaces are passed over without a log message.
        QTest::newRow("blank lines") << QByteArray("\r\n   \r\na=b\r\n\r\n") << Entries{{"a", "b"}} << QStringList();
        QTest::newRow("line without equals skipped") << QByteArray("a=b\r\nno equals here\r\n\t\r\nc=d")
                                                     << Entries{{"a", "b"}, {"c", "d"}} << QStringList{"2", "3"};
        QTest::newRow("empty file") << QByteArray() << Entries{} << QStringList();
        QTest::newRow("only blank lines") << QByteArray("\r\n  \r\n") << Entries{} << QStringList();
        // The byte E9 followed by an equals sign is not valid UTF-8, so it has to be read as
        // Windows-1252, where it is é. In the next row E2 99 A5 is valid UTF-8 for one character.
        QTest::newRow("Windows-1252") << QByteArray("caf\xe9=coffee\r\n") << Entries{{"café", "coffee"}}
                                      << QStringList();
        QTest::newRow("UTF-8") << QByteArray("\xe2\x99\xa5= heart\r\n") << Entries{{"♥", " heart"}} << QStringList();
    }
    void parseFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(Entries, entries);
        QFETCH(QStringList, skippedLines);
        const Abbreviations list = loaded(file);
        QCOMPARE(list.entries(), entries);
        QCOMPARE(list.AbbreviationCount(), qint32(entries.size()));
        QStringList expectedLog{"EmoticonRead Reading abbreviations from " +
                                Abbreviations::userFilePath(m_dir->path())};
        for (const QString& line : skippedLines)
            expectedLog << "EmoticonRead Line " + line + " holds no \"=\", skipped";
        // Counts the entries kept, not the lines read, and comes after the messages about skipped
        // lines.
        expectedLog << QStringLiteral("EmoticonRead Found %1 abbreviations").arg(entries.size());
        QCOMPARE(logLines(), expectedLog);
    }

    void missingFileEmptiesTheList()
    {
        Abbreviations list = loaded("a=b\r\n");
        QCOMPARE(list.AbbreviationCount(), 1);
        QVERIFY(QFile::remove(Abbreviations::userFilePath(m_dir->path())));
        // Reading again with no file must drop the entries of the earlier read, not keep them.
        list.EmoticonRead(m_dir->path(), *m_log);
        QCOMPARE(list.AbbreviationCount(), 0);
    }

    void defaultListIsCopiedOnlyWhenMissing()
    {
        const QString defaults = m_dir->filePath("Parlavox.Txt");
        // The blank line and the line without an equals sign show that the file is copied byte for
        // byte, not parsed and written anew.
        writeAll(defaults, "a=b\r\n\r\nno equals\r\n");
        const QString user = Abbreviations::userFilePath(m_dir->path());
        QVERIFY(Abbreviations::ensureUserFile(m_dir->path(), defaults));
        QCOMPARE(readAll(user), QByteArray("a=b\r\n\r\nno equals\r\n"));
        // Different content from the default, so that overwriting it would show up below.
        writeAll(user, "mine=kept\r\n");
        QVERIFY(!Abbreviations::ensureUserFile(m_dir->path(), defaults));
        QCOMPARE(readAll(user), QByteArray("mine=kept\r\n"));
    }

    void missingDefaultListIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(ProgramError,
                                 Abbreviations::ensureUserFile(m_dir->path(), m_dir->filePath("none.Txt")));
        // The failed call must not leave a user file behind.
        QVERIFY(!QFile::exists(Abbreviations::userFilePath(m_dir->path())));
    }

    void shippedDefaultList()
    {
        QVERIFY(Abbreviations::ensureUserFile(m_dir->path(), PARLAVOX_SOURCE_DIR "/data/Parlavox.Txt"));
        Abbreviations list;
        list.EmoticonRead(m_dir->path(), *m_log);
        QVERIFY2(list.AbbreviationCount() >= 60, qPrintable(QString::number(list.AbbreviationCount())));
        // A skipped line in the shipped file shows up only in the log, as reading goes on after
        // it.
        for (const QString& line : logLines())
            QVERIFY2(!line.contains("skipped"), qPrintable(line));
        const Entries& entries = list.entries();
        // As the first matching entry wins, a key that contains an earlier key can never be used:
        // with ":-" before ":-)", each text holding the second also holds the first. Duplicate
        // keys fail here too, since a string contains itself.
        for (qsizetype later = 0; later < entries.size(); ++later) {
            // Checked before the inner loop, because an empty key would match ahead of all entries
            // after it.
            QVERIFY2(!entries[later].key.isEmpty(), qPrintable(QString::number(later)));
            for (qsizetype earlier = 0; earlier < later; ++earlier)
                QVERIFY2(!entries[later].key.contains(entries[earlier].key),
                         qPrintable(entries[later].key + " is shadowed by " + entries[earlier].key));
        }
        // One blank comes from the text and one from the value, so two are expected before
        // "smile".
        QString text = "Ann says hi :-)";
        list.ReplaceEmoticons(text);
        QCOMPARE(text, QStringLiteral("Ann says hi  smile"));
        text = "brb";
        list.ReplaceEmoticons(text);
        QCOMPARE(text, QStringLiteral("be right back"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include has to stay below the
// class, as a Q_OBJECT class in a .cpp file needs its generated code compiled here.
QTEST_GUILESS_MAIN(TestTextNormalisation)
#include "TestTextNormalisation.moc"
