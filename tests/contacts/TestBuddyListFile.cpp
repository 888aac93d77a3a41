/*
 * Checks how a contact table is saved to and loaded from its text file, using real files in a
 * temporary folder made anew for each test. Contacts go out through write as seven lines apiece
 * and come back through read, whose result reports damage, contacts set aside and the name of a
 * backup copy. The log runs on a fixed clock, so file names with a time stamp can be compared
 * literally. Failing writes are forced by folder permissions or a lowered file size limit, and the
 * old file must survive both.
 */
#include "TestFiles.h"
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/BuddyListFile.h"
#include "core/ProgramError.h"
#include "logging/DebugLog.h"
#include "platform/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace parlavox;

namespace {

// Gives fixed answers, so the outcome of a test depends on its records and file alone. The texts
// may be empty because no test here looks at them.
class NullContext : public BuddyListContext
{
public:
    bool useMyNames() const override { return true; }
    bool defaultVoiceFemale() const override { return false; }
    QString stateBoxText(int) const override { return {}; }
    QString loadText(int) const override { return {}; }
};

// Answers OK at once without opening anything, since this program runs without a GUI.
class NullBoxes : public MessageBoxes
{
public:
    int show(const QString&, int, const QString&) override { return MsgBox::AnswerOk; }
};

using test::readAll;
using test::writeAll;

// Lowers the file size limit for the life of the object, so that writes fail with EFBIG even for root.
class FileSizeLimit
{
public:
    // Ignores SIGXFSZ before lowering the limit. Its default action ends the process at the first
    // write past the limit, while an ignored signal lets that write return an error.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Lowers the soft limit alone. A process without privileges could not raise the hard limit
        // again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the limit before restoring the signal action, so the low limit and a deadly signal are
    // never in force together.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TestBuddyListFile : public QObject
{
    Q_OBJECT

    NullContext m_context;
    NullBoxes m_boxes;
    // Declared before the log, so on destruction the log goes first and its folder after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DebugLog> m_log;
    QString m_path;

    // Gathers the lines of the files in DebugLogs. Skipping empty parts drops the piece after the
    // last CRLF, so the size of the list is the number of messages, provided a message takes one
    // line.
    QStringList logLines() const
    {
        QDir logs(m_dir->path() + "/DebugLogs");
        QStringList lines;
        for (const QString& name : logs.entryList(QDir::Files))
            lines << QString::fromUtf8(readAll(logs.filePath(name))).split("\r\n", Qt::SkipEmptyParts);
        return lines;
    }

private slots:
    // Qt Test runs this before each test function and before each row of a data table, so no file,
    // copy or log line carries over from one row to the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkdir("DebugLogs"));
        // The clock stands still, which makes the stamp in the name of a damaged copy predictable
        // and lets a test read twice within the same second.
        m_log = std::make_unique<DebugLog>(m_dir->path(), [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
        m_path = BuddyListFile::path(m_dir->path());
    }

    void pathIsInTheDataFolder() { QCOMPARE(m_path, m_dir->path() + "/Parlavox.Lst"); }

    // Covers what writing changes on purpose: the free slot disappears, an own name that is not in
    // use is left out, and a line break inside a name becomes blanks. The rest must survive in any
    // script.
    void roundTripDropsFreeSlotsAndKeepsEveryScript()
    {
        BuddyList table(m_context, m_boxes);
        table.setRecords({
            {"ann@x", "Ann 安娜", "Аня", "F", "True", "10", "True"},
            {},
            {"bob@x", "Βασίλης 🙂", "hidden", "?", "", "", "False"}, // own name not in use: line 3 empty
            {"cy@x", "שלום", "", "M", "False", "11", ""},
            {"dup@x", "Two\r\nLines", "", "M", "", "9", ""},
        });
        BuddyListFile::write(m_path, table);

        const QByteArray bytes = readAll(m_path);
        // The names are stored as UTF-8, and the first byte of the file already belongs to the
        // address, so there is no byte order mark.
        QVERIFY(bytes.startsWith("ann@x\r\nAnn \xe5\xae\x89\xe5\xa8\x9c\r\n"));
        // Four contacts of seven lines give 28 line ends. A break left inside "Two\r\nLines" would
        // make 29 and shift the fields after it.
        QCOMPARE(bytes.count("\r\n"), 28);
        QVERIFY(!bytes.contains("hidden"));

        BuddyList back(m_context, m_boxes);
        back.ListAdd("old@x", "stale", 1); // reading replaces what was there
        const auto result = BuddyListFile::read(m_path, back, *m_log);
        QVERIFY(!result.damaged);
        // The carriage return and the line feed each became a blank, hence the two blanks in the
        // last name.
        const QList<BuddyRecord> expected{
            {"ann@x", "Ann 安娜", "Аня", "F", "True", "10", "True"},
            {"bob@x", "Βασίλης 🙂", "", "?", "", "", "False"},
            {"cy@x", "שלום", "", "M", "False", "11", ""},
            {"dup@x", "Two  Lines", "", "M", "", "9", ""},
        };
        QCOMPARE(back.records(), expected);
    }

    // A missing file counts as an empty list, not as damage, and the contact added beforehand must
    // be gone.
    void missingFileGivesEmptyTable()
    {
        BuddyList table(m_context, m_boxes);
        table.ListAdd("a@x", "A", 10);
        const auto result = BuddyListFile::read(m_path, table, *m_log);
        QCOMPARE(table.BuddyCount(), 0);
        QVERIFY(!result.damaged);
    }

    void olderWindows1252FileIsRead()
    {
        // A lone E9 byte before a line end is not valid UTF-8, so the reader has to take the text
        // as Windows-1252, where E9 is é.
        writeAll(m_path, "jo@x\r\nJos\xe9\r\n\r\n?\r\n\r\n11\r\n\r\n");
        BuddyList table(m_context, m_boxes);
        BuddyListFile::read(m_path, table, *m_log);
        QCOMPARE(table.BuddyCount(), 1);
        QCOMPARE(table.record(1).FriendlyName, QStringLiteral("José"));
    }

    void duplicatesAreKept()
    {
        writeAll(m_path, "a@x\r\nFirst\r\n\r\nF\r\n\r\n10\r\n\r\na@x\r\nSecond\r\n\r\nM\r\n\r\n11\r\n\r\n");
        BuddyList table(m_context, m_boxes);
        BuddyListFile::read(m_path, table, *m_log);
        QCOMPARE(table.BuddyCount(), 2);
        // A lookup by address finds the first of two equal addresses, yet the second must outlast
        // a load and a save.
        QCOMPARE(table.ListGet("a@x", u"N"), QStringLiteral("First"));
        BuddyListFile::write(m_path, table);
        QVERIFY(readAll(m_path).contains("Second"));
    }

    void truncatedFileKeepsCompleteRecordsAndACopy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("lost");
        // One complete contact: seven lines, with the own name, the ignore flag and the last field
        // empty.
        const QByteArray one = "a@x\r\nAnn\r\n\r\nF\r\n\r\n10\r\n\r\n";
        QTest::newRow("three lines of a second record") << one + "b@x\r\nBob\r\n\r\n" << 1 << 3;
        QTest::newRow("only part of the first") << QByteArray("a@x\r\nAnn\r\n") << 0 << 2;
        // Text after the last line break counts as a line too, so one line is lost.
        QTest::newRow("no final line break") << one + "b@x" << 1 << 1;
    }
    void truncatedFileKeepsCompleteRecordsAndACopy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, records);
        QFETCH(int, lost);
        writeAll(m_path, bytes);
        BuddyList table(m_context, m_boxes);
        const auto result = BuddyListFile::read(m_path, table, *m_log);
        QCOMPARE(table.BuddyCount(), records);
        QVERIFY(result.damaged);
        QCOMPARE(result.lostLines, lost);
        QCOMPARE(result.damagedCopy, m_path + ".damaged-20260304-050607");
        // The copy holds the bytes as they were on disk, including the part that could not be
        // loaded.
        QCOMPARE(readAll(result.damagedCopy), bytes);
        const QStringList log = logLines();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().contains(
                     QStringLiteral("ReadBuddyList Contact list is damaged: %1 lines not loaded").arg(lost)),
                 qPrintable(log.first()));

