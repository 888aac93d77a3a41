/*
 * Paints a line in two steps: the style draws the item without its text, then each cell is drawn
 * at the position cellPositions works out. Painting and sizing both rest on the values of the last
 * setTabStops call, which has to come first: until then the cells would follow each other without
 * a gap and the width would be 0. The call itself does not trigger a repaint.
 */
#include "contacts/TabStopDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace parlavox {

TabStopDelegate::TabStopDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TabStopDelegate::setTabStops(const WinTabstops::TabStops& stops, double averageCharWidth, int horizontalExtent)
{
    m_stops = stops;
    m_averageCharWidth = averageCharWidth;
    m_extent = horizontalExtent;
}

// With an average width of 8 a unit is 2 pixels, so stops 40 and 80 lie at 80 and 160 pixels.
// After a first cell 30 pixels wide the second starts at 80, after one 90 pixels wide at 160.
QList<double> TabStopDelegate::cellPositions(const QString& line, const QFont& font) const
{
    const QFontMetricsF metrics(font);
    const double unit = m_averageCharWidth / 4.0;
    QList<double> positions;
    double x = 0.0;
    const QStringList cells = line.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // "a\tb\t" splits into three parts but gives two positions; an empty line gives none.
        if (i == cells.size() - 1 && cells.at(i).isEmpty())
            break; // the tab that ends the last cell
        positions << x;
        const double end = x + metrics.horizontalAdvance(cells.at(i));
        // A tab moves to the first stop behind the text, as in a tab-stop list box;
        // past the last stop it moves by one gap.
        double next = end + 2.0 * m_averageCharWidth;
        for (const qint16 stop : m_stops) {
            // Strictly greater, so a text ending exactly on a stop moves on to the next one.
            if (stop * unit > end) {
                next = stop * unit;
                break;
            }
        }
        x = next;
    }
    return positions;
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString line = opt.text;
    // Emptied so that the style draws background and selection but not the raw line with its tabs.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(
        opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const QStringList cells = line.split(QLatin1Char('\t'));
    const QList<double> positions = cellPositions(line, opt.font);
    // Runs over the positions, as there can be one cell more than positions.
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const QRectF cellRect(textRect.left() + margin + positions.at(i), textRect.top(),
                              QFontMetricsF(opt.font).horizontalAdvance(cells.at(i)) + 1.0, textRect.height());
        painter->drawText(cellRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cells.at(i));
    }
    painter->restore();
}

// Only the height comes from the base class.
QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(m_extent);
    return size;
}

} // namespace parlavox
