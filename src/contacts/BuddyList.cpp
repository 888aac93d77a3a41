/*
 * Keeps the contacts in one list and finds them through two structures beside it: a hash from
 * address to first position, and an ordered set of free positions. Both hold 1-based positions,
 * while the list itself is 0-based. Reading the file replaces everything through setRecords, which
 * rebuilds both; ListAdd and ListMod adjust them in place, raise the revision and then tell the
 * view, if there is one. Lookups by address go through find. Display texts and the default gender
 * come from the context.
 */
#include "contacts/BuddyList.h"

#include "contacts/BuddyListContext.h"
#include "contacts/BuddyListView.h"
#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/Version.h"
#include "platform/MessageBoxes.h"

#include <algorithm>

namespace parlavox {

namespace {

// Flags are stored as text and compared exactly with "True", so any other content counts as not
// set.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

// Thrown when a whole table is too long; ListAdd reports a full table by its result instead.
ProgramError tableFull()
{
    return ProgramError(RuntimeError::Overflow,
                        QStringLiteral("The contact table is full (%1 contacts)").arg(BuddyList::kMaxCount),
                        QStringLiteral("BuddyList"));
}

} // namespace

BuddyList::BuddyList(const BuddyListContext& context, MessageBoxes& messageBoxes, BuddyListView* view)
    : m_context(context), m_messageBoxes(messageBoxes), m_view(view)
{}

const BuddyRecord& BuddyList::record(int position) const
{
    if (position < 1 || position > BuddyCount())
        throw ProgramError(RuntimeError::SubscriptOutOfRange, QStringLiteral("No contact at position %1").arg(position),
                           QStringLiteral("BuddyList"));
    return m_records.at(position - 1);
}

void BuddyList::setRecords(QList<BuddyRecord> records)
{
    // Checked before anything is assigned, so the old table and its index survive the exception.
    if (records.size() > kMaxCount)
        throw tableFull();
    m_records = std::move(records);
    indexAll();
    ++m_revision;
}

void BuddyList::indexAll()
{
    m_positions.clear();
    m_positions.reserve(m_records.size());
    m_freeSlots.clear();
    // From the end, so that of duplicate addresses the first one stays indexed.
    for (int i = BuddyCount() - 1; i >= 0; --i) {
        const BuddyRecord& record = m_records.at(i);
        // Walking down makes each free position smaller than those already in the set, so the hint
        // at the front is exact and the insertion needs no search.
        if (record.isFree())
            m_freeSlots.emplace_hint(m_freeSlots.begin(), i + 1);
        else
            m_positions.insert(record.Email, i + 1);
    }
}

// Indexes the first record with this address at position `from` (1-based) or later. Without a
// match the address stays out of the index, so the caller must have removed the old entry.
void BuddyList::indexFirst(const QString& email, int from)
{
    for (int i = from - 1; i < BuddyCount(); ++i) {
        if (m_records.at(i).Email == email) {
            m_positions.insert(email, i + 1);
            return;
        }
    }
}

int BuddyList::find(const QString& email) const
{
    // Free slots have an empty address too, but they are no contact.
    if (email.isEmpty())
        return 0;
    // Positions start at 1, so 0 is free to mean that there is no such contact.
    return m_positions.value(email, 0);
}

// The pointer leads into m_records, so it must not be used after the list has grown or been
// replaced. `position` is also set when nothing is found, to 0.
BuddyRecord* BuddyList::findRecord(const QString& email, int* position)
{
    const int found = find(email);
    if (position)
        *position = found;
    return found ? &m_records[found - 1] : nullptr;
}

const BuddyRecord* BuddyList::findRecord(const QString& email) const
{
    const int found = find(email);
    return found ? &m_records.at(found - 1) : nullptr;
}

QString BuddyList::ListGet(const QString& email, QStringView code) const
{
    const BuddyRecord* record = findRecord(email);
    if (!record) {
        if (code == u"I" || code == u"G" || code == u"S")
            return QStringLiteral("Unknown");
        return {};
    }
    if (code == u"E")
        return record->Email;
    if (code == u"N")
        return record->FriendlyName;
    if (code == u"A") {
        // The own name needs all three: the option in the window, the contact's flag and a name
        // that is not empty. Otherwise the friendly name is used.
        if (m_context.useMyNames() && record->UseMyName == kTrue && !record->MyName.isEmpty())
            return record->MyName;
        return record->FriendlyName;
    }
    if (code == u"G") {
        // The answer is "F" or "M" only: "?" takes the gender of the default voice, and any other
        // content, even an empty field, counts as "M".
        QString gender = record->Gender;
        if (gender == u"?")
            gender = m_context.defaultVoiceFemale() ? QStringLiteral("F") : QStringLiteral("M");
        return gender == u"F" ? QStringLiteral("F") : QStringLiteral("M");
    }
    if (code == u"I")
        return record->Ignore == kTrue ? kTrue : kFalse;
    if (code == u"S")
        return stateDisplayText(record->State);
    return {};
}

int BuddyList::stateCode(const QString& state)
{
    if (state.isEmpty())
        return 11;
    const auto code = roundToInt32(leadingNumber(state));
    return code ? *code : -1;
}

QString BuddyList::stateDisplayText(const QString& state) const
{
    const int code = stateCode(state);
    // Codes without a case, such as 14 or the -1 for a number out of range, end in the "Error: "
    // text.
    switch (code) {
    case 0:
        return m_context.loadText(52);
    case 1:
        return m_context.stateBoxText(12); // idle speaks the away phrase as typed
    case 2:
        return m_context.loadText(54);
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
        return m_context.loadText(9);
    case 7:
        return m_context.loadText(55);
    case 8:
        return m_context.loadText(58);
    case 10:
    case 11:
    case 12:
    case 13:
        return m_context.stateBoxText(code).trimmed();
    default:
        return QStringLiteral("Error: ") + m_context.loadText(9);
    }
}

void BuddyList::ListMod(QStringView code, const QString& email, const QString& value)
{
    int position = 0;
    BuddyRecord* record = findRecord(email, &position);
    if (!record) {
        // An address missing from the table may still stand in the visible list, so the whole list
        // is refilled.
        if (m_view)
            m_view->fillAll();
        return;
    }
    if (code == u"N") {
        record->FriendlyName = value;
    } else if (code == u"A") {
        record->MyName = value;
        // The flag follows the name: setting a name switches it on, clearing the name switches it
        // off.
        record->UseMyName = value.isEmpty() ? kFalse : kTrue;
    } else if (code == u"G") {
        record->Gender = value;
    } else if (code == u"I") {
        record->Ignore = value;
    } else if (code == u"S") {
        record->State = value;
    } else if (code == u"X") {
        *record = BuddyRecord();
        // The emptied record keeps its place, so the positions of the other contacts do not move.
        m_freeSlots.insert(position);
        // A later record with the same address (from an edited file) is the first now.
        m_positions.remove(email);
        // The search can start behind the deleted record, because the index pointed to the first
        // one. With an address at positions 2 and 5, deleting 2 leaves it indexed at 5.
        indexFirst(email, position + 1);
    }
    ++m_revision;
    if (m_view)
        m_view->lineChanged(email, position);
}

BuddyList::Added BuddyList::ListAdd(const QString& email, const QString& friendlyName, int stateCode)
{
    int position = 0;
    if (BuddyRecord* record = findRecord(email, &position)) {
        if (record->FriendlyName != friendlyName)
            record->FriendlyName = friendlyName;
        record->State = QString::number(stateCode);
    } else {
        // Refused before the table is touched; a contact already in the table does not get here.
        if (email.contains(QLatin1Char('\r')) || email.contains(QLatin1Char('\n')))
            return Added::AddressUnfit;
        BuddyRecord added;
        added.Email = email;
        added.FriendlyName = friendlyName;
        added.Gender = QStringLiteral("?");
        added.State = QString::number(stateCode);
        if (!m_freeSlots.empty()) {
            // The set is ordered, so the lowest free position is taken first: with 3 and 7 free,
            // the contact goes to 3.
            position = *m_freeSlots.begin();
            m_records[position - 1] = added;
            // A record without an address still counts as a free slot.
            if (!email.isEmpty())
                m_freeSlots.erase(m_freeSlots.begin());
        } else {
            // Reached only when no slot is free. At 32767 records the call returns with the table
            // and the revision unchanged.
            if (BuddyCount() >= kMaxCount)
                return Added::TableFull;
            m_records.append(added);
            position = BuddyCount();
            if (email.isEmpty())
                m_freeSlots.insert(position);
        }
        // find has just shown that no record holds this address, so the new position is the first
        // one. Empty addresses stay out of the index, as find expects.
        if (!email.isEmpty())
            m_positions.insert(email, position);
    }
    ++m_revision;
    if (m_view)
        m_view->recordChanged(position);
    return Added::Recorded;
}

void BuddyList::SetModRecord(const QString& email, QStringView code)
{
    const BuddyRecord* record = findRecord(email);
    if (!record) {
        m_messageBoxes.show(QStringLiteral("Problem finding ") + email, MsgBox::Critical | MsgBox::OkOnly,
                            QString::fromLatin1(kProgramTitle));
        return;
    }
    if (code == u"I") {
        const QString value = record->Ignore == kTrue ? kFalse : kTrue;
        ListMod(u"I", email, value);
        if (m_view)
            m_view->selectNewLine(QStringLiteral("I"));
    } else if (code == u"G") {
        // "?" and "M" become "F", anything else becomes "M". Repeated toggling runs "?", "F", "M",
        // "F" and does not come back to "?".
        const QString value =
            record->Gender == u"?" || record->Gender == u"M" ? QStringLiteral("F") : QStringLiteral("M");
        ListMod(u"G", email, value);
        if (m_view)
            m_view->selectNewLine(QStringLiteral("G"));
    } else if (code == u"A") {
        if (m_view)
            m_view->fillEditor(*record, stateDisplayText(record->State));
    }
}

QString BuddyList::GetEmailFromString(const QString& text)
{
    QString collected;
    bool collecting = false;
    // Reads from the end: text behind the last ")" is skipped, then characters are collected until
    // a "(" ends the scan. "Ann (home) (abc) x" gives "abc". A "(" met before any ")" gives the
    // empty text, and without a "(" everything before the last ")" is returned.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'(')
            break;
        if (!collecting) {
            collecting = c == u')';
            continue;
        }
        collected.prepend(c);
    }
    return collected;
}

void BuddyList::setAllStates(const QString& code)
{
    // Only State changes, so free slots stay free and the address index stays valid.
    for (BuddyRecord& record : m_records)
        record.State = code;
}

void BuddyList::setAllIgnore(const QString& value)
{
    for (BuddyRecord& record : m_records)
        record.Ignore = value;
    ++m_revision;
}

void BuddyList::setState(int position, const QString& state)
{
    // Called only for its exception, which comes before the list is written to.
    record(position); // range check
    m_records[position - 1].State = state;
}

} // namespace parlavox
