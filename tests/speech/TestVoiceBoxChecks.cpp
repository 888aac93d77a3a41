/*
 * Feeds typed texts to isValidSpeed and isValidVolume and compares both answers with a table.
 * entries_data() fills the rows, and QtTest then runs entries() once per row. The rows put speed
 * at -10 to 10 and volume at 0 to 100, both ends included, so one text can pass in one box and
 * fail in the other.
 */
#include "shell/VoiceLists.h"

#include <QtTest>

using namespace parlavox;

// What the speed and volume boxes accept when they lose the focus.
class TestVoiceBoxChecks : public QObject
{
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("speed");
        QTest::addColumn<bool>("volume");
        QTest::newRow("10") << "10" << true << true;
        QTest::newRow("-10") << "-10" << true << false;
        QTest::newRow("11") << "11" << false << true;
        QTest::newRow("-11") << "-11" << false << false;
        QTest::newRow("0") << "0" << true << true;
        QTest::newRow("100") << "100" << false << true;
        QTest::newRow("-1") << "-1" << true << false;
        QTest::newRow("101") << "101" << false << false;
        QTest::newRow("2.5 reads as 2") << "2.5" << true << true;
        // A half goes to the even number, so 10.5 becomes 10 and still fits the speed, while 10.6
        // becomes 11 and does not.
        QTest::newRow("10.5 reads as 10") << "10.5" << true << true;
        QTest::newRow("10.6 reads as 11") << "10.6" << false << true;
        QTest::newRow("100.5 reads as 100") << "100.5" << false << true;
        // A text without a leading number reads as 0, the number it is applied as.
        QTest::newRow("abc reads as 0") << "abc" << true << true;
        QTest::newRow("1e2 reads as 100") << "1e2" << false << true;
        QTest::newRow("99999 beyond 16 bits") << "99999" << false << false;
        QTest::newRow("-99999 beyond 16 bits") << "-99999" << false << false;
        QTest::newRow("1e10 beyond 16 bits") << "1e10" << false << false;
        // One more than the largest signed 16-bit number, 32767.
        QTest::newRow("32768 beyond 16 bits") << "32768" << false << false;
    }
    void entries()
    {
        QFETCH(QString, text);
        QFETCH(bool, speed);
        QFETCH(bool, volume);
        QCOMPARE(isValidSpeed(text), speed);
        QCOMPARE(isValidVolume(text), volume);
    }
};

QTEST_GUILESS_MAIN(TestVoiceBoxChecks)
#include "TestVoiceBoxChecks.moc"
