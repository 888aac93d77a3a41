#include "contacts/BuddyList.h"

#include "contacts/BuddyListContext.h"
#include "contacts/BuddyListView.h"
#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/Version.h"
#include "platform/MessageBoxes.h"


namespace parlavox {

namespace {

const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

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
    if (records.size() > kMaxCount)
        throw tableFull();
    m_records = std::move(records);
    rebuildIndex();
}

void BuddyList::rebuildIndex()
{
    m_firstIndex.clear();
    m_duplicated.clear();
    m_freeSlots.clear();
    m_firstIndex.reserve(m_records.size());
    for (int i = 0; i < BuddyCount(); ++i) {
        const QString& email = m_records.at(i).Email;
        if (email.isEmpty())
            m_freeSlots.insert(i);
        else if (m_firstIndex.contains(email))
            m_duplicated.insert(email);
        else
            m_firstIndex.insert(email, i);
    }
}

void BuddyList::freeRecord(qsizetype index)
{
    const QString email = m_records.at(index).Email;
    m_records[index] = BuddyRecord();
    m_freeSlots.insert(static_cast<int>(index));
    m_firstIndex.remove(email);
    if (!m_duplicated.contains(email))
        return;
    // The next record with the address is now the first; only a file edited by
    // hand holds such duplicates.
    for (qsizetype i = index + 1; i < m_records.size(); ++i) {
        if (m_records.at(i).Email == email) {
            m_firstIndex.insert(email, static_cast<int>(i));
            for (qsizetype j = i + 1; j < m_records.size(); ++j) {
                if (m_records.at(j).Email == email)
                    return;
            }
            break;
        }
    }
    m_duplicated.remove(email);
}

int BuddyList::find(const QString& email) const
{
    // Free slots have an empty address too, but they are no contact.
    if (email.isEmpty())
        return 0;
    const auto found = m_firstIndex.constFind(email);
    return found == m_firstIndex.cend() ? 0 : *found + 1;
}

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
        if (m_context.useMyNames() && record->UseMyName == kTrue && !record->MyName.isEmpty())
            return record->MyName;
        return record->FriendlyName;
    }
    if (code == u"G") {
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
        if (m_view)
            m_view->fillAll();
        return;
    }
    if (code == u"N") {
        record->FriendlyName = value;
    } else if (code == u"A") {
        record->MyName = value;
        record->UseMyName = value.isEmpty() ? kFalse : kTrue;
    } else if (code == u"G") {
        record->Gender = value;
    } else if (code == u"I") {
        record->Ignore = value;
    } else if (code == u"S") {
        record->State = value;
    } else if (code == u"X") {
        freeRecord(position - 1);
    }
    if (m_view)
        m_view->lineChanged(email, position);
}

BuddyList::Added BuddyList::ListAdd(const QString& email, const QString& friendlyName, int stateCode)
{
    if (BuddyRecord* record = findRecord(email)) {
        if (record->FriendlyName != friendlyName)
            record->FriendlyName = friendlyName;
        record->State = QString::number(stateCode);
    } else {
        if (email.contains(QLatin1Char('\r')) || email.contains(QLatin1Char('\n')))
            return Added::AddressUnfit;
        BuddyRecord added;
        added.Email = email;
        added.FriendlyName = friendlyName;
        added.Gender = QStringLiteral("?");
        added.State = QString::number(stateCode);
        int index = 0;
        if (!m_freeSlots.empty()) {
            index = *m_freeSlots.begin();
            m_freeSlots.erase(m_freeSlots.begin());
            m_records[index] = added;
        } else {
            if (BuddyCount() >= kMaxCount)
                return Added::TableFull;
            index = BuddyCount();
            m_records.append(added);
        }
        // A record without an address still counts as a free slot.
        if (email.isEmpty())
            m_freeSlots.insert(index);
        else
            m_firstIndex.insert(email, index);
    }
    if (m_view)
        m_view->fillAll();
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
    for (BuddyRecord& record : m_records)
        record.State = code;
}

void BuddyList::setAllIgnore(const QString& value)
{
    for (BuddyRecord& record : m_records)
        record.Ignore = value;
}

void BuddyList::setState(int position, const QString& state)
{
    record(position); // range check
    m_records[position - 1].State = state;
}

} // namespace parlavox
