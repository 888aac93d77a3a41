/*
 * Measures cells during a fill and turns the widest of each column into tab stops. beginFill has
 * to come first, as it sets the average width and empties the columns; TabColumn and widen then
 * only let columns grow, and the stops are summed up when asked for.
 */
#include "contacts/WinTabstops.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <limits>

namespace parlavox {

QString WinTabstops::measureText()
{
    return QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

int WinTabstops::gap(double averageCharWidth)
{
    return qRound(2.0 * averageCharWidth);
}

int WinTabstops::columnUnits(double textWidth, double averageCharWidth)
{
    const int pixels = qRound(textWidth + gap(averageCharWidth));
    // A font too small to have a whole-pixel average width would divide by zero.
    const int average = std::max(1, qRound(averageCharWidth));
    // Divides before multiplying, so widths go in whole characters: 52 pixels at an average of 7
    // give 66 with the gap, 66 / 7 = 9, and 36 units.
    return pixels / average * 4;
}

WinTabstops::TabStops WinTabstops::tabStopsFor(const std::array<int, Columns>& columnWidths)
{
    TabStops stops{};
    int sum = 0;
    for (int i = 0; i < Columns; ++i) {
        // A sum past the 16-bit range stays at its end instead of failing the fill.
        sum = std::clamp(sum + columnWidths[i], 0, int(std::numeric_limits<qint16>::max()));
        // Widths 36, 20, 0 and 8 give stops 36, 56, 56 and 64.
        stops[i] = static_cast<qint16>(sum);
    }
    return stops;
}

int WinTabstops::horizontalExtentFor(double averageCharWidth, qint16 lastTabStop)
{
    // Whole division again: a last stop of 150 counts as 37 characters.
    return qRound(averageCharWidth * (lastTabStop / 4));
}

void WinTabstops::beginFill(const QFont& listFont)
{
    m_metrics.emplace(listFont);
    m_averageCharWidth = averageCharWidth(m_metrics->horizontalAdvance(measureText()));
    m_gap = gap(m_averageCharWidth);
    m_columnWidths = {};
}

void WinTabstops::beginFill(double averageCharWidth)
{
    m_metrics.reset();
    m_averageCharWidth = averageCharWidth;
    m_gap = gap(m_averageCharWidth);
    m_columnWidths = {};
}

QString WinTabstops::TabColumn(const QString& text, int cell)
{
    // After beginFill with a plain number there is no font, so the text counts as 0 wide.
    const double width = m_metrics ? m_metrics->horizontalAdvance(text) : 0.0;
    return TabColumn(text, width, cell);
}

QString WinTabstops::TabColumn(const QString& text, double textWidth, int cell)
{
    widen(cell, columnUnits(textWidth, m_averageCharWidth));
    return text + QLatin1Char('\t');
}

void WinTabstops::widen(int cell, int units)
{
    if (cell >= 0 && cell < Columns && units > m_columnWidths[cell])
        m_columnWidths[cell] = units;
}

} // namespace parlavox
