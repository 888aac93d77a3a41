/*
 * Drives a real list widget through appendLine and checks both the text it keeps and the text its
 * rows show. line() gives what is kept for a row, shownLine() the one-row form of it, and
 * keptWhole() tells whether the kept text is still complete. Each test builds a list of its own,
 * so no state passes from one to the next. Clicks are sent only once the list is shown and
 * exposed, because they are aimed at row rectangles in its viewport.
 */
#include "shell/SpokenWordsList.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace parlavox;

class TestSpokenWordsList : public QObject
{
    Q_OBJECT

    // The row's rectangle lies inside the visible part of the list.
    static bool rowVisible(const SpokenWordsList& list, int row)
    {
        // visualRect answers in viewport coordinates: a row scrolled off above has a negative top,
        // one below the view has a bottom past the viewport's height.
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        return rect.isValid() && rect.top() >= 0 && rect.bottom() <= list.viewport()->height();
    }

private slots:
    void keepsEveryLineAndShowsTheLast_data()
    {
        QTest::addColumn<bool>("shownFirst");
        QTest::newRow("window showing") << true;
        // In this case the lines are appended while the list is still hidden, so the jump to the
        // last one has to hold once the window appears.
        QTest::newRow("shown after the lines came (minimized start)") << false;
    }
    void keepsEveryLineAndShowsTheLast()
    {
        QFETCH(bool, shownFirst);
        SpokenWordsList list;
        list.resize(300, 200);
        if (shownFirst) {
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
        }
        const int count = 5000;
        for (int i = 0; i < count; ++i) {
            list.appendLine(QStringLiteral("line %1").arg(i));
            // Runs the event loop at i = 0, 1000, 2000, 3000 and 4000, so lines arrive both in
            // bursts and after pending layout and paint work.
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
        }
        if (!shownFirst) {
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
        }
        QCOMPARE(list.count(), count);
        for (const int row : {0, 1, 2500, count - 1})
            QCOMPARE(list.line(row), QStringLiteral("line %1").arg(row));
        QCOMPARE(list.currentRow(), count - 1);
        // Qt tracks the current row and the selection separately. Exactly one selected row shows
        // that the selection moved along with the newest line and did not pile up.
        QVERIFY(list.selectionModel()->isRowSelected(count - 1, {}));
        QCOMPARE(list.selectionModel()->selectedRows().size(), 1);
        QTRY_VERIFY(rowVisible(list, count - 1));
        QVERIFY(!rowVisible(list, 0));

        // The user scrolls up; the next line still brings itself into view.
        list.verticalScrollBar()->setValue(0);
        // Makes sure the view really left the end; otherwise the append below would prove nothing
        // about scrolling.
        QVERIFY(!rowVisible(list, count - 1));
        list.appendLine(QStringLiteral("one more"));
        QCOMPARE(list.count(), count + 1);
        // Rows count from 0, so the line added after 5000 others is row 5000, which is the old
        // count.
        QCOMPARE(list.currentRow(), count);
        QTRY_VERIFY(rowVisible(list, count));
    }

