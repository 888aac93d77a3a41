#pragma once

#include "contacts/BuddyRecord.h"

#include <QHash>
#include <QList>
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

    // Counts the changes that can alter a contact-list line (state changes of
    // the whole table or of one position by setAllStates and setState do not),
    // so a list can tell whether it still shows the table.
    quint64 revision() const { return m_revision; }

private:
    BuddyRecord* findRecord(const QString& email, int* position = nullptr);
    const BuddyRecord* findRecord(const QString& email) const;

    const BuddyListContext& m_context;
    MessageBoxes& m_messageBoxes;
    BuddyListView* m_view;
    void indexAll();
    // Indexes the first record with `email` from `from` on, if there is one.
    void indexFirst(const QString& email, int from = 1);

    QList<BuddyRecord> m_records;
    // The position of the first record with each address, so that a lookup does
    // not grow with the table.
    QHash<QString, int> m_positions;
    // The free slots, lowest first.
    std::set<int> m_freeSlots;
    quint64 m_revision = 1;
};

} // namespace parlavox
