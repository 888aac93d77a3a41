/*
 * Runs LogCleanUp on real files in a temporary data folder, with a clock the tests control.
 * Fixture creates files named for days before a given date, a test describes its folders as jobs
 * and passes them to tick(), and then looks at which files are left. The number of days comes in
 * as text, so the tests also cover how that text is read and when it is refused. The DebugLog
 * given to LogCleanUp writes into the same data folder, so the line about a clean-up can be read
 * back from today's debug file.
 */
#include "logging/DebugLog.h"
#include "logging/LogCleanUp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace parlavox;

namespace {

// A data folder with both log folders; the dated files are named for days before `now`.
class Fixture
{
public:
    explicit Fixture(const QDateTime& now) : m_now(now)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Conversations"));
        QDir(m_dir.path()).mkpath(QStringLiteral("DebugLogs"));
    }
    QString dataFolder() const { return m_dir.path(); }
    // The path ends in a slash because create() and exists() append the file name directly, and
    // the jobs are given their folder in the same form.
    QString folder(const QString& name) const { return m_dir.filePath(name) + QLatin1Char('/'); }
    QString dated(int daysBack) const
    {
        return m_now.date().addDays(-daysBack).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    }
    void create(const QString& folderName, const QString& name) const
    {
        QFile file(folder(folderName) + name);
        // A failed QVERIFY returns from this helper only: the test is marked as failed but carries
        // on with its next line.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    bool exists(const QString& folderName, const QString& name) const
    {
        return QFile::exists(folder(folderName) + name);
    }

private:
    // Removes the folder with all its files when the fixture goes. The tests declare the fixture
    // before the DebugLog, so the log is destroyed while its folder still exists.
    QTemporaryDir m_dir;
    QDateTime m_now;
};

// The days lie on both sides of each limit the rows use: 7 and 8 for a week, 365 and 366 for a
// year, and 401 for the entry 400. Day 0 is today.
const QList<int> kFixtureDays{0, 1, 7, 8, 9, 100, 364, 365, 366, 367, 401};

} // namespace

