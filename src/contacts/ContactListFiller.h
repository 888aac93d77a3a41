#pragma once

#include "contacts/WinTabstops.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

class QListWidget;

namespace parlavox {

class BuddyList;
class BuddyListContext;
struct BuddyRecord;

// Which value leads a contact-list line.
enum class ContactSort
{
    Contact, // FriendlyName
    Email,
    Name, // MyName
};

// Builds the lines of the three contact lists ("G" gender, "I" ignore, "A" own
// names) from the contact table and puts them into a list widget in sorted order
// (whole lines compared without regard to case), measuring every cell in the
// list font for the tab stops.
class ContactListFiller
{
public:
    ContactListFiller(const BuddyList& buddies, const BuddyListContext& context);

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
    // position adds that record's line only and remembers its row.
    void FillList(QListWidget* list, QStringView listCode, ContactSort sort, int position);

    // The line as a screen reader reads it: its non-empty cells, separated by commas
    // (the tabs that line the cells up mean nothing read aloud).
    static QString accessibleLine(const QString& line);

    // The row at which `line` goes in the sorted `lines` (after equal lines).
    static int sortedRow(const QStringList& lines, const QString& line);
    // The lines of `list`, top to bottom.
    static QStringList lines(const QListWidget* list);

    WinTabstops& tabstops() { return m_tabstops; }
    const WinTabstops& tabstops() const { return m_tabstops; }

private:
    const BuddyList& m_buddies;
    const BuddyListContext& m_context;
    WinTabstops m_tabstops;
};

} // namespace parlavox
