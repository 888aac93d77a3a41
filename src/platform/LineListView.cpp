/*
 * Keeps a table view's single column and its row height fitted by hand, since both headers have
 * fixed sections. Font and style changes lead to a new row height; a new model, content width or
 * view size leads to a new column width.
 */
#include "platform/LineListView.h"

#include <QEvent>
#include <QHeaderView>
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
    // Keeps the style's own minimum section size from forcing rows taller than their text.
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    fitRowHeight();
}

void LineListView::setModel(QAbstractItemModel* model)
{
    // The base class goes first, so that the header has the new model's section to resize.
    QTableView::setModel(model);
    applyColumnWidth();
}

void LineListView::setContentWidth(int pixels)
{
    m_contentWidth = std::max(0, pixels);
    applyColumnWidth();
}

void LineListView::fitRowHeight()
{
    // The height the item delegate gives a line of text in this font and style.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Without this flag the style would leave the sample text out of the measured size.
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xg");
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    verticalHeader()->setDefaultSectionSize(std::max(size.height(), fontMetrics().height()));
}

void LineListView::applyColumnWidth()
{
    // Resizes can arrive before a model is set, when there is no section 0.
    if (!model() || model()->columnCount() < 1)
        return;
    // Lines of 300 pixels in a 500 pixel viewport give a 500 column; lines of 800 give 800 and
    // scroll sideways.
    const int width = std::max(m_contentWidth, viewport()->width());
    if (horizontalHeader()->sectionSize(0) != width)
        horizontalHeader()->resizeSection(0, width);
}

void LineListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitRowHeight();
}

void LineListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    applyColumnWidth();
}

} // namespace parlavox
