#pragma once

#include "contacts/WinTabstops.h"

#include <QStyledItemDelegate>

namespace parlavox {

// Draws a contact-list line as its tab-separated cells at the list's tab stops,
// which are in dialog units (a quarter of the list font's average character
// width); every line is as wide as the horizontal extent, so that is how far the
// list scrolls sideways.
class TabStopDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TabStopDelegate(QObject* parent = nullptr);

    // Sets the stops and the extent of the next full fill.
    void setTabStops(const WinTabstops::TabStops& stops, double averageCharWidth, int horizontalExtent);

    const WinTabstops::TabStops& tabStops() const { return m_stops; }
    double averageCharWidth() const { return m_averageCharWidth; }
    int horizontalExtent() const { return m_extent; }
    // The left edge of each cell of `line`, in pixels from the text start, for `font`.
    QList<double> cellPositions(const QString& line, const QFont& font) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    WinTabstops::TabStops m_stops{};
    double m_averageCharWidth = 0.0;
    int m_extent = 0;
};

} // namespace parlavox
