#pragma once

#include "contacts/ContactListModel.h"
#include "contacts/WinTabstops.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

class QAbstractItemView;

namespace parlavox {

class LineListView;

class BuddyList;
class BuddyListContext;
class TabStopDelegate;
struct BuddyRecord;

// Which value leads a contact-list line.
enum class ContactSort
{
    Contact, // FriendlyName
    Email,
    Name, // MyName
};

// Builds the lines of the three contact lists ("G" gender, "I" ignore, "A" own
// names) from the contact table and keeps them in the list's model in sorted
// order (whole lines in the user's alphabet, without regard to case; equal
// lines in table order), with the tab stops from the widest cell of each
// column in the list font.
//
// A full fill measures only the cells whose text changed since the list's last
// fill; a state change updates the one line it concerns (`RefreshLine`) and
// leaves the list as a full fill would, so neither grows with the table more
// than the sorting does.
class ContactListFiller
{
public:
    ContactListFiller(const BuddyList& buddies, const BuddyListContext& context);

    // Gives the list its model and its tab-stop delegate.
    static void attach(LineListView* list);
    static ContactListModel* modelOf(const QAbstractItemView* list);
    static TabStopDelegate* delegateOf(const QAbstractItemView* list);

    // The texts of cells 0 to 2 of the record's line; `word` is the gender or
    // ignore word of the gender and ignore lists (unused for "A").
    static std::array<QString, 3> lineCells(const BuddyRecord& record, QStringView listCode, ContactSort sort,
                                            bool useMyNames, const QString& word);
    // Language text 117/116 (female/male voice) or 167/168 (ignored or not) for the record.
    QString lineWord(const BuddyRecord& record, QStringView listCode) const;
    // The whole line: four cells, each followed by a tab, the last "(" + Email + ")".
    // Widens the measured columns.
    QString buildLine(const BuddyRecord& record, QStringView listCode, ContactSort sort);

    // Position 0 fills `list` in full and sets its tab stops and extent; a record
    // position puts that record's line at its sorted place (after equal lines),
    // in place of the line it had, keeps the tab stops and remembers the row.
    void FillList(LineListView* list, QStringView listCode, ContactSort sort, int position);
    // The record at `position` changed (a state change): the list shows the lines,
    // order and tab stops of a full fill. While the list still matches the table
    // only that record's line is touched; otherwise the list is filled in full
    // and the answer is false.
    bool RefreshLine(LineListView* list, QStringView listCode, ContactSort sort, int position);
    // Whether `list` shows the table as it is now, built for that list and sort.
    bool showsTable(const LineListView* list, QStringView listCode, ContactSort sort) const;
    // Removes the line of the record at `position`, or else the first line ending
    // in "(" + email + ")".
    static void removeLine(LineListView* list, int position, const QString& email);

    // The lines of `list`, top to bottom.
    static QStringList lines(const QAbstractItemView* list);

    // The language whose alphabet orders the lines (the system's until set).
    // Lists filled before a change are filled in full at their next change.
    void setCollationLocale(const QLocale& locale) { m_collation.setLocale(locale); }
    QLocale collationLocale() const { return m_collation.locale(); }

    WinTabstops& tabstops() { return m_tabstops; }
    const WinTabstops& tabstops() const { return m_tabstops; }

private:
    ContactListModel::Basis basisFor(const LineListView* list, QStringView listCode, ContactSort sort) const;
    // The record's line with the widths of `previous` for cells that did not
    // change, and its sort key when the text did not (`previous` keyed alike).
    ContactListModel::Line makeLine(int position, QStringView listCode, ContactSort sort, const QFont& font,
                                    double averageCharWidth, const ContactListModel::Line* previous) const;
    static void place(LineListView* list, int oldRow, int newRow, ContactListModel::Line line);

    const BuddyList& m_buddies;
    const BuddyListContext& m_context;
    WinTabstops m_tabstops;
    LineCollation m_collation;
};

} // namespace parlavox
