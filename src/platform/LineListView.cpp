/*
 * Shows a one-column model as rows of equal height and works out places by arithmetic: row number
 * times line height, less the vertical scroll offset. Hit testing, scrolling, selection and
 * painting share that formula and must stay in agreement. The line height is kept as the row
 * header's default section size and is set anew when the font or style changes. The column takes
 * the larger of the content width and the view's width, applied again when the model, the content
 * or the view's size changes.
 */
#include "platform/LineListView.h"

#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

namespace parlavox {

LineListView::LineListView(QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // By pixel, the offset is the scroll bar's value; by item it would be the place of a row.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    fitRowHeight();
}

void LineListView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    // The width set earlier could not be applied if there was no model or it had no column.
    applyColumnWidth();
}

void LineListView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    // This has to come first, as the base call makes the connections to the header that are cut
    // below.
    QTableView::setSelectionModel(selectionModel);
    // The hidden row header would look for the place of the current row at every change.
    if (selectionModel)
        selectionModel->disconnect(verticalHeader());
}

void LineListView::setContentWidth(int pixels)
{
    // A negative width counts as 0, which leaves the column as wide as the view.
    m_contentWidth = std::max(0, pixels);
    applyColumnWidth();
}

void LineListView::fitRowHeight()
{
    // The height the item delegate gives a line of text in this font and style.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xg");
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    // The font's height is the lower limit, in case the style asks for less than a line of text
    // needs.
    const int height = std::max(size.height(), fontMetrics().height());
    verticalHeader()->setDefaultSectionSize(height);
    // One step of the scroll bar moves the list by one line.
    verticalScrollBar()->setSingleStep(height);
}

int LineListView::lineHeight() const
{
    // Never 0, because rowAtHeight divides by it.
    return std::max(1, verticalHeader()->defaultSectionSize());
}

int LineListView::rowAtHeight(int y) const
{
    const qint64 content = qint64(y) + verticalOffset();
    // With lines of 20 pixels and an offset of 50, y = 15 is content pixel 65, row 3. Negative
    // heights are caught first, since integer division would round -5 / 20 to row 0. The result
    // may lie past the last row, so callers check or clamp it.
    return content < 0 ? -1 : int(content / lineHeight());
}

QRect LineListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.column() != 0)
        return {};
    // The reverse of rowAtHeight: with the same numbers row 3 starts at 3 * 20 - 50 = 10 and
    // covers y = 10 to 29.
    return {columnViewportPosition(0), index.row() * lineHeight() - verticalOffset(), columnWidth(0), lineHeight()};
}

QModelIndex LineListView::indexAt(const QPoint& point) const
{
    if (!model())
        return {};
    const int row = rowAtHeight(point.y());
    const int x = point.x() - columnViewportPosition(0);
    // The space below the last row or beside the column belongs to no row.
    if (row < 0 || row >= model()->rowCount(rootIndex()) || x < 0 || x >= columnWidth(0))
        return {};
    return model()->index(row, 0, rootIndex());
}

void LineListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex())
        return;
    const int height = lineHeight();
    const int top = index.row() * height;
    const int shown = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    switch (hint) {
    // Scrolls as little as possible. With 20-pixel lines, a view of 100 and value 0, row 7 ends at
    // 160, so the value becomes 60; a row already in full view leaves it alone.
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + height > value + shown)
            value = top + height - shown;
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + height - shown;
        break;
    case PositionAtCenter:
        value = top - (shown - height) / 2;
        break;
    }
    // The scroll bar limits the value to its range, so a negative one, as for row 0 at the bottom,
    // becomes its minimum.
    bar->setValue(value);
    // As a table view does: a line wider than the view is shown from its start.
    horizontalScrollBar()->setValue(0);
    update(index);
}

void LineListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    const int rows = model()->rowCount(rootIndex());
    // With no rows the upper limit below would be -1, and std::clamp needs a lower limit no
    // greater than the upper.
    if (rows == 0)
        return;
    const QRect area = rect.normalized();
    // A rectangle reaching above the first or below the last row selects up to that row.
    const int top = std::clamp(rowAtHeight(area.top()), 0, rows - 1);
    const int bottom = std::clamp(rowAtHeight(area.bottom()), 0, rows - 1);
    selectionModel()->select(
        QItemSelection(model()->index(top, 0, rootIndex()), model()->index(bottom, 0, rootIndex())), command);
}

QRegion LineListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect shown = viewport()->rect();
    const int height = lineHeight();
    for (const QItemSelectionRange& range : selection) {
        // Only ranges that include column 0 cover anything this view shows.
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0)
            continue;
        const qint64 top = qint64(range.top()) * height - verticalOffset();
        // The end is exclusive, the first pixel below the range, and 64 bits hold the product for
        // very long lists.
        const qint64 bottom = qint64(range.bottom() + 1) * height - verticalOffset();
        if (bottom <= shown.top() || top > shown.bottom())
            continue;
        const int from = int(std::max<qint64>(top, shown.top()));
        // Each range gives one rectangle cut to the viewport, however many rows it has.
        // QRect::bottom() is the last pixel inside, so a viewport 100 high has bottom 99 and the
        // limit is 100.
        const int to = int(std::min<qint64>(bottom, shown.bottom() + 1));
        region += QRect(columnViewportPosition(0), from, columnWidth(0), to - from);
    }
    return region;
}

void LineListView::paintEvent(QPaintEvent* event)
{
    QAbstractItemModel* lines = model();
    if (!lines)
        return;
    const int rows = lines->rowCount(rootIndex());
    const QRect area = event->rect();
    const int first = std::max(0, rowAtHeight(area.top()));
    // Only rows touching the area to repaint are drawn. An empty model gives last = -1, which is
    // below first, and nothing is painted.
    const int last = std::min(rows - 1, rowAtHeight(area.bottom()));
    if (first > last)
        return;

    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    // A paint event does not carry the mouse position, so the row under the mouse is looked up
    // from the cursor.
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    const int height = lineHeight();
    const int left = columnViewportPosition(0);
    const int width = columnWidth(0);
    // Each row as the table view draws a cell.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = lines->index(row, 0, rootIndex());
        // A fresh copy for each row, so that selected, hover or disabled state does not carry over
        // to the next.
        QStyleOptionViewItem option = base;
        option.rect = QRect(left, row * height - verticalOffset(), width, height);
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == hover)
            option.state |= QStyle::State_MouseOver;
        // In a disabled view the rows keep the disabled look; the item's own flags count only in
        // an enabled one.
        if (option.state & QStyle::State_Enabled) {
            if (lines->flags(index) & Qt::ItemIsEnabled) {
                option.palette.setCurrentColorGroup(QPalette::Normal);
            } else {
                option.state &= ~QStyle::State_Enabled;
                option.palette.setCurrentColorGroup(QPalette::Disabled);
            }
        }
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        // The row's background panel goes first, as the delegate paints the item over it.
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void LineListView::applyColumnWidth()
{
    if (!model() || model()->columnCount() < 1)
        return;
    // In a view 400 wide, lines of 300 give a column of 400, while lines of 900 give 900 and
    // sideways scrolling.
    const int width = std::max(m_contentWidth, viewport()->width());
    if (horizontalHeader()->sectionSize(0) != width)
        horizontalHeader()->resizeSection(0, width);
}

void LineListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Both events can change the text height, and rows would otherwise keep the old one.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitRowHeight();
}

void LineListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The view's width is the column's lower limit, so a new size may need a new column width.
    applyColumnWidth();
}

} // namespace parlavox
