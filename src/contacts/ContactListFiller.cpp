#include "contacts/ContactListFiller.h"

#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/BuddyRecord.h"
#include "contacts/TabStopDelegate.h"

#include <QListWidget>
#include <algorithm>

namespace parlavox {

namespace {

bool lineLess(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

} // namespace

ContactListFiller::ContactListFiller(const BuddyList& buddies, const BuddyListContext& context)
    : m_buddies(buddies), m_context(context)
{}

std::array<QString, 3> ContactListFiller::lineCells(const BuddyRecord& record, QStringView listCode, ContactSort sort,
                                                    bool useMyNames, const QString& word)
{
    if (listCode == u"A") {
        switch (sort) {
        case ContactSort::Email:
            return {record.Email, record.FriendlyName, record.MyName};
        case ContactSort::Contact:
            return {record.FriendlyName, record.MyName, QString()};
        case ContactSort::Name:
            return {record.MyName, record.FriendlyName, QString()};
        }
    }
    switch (sort) {
    case ContactSort::Email:
        return {record.Email, word, useMyNames ? record.MyName : record.FriendlyName};
    case ContactSort::Contact:
        return {record.FriendlyName, word, useMyNames ? record.MyName : QString()};
    case ContactSort::Name:
        return {record.MyName, word, QString()};
    }
    return {};
}

QString ContactListFiller::lineWord(const BuddyRecord& record, QStringView listCode) const
{
    if (listCode == u"G") {
        QString gender = record.Gender;
        if (gender == u"?")
            gender = m_context.defaultVoiceFemale() ? QStringLiteral("F") : QStringLiteral("M");
        return m_context.loadText(gender == u"F" ? 117 : 116);
    }
    if (listCode == u"I")
        return m_context.loadText(record.Ignore == u"True" ? 167 : 168);
    return {};
}

QString ContactListFiller::buildLine(const BuddyRecord& record, QStringView listCode, ContactSort sort)
{
    const auto cells = lineCells(record, listCode, sort, m_context.useMyNames(), lineWord(record, listCode));
    QString line;
    for (int cell = 0; cell < 3; ++cell)
        line += m_tabstops.TabColumn(cells[cell], cell);
    line += m_tabstops.TabColumn(QLatin1Char('(') + record.Email + QLatin1Char(')'), 3);
    return line;
}

QString ContactListFiller::accessibleLine(const QString& line)
{
    return line.split(QLatin1Char('\t'), Qt::SkipEmptyParts).join(QStringLiteral(", "));
}

int ContactListFiller::sortedRow(const QStringList& lines, const QString& line)
{
    return static_cast<int>(std::upper_bound(lines.begin(), lines.end(), line, lineLess) - lines.begin());
}

QStringList ContactListFiller::lines(const QListWidget* list)
{
    QStringList result;
    result.reserve(list->count());
    for (int row = 0; row < list->count(); ++row)
        result << list->item(row)->text();
    return result;
}

void ContactListFiller::FillList(QListWidget* list, QStringView listCode, ContactSort sort, int position)
{
    auto* delegate = qobject_cast<TabStopDelegate*>(list->itemDelegate());
    if (!delegate) {
        delegate = new TabStopDelegate(list);
        list->setItemDelegate(delegate);
    }
    m_tabstops.beginFill(list->font());

    if (position != 0) {
        const BuddyRecord& record = m_buddies.record(position);
        if (record.isFree())
            return;
        const QString line = buildLine(record, listCode, sort);
        const int row = sortedRow(lines(list), line);
        auto* item = new QListWidgetItem(line);
        item->setData(Qt::AccessibleTextRole, accessibleLine(line));
        list->insertItem(row, item);
        m_tabstops.setNewLinePosition(row);
        return;
    }

    QStringList all;
    all.reserve(m_buddies.BuddyCount());
    for (const BuddyRecord& record : m_buddies.records()) {
        if (!record.isFree())
            all << buildLine(record, listCode, sort);
    }
    // A stable sort places equal lines in table order, as adding them one by one would.
    std::stable_sort(all.begin(), all.end(), lineLess);
    list->clear();
    delegate->setTabStops(m_tabstops.tabStops(), m_tabstops.averageCharWidth(), m_tabstops.horizontalExtent());
    for (const QString& line : std::as_const(all)) {
        auto* item = new QListWidgetItem(line, list);
        item->setData(Qt::AccessibleTextRole, accessibleLine(line));
    }
    list->doItemsLayout();
}

} // namespace parlavox
