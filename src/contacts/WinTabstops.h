#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <array>
#include <optional>

namespace parlavox {

// The column measuring of the contact lists: column widths in dialog units (four
// to one average character of the list font) grown cell by cell during a fill,
// the tab stops as their running sums and the horizontal extent in pixels. The
// arithmetic is kept in static functions so it can be checked on its own.
class WinTabstops
{
public:
    static constexpr int Columns = 4;
    using TabStops = std::array<qint16, Columns>;

    // The text whose width, divided by 52, is the average character width.
    static QString measureText();

    static double averageCharWidth(double measureTextWidth) { return measureTextWidth / 52.0; }
    // Twice the average character width in whole pixels.
    static int gap(double averageCharWidth);
    // Dialog units of a cell text `textWidth` pixels wide: the width plus the gap,
    // in whole pixels, divided by the whole-pixel average width, times four.
    static int columnUnits(double textWidth, double averageCharWidth);
    // Running sums of the column widths; held in 16 bits, so they stop at 32767.
    static TabStops tabStopsFor(const std::array<int, Columns>& columnWidths);
    // Pixels the list can be scrolled to: the average width times a quarter of the last stop.
    static int horizontalExtentFor(double averageCharWidth, qint16 lastTabStop);

    // Starts a fill: measures the average width in `listFont` and empties the columns.
    void beginFill(const QFont& listFont);
    // The same with a known average width and text measure (for tests and benchmarks).
    void beginFill(double averageCharWidth);

    // The text followed by a tab; widens column `cell` to fit the text.
    QString TabColumn(const QString& text, int cell);
    // The same for a text already measured.
    QString TabColumn(const QString& text, double textWidth, int cell);
    // Widens column `cell` to `units` dialog units (a width measured before).
    void widen(int cell, int units);

    double averageCharWidth() const { return m_averageCharWidth; }
    int gap() const { return m_gap; }
    const std::array<int, Columns>& columnWidths() const { return m_columnWidths; }
    TabStops tabStops() const { return tabStopsFor(m_columnWidths); }
    int horizontalExtent() const { return horizontalExtentFor(m_averageCharWidth, tabStops().back()); }

    // The row of the line most recently added by a one-line fill; -1 before the first.
    int newLinePosition() const { return m_newLinePosition; }
    void setNewLinePosition(int row) { m_newLinePosition = row; }

private:
    std::optional<QFontMetricsF> m_metrics;
    double m_averageCharWidth = 0.0;
    int m_gap = 0;
    std::array<int, Columns> m_columnWidths{};
    int m_newLinePosition = -1;
};

} // namespace parlavox
