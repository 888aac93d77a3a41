#pragma once

#include "contacts/WinTabstops.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>

namespace parlavox {

// The order of contact-list lines: the user's alphabet, as the system sorts
// in the language of a locale, case ignored. A line keeps the sort key of its
// text, so comparing two lines costs a comparison of bytes.
class LineCollation
{
public:
    // The system's language until a locale is set.
    LineCollation();
    void setLocale(const QLocale& locale);
    QLocale locale() const { return m_collator.locale(); }
    QCollatorSortKey sortKey(const QString& text) const { return m_collator.sortKey(text); }

private:
    QCollator m_collator;
};

// The lines of one contact list in the order the list shows them, with what
// each line's cells measured. The list view draws from it and asks only for
// the rows on screen. Lines are replaced, moved and added one at a time, so a
// change to one contact costs about the same however long the list is; the
// widest cell of each column is kept up to date for the tab stops.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Line
    {
        int position = 0;                             // the record's place in the contact table
        std::array<QString, WinTabstops::Columns> cells; // the cell texts, without their tabs
        std::array<int, WinTabstops::Columns> units{};   // the cells' widths in dialog units
        QString text;                                    // the cells, each followed by a tab
        std::optional<QCollatorSortKey> key;             // the sort key of `text`
    };

    // What the lines were built from; a change to one record may update the lines
    // in place only while all of it still holds.
    struct Basis
    {
        QString listCode;
        int sort = -1;
        bool useMyNames = false;
        bool femaleDefault = false;
        QStringList words;
        QFont font;
        QString collation; // the locale of the sort keys
        quint64 revision = 0;
        bool operator==(const Basis&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return static_cast<int>(m_lines.size()); }
    const Line& lineAt(int row) const { return m_lines.at(row); }
    QStringList texts() const;

    // Replaces every line (already in order).
    void reset(QList<Line> lines);
    // The row of the line of table position `position`; -1 when it has none.
    int rowOfPosition(int position) const;
    // The first row whose text ends in "(" + email + ")" and a tab; -1 when none does.
    int rowOfEmail(const QString& email) const;
    void removeRowAt(int row);
    // Puts `line` in the list: it replaces the line at `oldRow` (-1: it is added)
    // and stands at `newRow` of the list as it is afterwards. A line that stays in
    // place or moves changes the rows in between, the count stays; only the rows
    // `oldRow` and `newRow` are reported changed, so the views must be repainted.
    void place(int oldRow, int newRow, Line line);

    // The row at which a line with sort key `key` goes, counted without `skipRow`:
    // after the lines equal to it, or, with `position` > 0, among equal lines in
    // table order, as a full fill places it.
    int sortedRow(const QCollatorSortKey& key, int skipRow, int position = 0) const;

    // The widest cell of each column over all lines, in dialog units.
    std::array<int, WinTabstops::Columns> columnWidths() const;

    const Basis& basis() const { return m_basis; }
    void setBasis(const Basis& basis) { m_basis = basis; }
    // The font and average character width the widths of the lines were measured in.
    const QFont& measuredFont() const { return m_measuredFont; }
    double measuredAverage() const { return m_measuredAverage; }
    void setMeasuredIn(const QFont& font, double averageCharWidth)
    {
        m_measuredFont = font;
        m_measuredAverage = averageCharWidth;
    }
    // The locale the lines' sort keys were made in.
    const QString& keyedIn() const { return m_keyedIn; }
    void setKeyedIn(const QString& collation) { m_keyedIn = collation; }
    // The lines no longer match the contact table.
    void invalidate() { m_basis = Basis(); }

    // Whether line `a` goes before line `b`: by their sort keys.
    static bool lineLess(const Line& a, const Line& b) { return keyLess(*a.key, *b.key); }
    static bool keyLess(const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; }

private:
    void tally(const Line& line, int delta);
    const Line& lineAtSkipping(int row, int skipRow) const;

    QList<Line> m_lines;
    QHash<int, QCollatorSortKey> m_keyOfPosition;
    std::array<std::map<int, int>, WinTabstops::Columns> m_widthCounts;
    Basis m_basis;
    QFont m_measuredFont;
    double m_measuredAverage = 0.0;
    QString m_keyedIn;
};

} // namespace parlavox

// Its members all move by copying their bytes, so a line moves in a list as one block.
Q_DECLARE_TYPEINFO(parlavox::ContactListModel::Line, Q_RELOCATABLE_TYPE);