        // A second damaged read in the same second keeps the first copy.
        const auto again = BuddyListFile::read(m_path, table, *m_log);
        QCOMPARE(again.damagedCopy, m_path + ".damaged-20260304-050607-2");
    }

    // The table keeps its first 32767 contacts and the surplus is counted. Of 200000 contacts,
    // 167233 are set aside.
    void tooManyContactsAreSetAsideWithAFullCopy_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("lost");
        QTest::newRow("200 000 well-formed contacts") << QByteArray() << 0;
        QTest::newRow("and an incomplete last one") << QByteArray("z@x\r\nZed\r\n") << 2;
    }
    void tooManyContactsAreSetAsideWithAFullCopy()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, lost);
        constexpr int contacts = 200000;
        QByteArray bytes;
        for (int i = 0; i < contacts; ++i)
            bytes += "c" + QByteArray::number(i) + "@x\r\nContact " + QByteArray::number(i) + "\r\n\r\nF\r\n\r\n9\r\n\r\n";
        bytes += tail;
        writeAll(m_path, bytes);
        BuddyList table(m_context, m_boxes);
        const auto result = BuddyListFile::read(m_path, table, *m_log);
        QCOMPARE(table.BuddyCount(), BuddyList::kMaxCount);
        // Records count from 1 and the generated addresses from 0, so the last record kept is
        // c32766@x.
        QCOMPARE(table.record(BuddyList::kMaxCount).Email, QStringLiteral("c%1@x").arg(BuddyList::kMaxCount - 1));
        QVERIFY(result.damaged);
        QCOMPARE(result.setAside, contacts - BuddyList::kMaxCount);
        // Lines of an incomplete contact are counted apart from the complete contacts set aside.
        QCOMPARE(result.lostLines, lost);
        QCOMPARE(result.damagedCopy, m_path + ".damaged-20260304-050607");
        QCOMPARE(readAll(result.damagedCopy), bytes);

        const QString text = result.messageText(m_path);
        QVERIFY2(text.startsWith(QStringLiteral("The contact list %1 holds more contacts than Parlavox can keep "
                                                "(32767): 167233 contacts were set aside")
                                     .arg(m_path)),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("The full list was kept as %1.").arg(result.damagedCopy)),
                 qPrintable(text));
        QCOMPARE(text.contains(QLatin1String("incomplete contact")), lost > 0);
        // With contacts set aside, the message speaks of too many contacts even if the file also
        // ends in an incomplete one.
        QVERIFY(!text.contains(QLatin1String("was damaged")));

        const QStringList log = logLines();
        // The surplus and the incomplete contact are logged separately, the surplus first.
        QCOMPARE(log.size(), lost > 0 ? 2 : 1);
        QVERIFY2(log.first().contains(QStringLiteral("ReadBuddyList Contact list holds more contacts than Parlavox "
                                                     "can keep (32767): 167233 set aside, copy kept in %1")
                                          .arg(result.damagedCopy)),
                 qPrintable(log.first()));
    }

    // Builds results by hand to check the wording without any file. An undamaged result gives an
    // empty text.
    void messageText_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("lostLines");
        QTest::addColumn<int>("setAside");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("expected");
        const QString path = QStringLiteral("/home/u/Parlavox.Lst");
        const QString copy = QStringLiteral("/home/u/Parlavox.Lst.damaged-20260304-050607");
        const QString tooMany = QStringLiteral("The contact list /home/u/Parlavox.Lst holds more contacts than "
                                               "Parlavox can keep (32767): 12 contacts were set aside and are not "
                                               "in the lists.");
        QTest::newRow("loaded whole") << false << 0 << 0 << QString() << QString();
        QTest::newRow("incomplete last contact, as before")
            << true << 3 << 0 << copy
            << "The contact list /home/u/Parlavox.Lst was damaged: its last, incomplete contact could not be "
               "read.\r\n\r\nThe damaged file was kept as " + copy + ".";
        QTest::newRow("incomplete, no copy")
            << true << 3 << 0 << QString()
            << "The contact list /home/u/Parlavox.Lst was damaged: its last, incomplete contact could not be read.";
        QTest::newRow("too many") << true << 0 << 12 << copy
                                  << tooMany + "\r\n\r\nThe full list was kept as " + copy + ".";
        QTest::newRow("too many and incomplete")
            << true << 5 << 12 << copy
            << tooMany + "\r\n\r\nIts last, incomplete contact could not be read either.\r\n\r\nThe full list was kept as " +
                   copy + ".";
        // Without a copy the user has to hear that the next save drops the surplus for good.
        QTest::newRow("too many, no copy")
            << true << 0 << 12 << QString()
            << tooMany + "\r\n\r\nNo copy of the full list could be made; it is overwritten when the contacts are "
                         "saved.";
    }
    void messageText()
    {
        QFETCH(bool, damaged);
        QFETCH(int, lostLines);
        QFETCH(int, setAside);
        QFETCH(QString, copy);
        QFETCH(QString, expected);
        BuddyListFile::ReadResult result;
        result.damaged = damaged;
        result.lostLines = lostLines;
        result.setAside = setAside;
        result.damagedCopy = copy;
        QCOMPARE(result.messageText(QStringLiteral("/home/u/Parlavox.Lst")), expected);
    }

    // The eighth line is left over after seven, but it is empty, so nothing was lost and no copy
    // is needed.
    void trailingEmptyLinesAreNoLoss()
    {
        writeAll(m_path, "a@x\r\nAnn\r\n\r\nF\r\n\r\n10\r\n\r\n\r\n");
        BuddyList table(m_context, m_boxes);
        const auto result = BuddyListFile::read(m_path, table, *m_log);
        QCOMPARE(table.BuddyCount(), 1);
        QVERIFY(!result.damaged);
    }

    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("file size limit") << "size-limit";
    }
    void failedWriteKeepsTheOldFile()
    {
        QFETCH(QString, how);
        const QByteArray old = "old@x\r\nOld\r\n\r\nM\r\n\r\n11\r\n\r\n";
        writeAll(m_path, old);
        BuddyList table(m_context, m_boxes);
        // The name of 200 letters takes the new file well past the 64 bytes allowed in the
        // size-limit row.
        table.setRecords({{"new@x", QString(200, u'N'), "", "F", "", "10", ""}});

        if (how == "read-only") {
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders; the size-limit row covers root");
            // Folder permissions govern creating and renaming files, not writing into an existing
            // one, so a failure here means that the write needs a second file in the folder.
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
            QVERIFY_THROWS_EXCEPTION(ProgramError, BuddyListFile::write(m_path, table));
            // Given back before the temporary folder is removed, which needs write permission.
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else {
            // The limit ends with this block, before the checks, so it does not touch what the
            // test program itself writes later.
            const FileSizeLimit limit(64);
            QVERIFY_THROWS_EXCEPTION(ProgramError, BuddyListFile::write(m_path, table));
        }
        QCOMPARE(readAll(m_path), old);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Parlavox.Lst"}); // no side file left
    }
};

// Starts without a GUI, so no display is needed. The moc file is included because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestBuddyListFile)
#include "TestBuddyListFile.moc"
