#include "contacts/ContactListModel.h"

#include <algorithm>

namespace parlavox {

LineCollation::LineCollation()
{
    setLocale(QLocale());
}

void LineCollation::setLocale(const QLocale& locale)
{
    // The C locale has no alphabet (its sort keys are the code points, case and
    // all): the common order of Unicode, which English uses, stands in.
    m_collator.setLocale(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Line& line = m_lines.at(index.row());
    if (role == Qt::DisplayRole)
        return line.text;
    if (role == Qt::AccessibleTextRole) {
        // A screen reader reads the cells, not the tabs that line them up.
        QStringList cells;
        for (const QString& cell : line.cells) {
            if (!cell.isEmpty())
                cells << cell;
        }
        return cells.join(QStringLiteral(", "));
    }
    return {};
}

QStringList ContactListModel::texts() const
{
    QStringList result;
    result.reserve(m_lines.size());
    for (const Line& line : m_lines)
        result << line.text;
    return result;
}

void ContactListModel::tally(const Line& line, int delta)
{
    for (int cell = 0; cell < WinTabstops::Columns; ++cell) {
        auto& counts = m_widthCounts[cell];
        const auto it = counts.try_emplace(line.units[cell], 0).first;
        it->second += delta;
        if (it->second <= 0)
            counts.erase(it);
    }
    if (delta > 0)
        m_keyOfPosition.insert(line.position, *line.key);
    else
        m_keyOfPosition.remove(line.position);
}

void ContactListModel::reset(QList<Line> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    m_keyOfPosition.clear();
    m_keyOfPosition.reserve(m_lines.size());
    for (auto& counts : m_widthCounts)
        counts.clear();
    for (const Line& line : m_lines)
        tally(line, +1);
    endResetModel();
}

int ContactListModel::rowOfPosition(int position) const
{
    const auto known = m_keyOfPosition.constFind(position);
    if (known == m_keyOfPosition.cend())
        return -1;
    // Equal lines stand together; the record's is among them.
    auto it = std::lower_bound(m_lines.cbegin(), m_lines.cend(), *known,
                               [](const Line& line, const QCollatorSortKey& key) { return keyLess(*line.key, key); });
    for (; it != m_lines.cend() && !keyLess(*known, *it->key); ++it) {
        if (it->position == position)
            return static_cast<int>(it - m_lines.cbegin());
    }
    // Not where the order says (the lines were placed by another rule): look at all.
    for (int row = 0; row < count(); ++row) {
        if (m_lines.at(row).position == position)
            return row;
    }
    return -1;
}

int ContactListModel::rowOfEmail(const QString& email) const
{
    const QString ending = QLatin1Char('(') + email + QStringLiteral(")\t");
    for (int row = 0; row < count(); ++row) {
        if (m_lines.at(row).text.endsWith(ending))
            return row;
    }
    return -1;
}

void ContactListModel::removeRowAt(int row)
{
    beginRemoveRows({}, row, row);
    tally(m_lines.at(row), -1);
    m_lines.removeAt(row);
    endRemoveRows();
}

const ContactListModel::Line& ContactListModel::lineAtSkipping(int row, int skipRow) const
{
    return m_lines.at(skipRow >= 0 && row >= skipRow ? row + 1 : row);
}

int ContactListModel::sortedRow(const QCollatorSortKey& key, int skipRow, int position) const
{
    const int size = count() - (skipRow >= 0 ? 1 : 0);
    // Binary search over the rows as they are without skipRow.
    int low = 0;
    int high = size;
    while (low < high) {
        const int middle = (low + high) / 2;
        const QCollatorSortKey& there = *lineAtSkipping(middle, skipRow).key;
        const bool before = position > 0 ? keyLess(there, key) : !keyLess(key, there);
        if (before)
            low = middle + 1;
        else
            high = middle;
    }
    if (position > 0) {
        while (low < size && !keyLess(key, *lineAtSkipping(low, skipRow).key) &&
               lineAtSkipping(low, skipRow).position < position)
            ++low;
    }
    return low;
}

void ContactListModel::place(int oldRow, int newRow, Line line)
{
    if (oldRow < 0) {
        beginInsertRows({}, newRow, newRow);
        tally(line, +1);
        m_lines.insert(newRow, std::move(line));
        endInsertRows();
        return;
    }
    // Moving the line by hand instead of removing and inserting rows keeps the
    // count, so the view redraws the rows in between instead of laying out all.
    tally(m_lines.at(oldRow), -1);
    tally(line, +1);
    if (oldRow == newRow) {
        m_lines[oldRow] = std::move(line);
    } else {
        m_lines.removeAt(oldRow);
        m_lines.insert(newRow, std::move(line));
    }
    // Only the two ends are reported: a view asked to check every row of a long
    // range measures each one. The caller repaints the rows in between.
    emit dataChanged(index(oldRow), index(oldRow), {Qt::DisplayRole});
    if (newRow != oldRow)
        emit dataChanged(index(newRow), index(newRow), {Qt::DisplayRole});
}

std::array<int, WinTabstops::Columns> ContactListModel::columnWidths() const
{
    std::array<int, WinTabstops::Columns> widths{};
    for (int cell = 0; cell < WinTabstops::Columns; ++cell)
        widths[cell] = m_widthCounts[cell].empty() ? 0 : m_widthCounts[cell].rbegin()->first;
    return widths;
}

} // namespace parlavox