    void longLineShownShortButDoubleClickGivesItWhole()
    {
        SpokenWordsList list;
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy clicked(&list, &SpokenWordsList::lineDoubleClicked);
        const QString longLine = QStringLiteral("Bob says ") + QString(1000000, QLatin1Char('a'));
        list.appendLine(longLine);
        list.appendLine(QStringLiteral("first\nsecond"));
        list.appendLine(QStringLiteral("short"));

        QCOMPARE(list.line(0), longLine);
        const QString shown = list.shownLine(0);
        // The one character beyond shownLength is the ellipsis U+2026. chopped(1) takes it off,
        // and what is left must be the plain start of the line.
        QCOMPARE(shown.size(), SpokenWordsList::shownLength + 1);
        QVERIFY(longLine.startsWith(shown.chopped(1)));
        QCOMPARE(shown.back(), QChar(0x2026));
        // A line break would cut a row in two; it shows as a blank, and the line keeps it.
        QCOMPARE(list.shownLine(1), QStringLiteral("first second"));
        QCOMPARE(list.line(1), QStringLiteral("first\nsecond"));
        QCOMPARE(list.shownLine(2), QStringLiteral("short"));

        for (const int row : {0, 1}) {
            const QPoint centre = list.visualRect(list.model()->index(row, 0)).center();
            // The single click goes first because Qt's item views report a double click only on
            // the item that was pressed before it. Both events go to the viewport, whose
            // coordinates visualRect uses.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
        }
        // Two signals for two rows also show that the single clicks sent none.
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(0).at(0).toString(), longLine);
        QCOMPARE(clicked.at(1).at(0).toString(), QStringLiteral("first\nsecond"));
    }

    void longLinesKeptWholeWithinABudget()
    {
        SpokenWordsList list;
        QSignalSpy clicked(&list, &SpokenWordsList::lineDoubleClicked);
        // The letter changes with n, 'a' for 0 up to 'j' for 9, so a row that kept another row's
        // text would be noticed.
        const auto longLine = [](int n) {
            return QStringLiteral("Bob %1 says ").arg(n) + QString(1000000, QChar(u'a' + n % 26));
        };
        // Ten long lines, more than the budget holds, each followed by a short one.
        for (int n = 0; n < 10; ++n) {
            list.appendLine(longLine(n));
            list.appendLine(QStringLiteral("Ann says short %1\nwith a break").arg(n));
        }
        QCOMPARE(list.count(), 20);
        // With one-digit numbers and plain ASCII every long line has the same size, 1000011 bytes,
        // so one measurement serves for all ten. The division rounds down: a budget of 4000000
        // bytes, for example, would hold three lines.
        const qsizetype lineBytes = longLine(0).toUtf8().size();
        const int keptLong = int(SpokenWordsList::fullTextBudget / lineBytes);
        // The test needs both kinds of row, at least one long line kept whole and at least one
        // cut.
        QVERIFY(keptLong >= 1 && keptLong < 10);
        for (int n = 0; n < 10; ++n) {
            const QString whole = longLine(n);
            // Every line still shows as it did.
            QCOMPARE(list.shownLine(2 * n), whole.left(SpokenWordsList::shownLength) + QChar(0x2026));
            QCOMPARE(list.shownLine(2 * n + 1), QStringLiteral("Ann says short %1 with a break").arg(n));
            QCOMPARE(list.line(2 * n + 1), QStringLiteral("Ann says short %1\nwith a break").arg(n));
            QVERIFY(list.keptWhole(2 * n + 1));
            // The latest long lines are whole; the older ones are kept as far as they show.
            const bool latest = n >= 10 - keptLong;
            // If three long lines fit, n = 7, 8 and 9 are whole, in rows 14, 16 and 18. An older
            // row must still keep more than shownLength characters, all from the start of its
            // line.
            QCOMPARE(list.keptWhole(2 * n), latest);
            if (latest)
                QCOMPARE(list.line(2 * n), whole);
            else
                QVERIFY(whole.startsWith(list.line(2 * n)) && list.line(2 * n).size() > SpokenWordsList::shownLength);
        }
        // The double-click box gets what is kept.
        list.resize(300, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Appending left the view at the end; row 0 has to be back inside the viewport before its
        // centre can be clicked.
        list.scrollToTop();
        const QPoint first = list.visualRect(list.model()->index(0, 0)).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first);
        QCOMPARE(clicked.size(), 1);
        // Row 0 is one of the cut lines, so the signal carries the shortened text and not the
        // million characters.
        QCOMPARE(clicked.at(0).at(0).toString(), list.line(0));
    }

    void linesAreOneRowHigh()
    {
        SpokenWordsList list;
        list.appendLine(QStringLiteral("short"));
        list.appendLine(QString(10000, QLatin1Char('W')));
        list.appendLine(QStringLiteral("a\nb\nc"));
        // Neither great width nor line breaks may make a row taller; the heights are compared
        // while the list is still hidden.
        QCOMPARE(list.rowHeight(1), list.rowHeight(0));
        QCOMPARE(list.rowHeight(2), list.rowHeight(0));
        QVERIFY(list.rowHeight(0) >= list.fontMetrics().height());
        // The column is as wide as the widest shown line, so it can be scrolled to;
        // a hidden list measures its new lines a little later.
        const int widest = list.fontMetrics().horizontalAdvance(list.shownLine(1));
        QTRY_VERIFY_WITH_TIMEOUT(list.columnWidth(0) >= widest, 5000);
        list.appendLine(QString(12000, QLatin1Char('W')));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // No retry here: once the window is exposed, the line appended just before show() must
        // already be measured.
        QVERIFY(list.columnWidth(0) >= list.fontMetrics().horizontalAdvance(list.shownLine(3)));
    }
};

QTEST_MAIN(TestSpokenWordsList)
#include "TestSpokenWordsList.moc"
