/*
 * Turns records of the contact table into tab-separated lines, orders them by collation key and
 * hands them to the ContactListModel behind a list view, with tab stops taken from the widest
 * cells. A full fill rebuilds every line, while a one-line fill or a refresh swaps a single line
 * into its sorted row. Both build lines through makeLine, which takes over widths and sort keys
 * from an earlier line where the text is unchanged. The model's basis, with the table revision in
 * it, decides whether a line-by-line update is possible or a full fill has to follow. The measured
 * columns in m_tabstops are shared by all lists this object fills, so they describe the latest
 * fill.
 */
#include "contacts/ContactListFiller.h"

#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/BuddyRecord.h"
#include "contacts/TabStopDelegate.h"
#include "platform/LineListView.h"

#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <algorithm>
#include <optional>

namespace parlavox {

ContactListFiller::ContactListFiller(const BuddyList& buddies, const BuddyListContext& context)
    : m_buddies(buddies), m_context(context)
{}

// Can be called again at any time: a model or delegate of the right type stays, and with it the
// lines already shown. Both are children of the list and are deleted with it.
void ContactListFiller::attach(LineListView* list)
{
    if (!modelOf(list))
        list->setModel(new ContactListModel(list));
    if (!delegateOf(list))
        list->setItemDelegate(new TabStopDelegate(list));
}

ContactListModel* ContactListFiller::modelOf(const QAbstractItemView* list)
{
    // Null when the list has no model or one of another type. Code that dereferences the result
    // without a check relies on attach having run first.
    return qobject_cast<ContactListModel*>(list->model());
}

TabStopDelegate* ContactListFiller::delegateOf(const QAbstractItemView* list)
{
    return qobject_cast<TabStopDelegate*>(list->itemDelegate());
}

std::array<QString, 3> ContactListFiller::lineCells(const BuddyRecord& record, QStringView listCode, ContactSort sort,
                                                    bool useMyNames, const QString& word)
{
    // Lines are sorted by their whole text, so the value put in cell 0 is what makes one sort
    // differ from another. The own-names list has no word column and ignores both `word` and
    // `useMyNames`.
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
    // The gender and ignore lists keep the word in the middle cell. With useMyNames off, the email
    // sort still shows the FriendlyName in cell 2, while the contact sort leaves that cell empty.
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
    // Exactly "?" takes the default voice. Any other value than "F", an empty one included, gets
    // text 116.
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

ContactListModel::Basis ContactListFiller::basisFor(const LineListView* list, QStringView listCode,
                                                    ContactSort sort) const
{
    // Collects what the text, order and widths of the lines depend on, so that one comparison of
    // two bases tells whether a list is still current.
    ContactListModel::Basis basis;
    basis.listCode = listCode.toString();
    basis.sort = static_cast<int>(sort);
    basis.useMyNames = m_context.useMyNames();
    basis.femaleDefault = m_context.defaultVoiceFemale();
    // The loaded words are part of the basis so that a change of the language texts makes the old
    // lines count as outdated. The "A" list shows no such words and leaves them empty.
    if (listCode == u"G")
        basis.words = {m_context.loadText(116), m_context.loadText(117)};
    else if (listCode == u"I")
        basis.words = {m_context.loadText(167), m_context.loadText(168)};
    basis.font = list->font();
    basis.collation = m_collation.locale().name();
    basis.revision = m_buddies.revision();
    return basis;
}

ContactListModel::Line ContactListFiller::makeLine(int position, QStringView listCode, ContactSort sort,
                                                   const QFont& font, double averageCharWidth,
                                                   const ContactListModel::Line* previous) const
{
    const BuddyRecord& record = m_buddies.record(position);
    ContactListModel::Line line;
    line.position = position;
    const auto cells = lineCells(record, listCode, sort, m_context.useMyNames(), lineWord(record, listCode));
    std::copy(cells.begin(), cells.end(), line.cells.begin());
    line.cells[3] = QLatin1Char('(') + record.Email + QLatin1Char(')');
    // Font metrics are created at the first cell that has to be measured; a line whose cells all
    // read as before needs none.
    std::optional<QFontMetricsF> metrics;
    for (int cell = 0; cell < WinTabstops::Columns; ++cell) {
        // Only the texts are compared here, so the caller must pass a `previous` that was measured
        // in the same font and with the same average width.
        if (previous && previous->cells[cell] == line.cells[cell]) {
            line.units[cell] = previous->units[cell];
        } else {
            if (!metrics)
                metrics.emplace(font);
            line.units[cell] = WinTabstops::columnUnits(metrics->horizontalAdvance(line.cells[cell]), averageCharWidth);
        }
        line.text += line.cells[cell] + QLatin1Char('\t');
    }
    line.key = previous && previous->key && previous->text == line.text ? previous->key : m_collation.sortKey(line.text);
    return line;
}

void ContactListFiller::place(LineListView* list, int oldRow, int newRow, ContactListModel::Line line)
{
    ContactListModel* model = modelOf(list);
    QItemSelectionModel* selection = list->selectionModel();
    // Row and selection are read before the model changes, because a moved line is not announced
    // as a row move and the selection model would stay on the old row number.
    const int current = selection->currentIndex().isValid() ? selection->currentIndex().row() : -1;
    const bool selected = current >= 0 && selection->isSelected(selection->currentIndex());
    model->place(oldRow, newRow, std::move(line));
    if (oldRow >= 0 && oldRow != newRow)
        list->viewport()->update();
    // An added line needs no correction, since the insert signals shift the current index by
    // themselves. For a move from row 2 to row 5, a current row 2 becomes 5, a current row 4
    // becomes 3, and a current row 7 lies outside the range and stays.
    if (oldRow < 0 || oldRow == newRow || current < std::min(oldRow, newRow) || current > std::max(oldRow, newRow))
        return;
    // The rows in between moved by one; the current line moves with its contact.
    int moved = current == oldRow ? newRow : oldRow < newRow ? current - 1 : current + 1;
    selection->setCurrentIndex(model->index(moved),
                               selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
}

void ContactListFiller::FillList(LineListView* list, QStringView listCode, ContactSort sort, int position)
{
    attach(list);
    ContactListModel* model = modelOf(list);
    TabStopDelegate* delegate = delegateOf(list);
    m_tabstops.beginFill(list->font());
    const ContactListModel::Basis basis = basisFor(list, listCode, sort);

    // Lines keyed in another alphabet cannot take a line among them.
    if (position != 0 && model->count() > 0 && model->keyedIn() != basis.collation)
        position = 0;
    if (position != 0) {
        // A free record has no line to place, so the list stays as it is; taking its old line away
        // is the job of removeLine.
        const BuddyRecord& record = m_buddies.record(position);
        if (record.isFree())
            return;
        // A one-line fill measures its own cells and leaves the tab stops as they are.
        ContactListModel::Line line =
            makeLine(position, listCode, sort, list->font(), m_tabstops.averageCharWidth(), nullptr);
        for (int cell = 0; cell < WinTabstops::Columns; ++cell)
            m_tabstops.widen(cell, line.units[cell]);
        const int oldRow = model->rowOfPosition(position);
        // Called without a table position, sortedRow puts the line behind those with an equal key.
        // The row is counted as if the old line were already gone, which is how place expects it.
        const int row = model->sortedRow(*line.key, oldRow);
        // The list may take over the new revision only if this change is the one it lacks. With
        // the table at revision 8, a list at 7 moves on to 8; a list at 6 stays at 6, and its next
        // refresh becomes a full fill.
        ContactListModel::Basis before = basis;
        before.revision = basis.revision - 1;
        const bool wasCurrent = model->basis() == before && model->measuredFont() == list->font();
        place(list, oldRow, row, std::move(line));
        m_tabstops.setNewLinePosition(row);
        if (wasCurrent)
            model->setBasis(basis);
        return;
    }

    // Cells that read as at the last fill in the same font keep their widths,
    // and lines sorted in the same alphabet their keys.
    const bool sameFont = model->measuredFont() == list->font() &&
                          model->measuredAverage() == m_tabstops.averageCharWidth() && model->count() > 0 &&
                          model->keyedIn() == basis.collation;
    // Maps a table position to the row of its present line. Positions count from 1, hence the
    // extra element. A position that meanwhile holds another contact does no harm, because
    // makeLine compares texts before it reuses anything.
    QList<int> previousRow;
    if (sameFont) {
        previousRow.fill(-1, m_buddies.BuddyCount() + 1);
        for (int row = 0; row < model->count(); ++row) {
            const int at = model->lineAt(row).position;
            if (at > 0 && at < previousRow.size())
                previousRow[at] = row;
        }
    }
    QList<ContactListModel::Line> lines;
    lines.reserve(m_buddies.BuddyCount());
    for (int at = 1; at <= m_buddies.BuddyCount(); ++at) {
        if (m_buddies.record(at).isFree())
            continue;
        // Points into the model's own lines, which stay untouched until the reset after the loop.
        const ContactListModel::Line* previous =
            sameFont && previousRow[at] >= 0 ? &model->lineAt(previousRow[at]) : nullptr;
        lines.append(makeLine(at, listCode, sort, list->font(), m_tabstops.averageCharWidth(), previous));
        for (int cell = 0; cell < WinTabstops::Columns; ++cell)
            m_tabstops.widen(cell, lines.constLast().units[cell]);
    }
    // A stable sort places equal lines in table order, as adding them one by one would.
    std::stable_sort(lines.begin(), lines.end(), ContactListModel::lineLess);
    delegate->setTabStops(m_tabstops.tabStops(), m_tabstops.averageCharWidth(), m_tabstops.horizontalExtent());
    list->setContentWidth(m_tabstops.horizontalExtent());
    model->reset(std::move(lines));
    model->setMeasuredIn(list->font(), m_tabstops.averageCharWidth());
    model->setKeyedIn(basis.collation);
    model->setBasis(basis);
}

bool ContactListFiller::RefreshLine(LineListView* list, QStringView listCode, ContactSort sort, int position)
{
    attach(list);
    ContactListModel* model = modelOf(list);
    const ContactListModel::Basis basis = basisFor(list, listCode, sort);
    ContactListModel::Basis before = basis;
    before.revision = basis.revision - 1;
    // Only a list that showed the table just before this change can take it line by line.
    if (model->basis() != before || model->measuredFont() != list->font()) {
        FillList(list, listCode, sort, 0);
        return false;
    }
    // The new line must be measured with the average width of the lines already there, or its
    // units could not be compared with theirs.
    const double average = model->measuredAverage();
    const int oldRow = model->rowOfPosition(position);
    if (m_buddies.record(position).isFree()) {
        if (oldRow >= 0)
            model->removeRowAt(oldRow);
    } else {
        ContactListModel::Line line =
            makeLine(position, listCode, sort, list->font(), average, oldRow >= 0 ? &model->lineAt(oldRow) : nullptr);
        if (oldRow < 0 || line.text != model->lineAt(oldRow).text) {
            // Passing the position puts the line among equal ones in table order, which is the
            // order the stable sort of a full fill gives.
            const int row = model->sortedRow(*line.key, oldRow, position);
            place(list, oldRow, row, std::move(line));
        }
    }
    // Needed even when no line changed: otherwise the list would be two revisions behind at the
    // next change and be filled in full.
    model->setBasis(basis);

    // The tab stops of a full fill: the widest cells of all lines.
    const auto widths = model->columnWidths();
    // Rebuilt from all lines, because the changed or removed line may have been the widest and the
    // column must then shrink.
    m_tabstops.beginFill(average);
    for (int cell = 0; cell < WinTabstops::Columns; ++cell)
        m_tabstops.widen(cell, widths[cell]);
    TabStopDelegate* delegate = delegateOf(list);
    if (delegate->tabStops() != m_tabstops.tabStops() || delegate->averageCharWidth() != average) {
        delegate->setTabStops(m_tabstops.tabStops(), average, m_tabstops.horizontalExtent());
        list->setContentWidth(m_tabstops.horizontalExtent());
        list->viewport()->update();
    }
    return true;
}

bool ContactListFiller::showsTable(const LineListView* list, QStringView listCode, ContactSort sort) const
{
    const ContactListModel* model = modelOf(list);
    // The basis includes the table revision, so a change in the table that raises it makes the
    // answer false, whether or not it altered a line.
    return model && model->basis() == basisFor(list, listCode, sort) && model->measuredFont() == list->font();
}

void ContactListFiller::removeLine(LineListView* list, int position, const QString& email)
{
    ContactListModel* model = modelOf(list);
    if (!model)
        return;
    // The position comes first because several lines can end in the same address. The basis is not
    // moved on, so once the table's revision has risen the list no longer counts as current.
    int row = position > 0 ? model->rowOfPosition(position) : -1;
    if (row < 0)
        row = model->rowOfEmail(email);
    if (row >= 0)
        model->removeRowAt(row);
}

QStringList ContactListFiller::lines(const QAbstractItemView* list)
{
    const ContactListModel* model = modelOf(list);
    return model ? model->texts() : QStringList();
}

} // namespace parlavox