class TestLogCleanUp : public QObject
{
    Q_OBJECT
private slots:
    void keepsTodayAndTheDaysAsked_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QList<int>>("deleted");
        // Deleting starts one day past the number kept and stops at 365 days back, so 8 to 365 go
        // while 366, 367 and 401 stay.
        QTest::newRow("7 keeps today and the 7 before") << "7" << QList<int>{8, 9, 100, 364, 365};
        QTest::newRow("1") << "1" << QList<int>{7, 8, 9, 100, 364, 365};
        // The first day to delete, 366, is already past the 365 limit. That one day is still
        // handled, and 367 stays.
        QTest::newRow("365 makes one pass") << "365" << QList<int>{366};
        QTest::newRow("400: one pass, 401 days back") << "400" << QList<int>{401};
        QTest::newRow("0 deletes nothing") << "0" << QList<int>{};
        QTest::newRow("-3 deletes nothing") << "-3" << QList<int>{};
        // 32767 is the largest signed 16-bit number, so it still counts as a valid entry: the
        // status and the log line are expected although no file is that old.
        QTest::newRow("32767: nothing that old") << "32767" << QList<int>{};
    }
    void keepsTodayAndTheDaysAsked()
    {
        QFETCH(QString, days);
        QFETCH(QList<int>, deleted);
        // Taken once and copied into both clocks, so the file names, the log and the clean-up
        // agree on the day even if midnight passes during the test.
        const QDateTime now = QDateTime::currentDateTime();
        Fixture fixture(now);
        // Names that come close to a dated log but must survive: another ending, no date at all, a
        // date with only seven digits, and an extra ending after ".log". Their days would be
        // deleted in the row for 7.
        const QStringList others{fixture.dated(8).replace(".log", ".txt"), "notes.log",
                                 fixture.dated(9).left(7) + ".log", fixture.dated(100) + ".bak"};
        for (const QString& name : others)
            fixture.create("Conversations", name);
        for (int day : kFixtureDays) {
            fixture.create("Conversations", fixture.dated(day));
            fixture.create("DebugLogs", fixture.dated(day));
        }

        DebugLog log(fixture.dataFolder(), [now] { return now; });
        LogCleanUp cleanUp(log, [now] { return now; });
        LogCleanUp::Job conversations;
        conversations.enabled = true;
        conversations.daysText = days;
        conversations.folder = fixture.folder("Conversations");
        conversations.logText = "Deleting conversation logs older then ";
        conversations.statusText = 148;
        LogCleanUp::Job debug; // switched off: its folder stays as it is
        debug.daysText = "7";
        debug.folder = fixture.folder("DebugLogs");
        QList<QPair<int, int>> shown;
        LogCleanUp::Status status;
        status.open = [&shown](int text, int n) { shown.append({text, n}); };
        status.close = [] {};
        const std::array jobs{conversations, debug};
        // The first tick of a day returns true even for 0 and -3, where nothing is deleted.
        QVERIFY(cleanUp.tick(jobs, status));

        for (int day : kFixtureDays) {
            // Exactly one of the two may be true: a file still exists or its day is in the deleted
            // list. The message names the day that broke this.
            QVERIFY2(fixture.exists("Conversations", fixture.dated(day)) != deleted.contains(day),
                     qPrintable(QString::number(day)));
            QVERIFY(fixture.exists("DebugLogs", fixture.dated(day)) || day == 0);
        }
        for (const QString& name : others)
            QVERIFY2(fixture.exists("Conversations", name), qPrintable(name));
        const int n = days.toInt();
        if (n >= 1) {
            // One entry only, as the job that is switched off must not open the status. The job's
            // statusText arrives unchanged, together with the number of days.
            QCOMPARE(shown, (QList<QPair<int, int>>{{148, n}}));
            // The log runs on the same fixed time, so its line is in the file for day 0. That file
            // has other text in front of the line, such as the time, hence contains().
            QFile file(fixture.folder("DebugLogs") + fixture.dated(0));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(
                QString::fromUtf8(file.readAll())
                    .contains(
                        QStringLiteral("tmrOnceADay_Timer Deleting conversation logs older then %1 days\r\n").arg(n)));
        } else {
            QVERIFY(shown.isEmpty());
        }
    }

    // The clock is captured by reference, so moving `now` moves the time for the log and the
    // clean-up together. It starts 30 seconds before midnight on the 17th.
    void runsOncePerDay()
    {
        QDateTime now(QDate(2026, 12, 17), QTime(23, 59, 30));
        Fixture fixture(now);
        DebugLog log(fixture.dataFolder(), [&now] { return now; });
        LogCleanUp cleanUp(log, [&now] { return now; });
        LogCleanUp::Job debug;
        debug.enabled = true;
        debug.daysText = " 7 ";
        debug.folder = fixture.folder("DebugLogs");
        debug.logText = "Deleting debug logs older then ";
        int opened = 0;
        LogCleanUp::Status status;
        status.open = [&opened](int, int) { ++opened; };
        const std::array jobs{debug};

        QCOMPARE(cleanUp.lastCleanUpDay(), qint16(0));
        // 9 December is 8 days before the 17th, the first day that keeping 7 days gives up.
        fixture.create("DebugLogs", "20261209.log");
        QVERIFY(cleanUp.tick(jobs, status));
        QVERIFY(!fixture.exists("DebugLogs", "20261209.log"));
        // The value is the day of the month. It is 0 before the first run, which no real day can
        // equal.
        QCOMPARE(cleanUp.lastCleanUpDay(), qint16(17));

        // A second tick on the same day leaves a file of the range alone.
        fixture.create("DebugLogs", "20261209.log");
        // 23:59:50, still the 17th.
        now = now.addSecs(20);
        QVERIFY(!cleanUp.tick(jobs, status));
        QVERIFY(fixture.exists("DebugLogs", "20261209.log"));
        QCOMPARE(opened, 1);

        // After midnight the next day's clean-up runs; 10 December is now 8 days back.
        fixture.create("DebugLogs", "20261210.log");
        // 00:00:50 on the 18th.
        now = now.addSecs(60);
        QVERIFY(cleanUp.tick(jobs, status));
        QVERIFY(!fixture.exists("DebugLogs", "20261209.log"));
        QVERIFY(!fixture.exists("DebugLogs", "20261210.log"));
        QCOMPARE(opened, 2);
        QCOMPARE(cleanUp.lastCleanUpDay(), qint16(18));
    }

    void badEntryDeletesNothing_data()
    {
        QTest::addColumn<QString>("days");
        QTest::newRow("text") << "x";
        QTest::newRow("empty") << "";
        QTest::newRow("beyond 16 bits") << "99999";
        QTest::newRow("exponent beyond 16 bits") << "1e10";
    }
    void badEntryDeletesNothing()
    {
        QFETCH(QString, days);
        const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
        Fixture fixture(now);
        DebugLog log(fixture.dataFolder(), [now] { return now; });
        LogCleanUp cleanUp(log, [now] { return now; });
        int bad = 0;
        LogCleanUp::Job conversations;
        conversations.enabled = true;
        conversations.daysText = days;
        conversations.folder = fixture.folder("Conversations");
        conversations.badEntry = [&bad] { ++bad; };
        LogCleanUp::Job debug;
        debug.enabled = true;
        debug.daysText = "7";
        debug.folder = fixture.folder("DebugLogs");
        // The same name, 8 days back, goes into both folders. The unreadable entry must protect
        // the first file, while the job after it still deletes the second.
        fixture.create("Conversations", "20261209.log");
        fixture.create("DebugLogs", "20261209.log");
        const std::array jobs{conversations, debug};
        // The Status is empty, so tick() has to manage without its callbacks. It returns true
        // although one entry was bad.
        QVERIFY(cleanUp.tick(jobs, {}));
        QCOMPARE(bad, 1);
        QVERIFY(fixture.exists("Conversations", "20261209.log"));
        QVERIFY(!fixture.exists("DebugLogs", "20261209.log"));
    }

    // Two questions are asked of each text: whether it can be read as a 16-bit number, and whether
    // that number lies in 1 to 365. So 366 and -5 give a number but are not valid entries.
    void daysBoxEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("number"); // -1: no number
        QTest::newRow("1") << "1" << true << 1;
        QTest::newRow("7") << "7" << true << 7;
        QTest::newRow("365") << "365" << true << 365;
        QTest::newRow("blanks around") << " 30 " << true << 30;
        // A half goes to the even neighbour, so 2.5 gives 2 and not 3.
        QTest::newRow("2.5 rounds to even") << "2.5" << true << 2;
        QTest::newRow("0") << "0" << false << 0;
        QTest::newRow("366") << "366" << false << 366;
        QTest::newRow("400") << "400" << false << 400;
        QTest::newRow("-5") << "-5" << false << -5;
        QTest::newRow("empty") << "" << false << -1;
        QTest::newRow("x") << "x" << false << -1;
        QTest::newRow("number then text") << "5abc" << false << -1;
        QTest::newRow("99999") << "99999" << false << -1;
        QTest::newRow("1e10") << "1e10" << false << -1;
        QTest::newRow("32768") << "32768" << false << -1;
    }
    void daysBoxEntries()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, number);
        QCOMPARE(LogCleanUp::isValidDaysToKeep(text), valid);
        const auto days = LogCleanUp::daysToKeep(text);
        // Since -1 stands for "no number" in the table, a row whose text really reads as -1 cannot
        // be written this way.
        QCOMPARE(days.has_value(), number != -1);
        if (days)
            QCOMPARE(int(*days), number);
    }
};

QTEST_GUILESS_MAIN(TestLogCleanUp)
#include "TestLogCleanUp.moc"
