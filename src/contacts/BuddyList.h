#pragma once

#include "contacts/BuddyRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <set>

namespace parlavox {

class BuddyListContext;
class BuddyListView;
class DebugLog;
class MessageBoxes;

// The contact table: positions 1..BuddyCount, keyed by the sign-in address.
// It grows by one position at a time and never shrinks; deleting a contact
// leaves a free slot that a new contact can take. Every lookup takes the first
// record with the address, so duplicates from an edited file use the first.
// Look-ups go through an index from the address to its first position, kept in
// step with every change of an address, so a message costs no walk of the table.
class BuddyList
{
public:
    static constexpr int kMaxCount = 32767;

    BuddyList(const BuddyListContext& context, MessageBoxes& messageBoxes, BuddyListView* view = nullptr);

    // The window that shows the table; nullptr while there is none.
    void setView(BuddyListView* view) { m_view = view; }

    int BuddyCount() const { return static_cast<int>(m_records.size()); }
    // The record at `position`, 1..BuddyCount.
    const BuddyRecord& record(int position) const;
    const QList<BuddyRecord>& records() const { return m_records; }
    // Replaces the whole table, as reading the contact list file does.
    // Throws ProgramError (overflow) beyond kMaxCount records.
    void setRecords(QList<BuddyRecord> records);
    // Position of the first record with this address, 0 when there is none or
    // the address is empty.
    int find(const QString& email) const;

    // One attribute by code "E", "N", "A", "G", "I" or "S"; "Unknown" for "I",
    // "G" and "S" of an address that is not in the table, else the empty text.
    QString ListGet(const QString& email, QStringView code) const;
    // Changes one attribute ("N", "A", "G", "I", "S") or deletes the record ("X"),
    // then brings the visible list up to date.
    void ListMod(QStringView code, const QString& email, const QString& value);
    enum class Added
    {
        Recorded,
        TableFull,    // a new contact, and no position is left
        AddressUnfit, // the address holds a line break, which the contact file cannot keep
    };
    // Records a state change, adding the contact (into the first free slot, else
    // a new position) when it is not in the table; then refills the visible list.
    // A contact that cannot be added is left out and said so by the result.
    Added ListAdd(const QString& email, const QString& friendlyName, int stateCode);
    // "I" and "G" toggle the ignore flag or the gender, "A" fills the editor.
    // An unknown address is reported in a message box.
    void SetModRecord(const QString& email, QStringView code);
    // The address in a list line: the text inside its last pair of parentheses.
    static QString GetEmailFromString(const QString& text);

    // The display text of a State field (empty counts as offline, 11).
    QString stateDisplayText(const QString& state) const;
    // The state code a State field stands for: empty counts as 11, a text that
    // does not start with a number as 0, else the leading number rounded; -1 when
    // that number lies beyond the 32-bit range.
    static int stateCode(const QString& state);

    // Sets the State of every position, free slots included (signing out sets "9").
    void setAllStates(const QString& code);
    // Sets the Ignore flag of every position, free slots included ("Select all"/"Clear all").
    void setAllIgnore(const QString& value);
    // Sets the State of one position.
    void setState(int position, const QString& state);

private:
    BuddyRecord* findRecord(const QString& email, int* position = nullptr);
    const BuddyRecord* findRecord(const QString& email) const;
    void rebuildIndex();
    // The record at `index` (0-based) becomes a free slot.
    void freeRecord(qsizetype index);

    const BuddyListContext& m_context;
    MessageBoxes& m_messageBoxes;
    BuddyListView* m_view;
    QList<BuddyRecord> m_records;
    QHash<QString, int> m_firstIndex; // address -> 0-based index of its first record
    QSet<QString> m_duplicated;       // addresses held by more than one record
    std::set<int> m_freeSlots;        // 0-based indexes of free slots, first one first
};

} // namespace parlavox
