// The one-line list view: rows found, scrolled to, selected and painted from their number,
// in a list long enough that asking the row header for positions would show.
#include "platform/LineListView.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStringListModel>
#include <QtTest>

using namespace parlavox;

namespace {

// Must stay well above 70000, the highest fixed row the tests scroll to; the last row is kRows -
// 1, 99999.
constexpr int kRows = 100000;

QStringList numberedLines()
{
    QStringList lines;
    lines.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

// A view on screen with its own model, built afresh by each test. The view only points at the
// model, so the model is declared first and destroyed last.
struct ShownList
{
    QStringListModel model{numberedLines()};
    LineListView view;

    ShownList()
    {
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
    }
    QModelIndex row(int r) const { return model.index(r, 0); }
    // The height asked of the header once for the whole list; the tests compare a row's rectangle
    // with it.
    int height() const { return view.verticalHeader()->defaultSectionSize(); }
    // In viewport coordinates, the same ones visualRect and indexAt use, so a row at the top has
    // top 0.
    QRect shown() const { return view.viewport()->rect(); }
};

} // namespace

class TestLineListView : public QObject
{
    Q_OBJECT

private slots:
    void scrolledToAndFound_data();
    void scrolledToAndFound();
    void clicksAndKeysSelectRows();
    void paintsTheRowsItShows();
};

void TestLineListView::scrolledToAndFound_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("hint");
    QTest::addColumn<QString>("where"); // top, bottom, centre, inside
    using Hint = QAbstractItemView::ScrollHint;
    // The test starts from row 20000, so row 50000 lies below the screen, and the least scrolling
    // that shows it leaves it on the bottom edge.
    QTest::newRow("below, ensure visible") << 50000 << int(Hint::EnsureVisible) << "bottom";
    QTest::newRow("at the top") << 70000 << int(Hint::PositionAtTop) << "top";
    QTest::newRow("at the bottom") << 30000 << int(Hint::PositionAtBottom) << "bottom";
    QTest::newRow("in the centre") << 12345 << int(Hint::PositionAtCenter) << "centre";
    QTest::newRow("the last row") << kRows - 1 << int(Hint::EnsureVisible) << "bottom";
    // Nothing lies above row 0 to fill the screen, so asking for it at the bottom still leaves it
    // at the top.
    QTest::newRow("the first row") << 0 << int(Hint::PositionAtBottom) << "top";
}

void TestLineListView::scrolledToAndFound()
{
    QFETCH(int, row);
    QFETCH(int, hint);
    QFETCH(QString, where);
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    // A known start with rows hidden both above and below; what EnsureVisible does depends on it.
    list.view.scrollTo(list.row(20000), QAbstractItemView::PositionAtTop);
    list.view.scrollTo(list.row(row), QAbstractItemView::ScrollHint(hint));
    const QRect rect = list.view.visualRect(list.row(row));
    QCOMPARE(rect.height(), list.height());
    QCOMPARE(rect.left(), 0);
    QVERIFY(rect.width() >= list.shown().width());
    // QRect::bottom() is the last pixel row inside the rectangle, so equal bottoms mean flush
    // edges. The centre is allowed to be one row height off.
    if (where == QLatin1String("top"))
        QCOMPARE(rect.top(), 0);
    else if (where == QLatin1String("bottom"))
        QCOMPARE(rect.bottom(), list.shown().bottom());
    else
        QVERIFY(qAbs(rect.center().y() - list.shown().center().y()) <= list.height());
    // Each row on screen is found where it is drawn, and nothing below the last.
    for (int y = 0; y < list.shown().height(); y += list.height() / 2) {
        // Steps of half a row height cannot jump over a row, and x = 10 lies inside the column.
        const QModelIndex found = list.view.indexAt({10, y});
        QVERIFY(found.isValid());
        QVERIFY(list.view.visualRect(found).contains(10, y));
    }
    QCOMPARE(list.view.indexAt({10, rect.center().y()}), list.row(row));
    // Five pixels right of the column there is no item, even level with a real row.
    QCOMPARE(list.view.indexAt({list.view.columnWidth(0) + 5, rect.center().y()}), QModelIndex());
}

void TestLineListView::clicksAndKeysSelectRows()
{
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    list.view.scrollTo(list.row(40000), QAbstractItemView::PositionAtTop);
    // Row 40000 is at the top, so two row heights plus 2 pixels falls in the third row, 40002.
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, {20, list.height() * 2 + 2});
    QCOMPARE(list.view.currentIndex(), list.row(40002));
    QCOMPARE(list.view.selectionModel()->selectedRows(), QModelIndexList{list.row(40002)});
    QTest::keyClick(&list.view, Qt::Key_Down);
    QCOMPARE(list.view.currentIndex(), list.row(40003));
    QTest::keyClick(&list.view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(list.view.currentIndex(), list.row(kRows - 1));
    QCOMPARE(list.view.verticalScrollBar()->value(), list.view.verticalScrollBar()->maximum());
    QCOMPARE(list.view.visualRect(list.row(kRows - 1)).bottom(), list.shown().bottom());
    // How far a page goes depends on the height of the view, so only an earlier row, wholly on
    // screen, is asked for.
    QTest::keyClick(&list.view, Qt::Key_PageUp);
    QVERIFY(list.view.currentIndex().row() < kRows - 1);
    QVERIFY(list.shown().contains(list.view.visualRect(list.view.currentIndex())));
    QTest::keyClick(&list.view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(list.view.currentIndex(), list.row(0));
    QCOMPARE(list.view.visualRect(list.row(0)).top(), 0);
}

void TestLineListView::paintsTheRowsItShows()
{
    ShownList list;
    QVERIFY(QTest::qWaitForWindowExposed(&list.view));
    list.view.scrollTo(list.row(60000), QAbstractItemView::PositionAtTop);
    // Making a row current also selects it, which gives it the selection's background; 60004 stays
    // unselected for comparison.
    list.view.setCurrentIndex(list.row(60001));
    const QImage image = list.view.viewport()->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRect selected = list.view.visualRect(list.row(60001));
    const QRect plain = list.view.visualRect(list.row(60004));
    // Rectangles are in logical pixels but the image is in device pixels: at a ratio of 2, point
    // (10, 20) is read at (20, 40).
    auto colourAt = [&](const QPoint& point) { return image.pixelColor((QPointF(point) * scale).toPoint()); };
    // Right of the text, the row's own background: the selection's on the current row only.
    const QPoint inSelected(selected.right() - 3, selected.center().y());
    const QPoint inPlain(plain.right() - 3, plain.center().y());
    QVERIFY(colourAt(inSelected) != colourAt(inPlain));
    QCOMPARE(colourAt(inPlain), list.view.palette().color(QPalette::Base));
    // Every row on screen has its text: dark pixels at its left.
    for (const QRect& rect : {selected, plain}) {
        // Looks through the first 40 pixels for one that differs from the row's own background, so
        // the same search works for selected and plain rows, and stops at the first hit.
        bool inked = false;
        for (int x = rect.left(); x < rect.left() + 40 && !inked; ++x) {
            for (int y = rect.top(); y <= rect.bottom() && !inked; ++y)
                inked = colourAt({x, y}) != colourAt({rect.right() - 3, rect.center().y()});
        }
        QVERIFY(inked);
    }
}

QTEST_MAIN(TestLineListView)
#include "TestLineListView.moc"
