/*
 * Connects the pages of the gender, ignore and own-names lists, and the editor for one contact,
 * with the contact table. User actions pass through run to a handler that loads the selected
 * contact, stores the edited values in the table or fills a list again. Changes in the table reach
 * the screen through fillAll, lineChanged and recordChanged, which work on the visible list alone.
 * Full fills asked for in quick succession are merged with a zero-interval timer and the
 * m_fillPending flag, and a waiting fill goes ahead of a one-line change. The own-names list is
 * hidden while the editor shows and catches up in returnToOwnNames.
 */
#include "contacts/ContactLists.h"

#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/BuddyRecord.h"
#include "platform/LineListView.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <array>

namespace parlavox {

namespace {

// The page numbers and offsets are passed on to the placeFrame callback as they are.
constexpr int kOwnNamesPage = 4;
constexpr int kEditorPage = 15;
constexpr int kPageLeft = 1800;
constexpr int kPageTop = 120;

void selectRow(LineListView* list, int row)
{
    // An invalid row leaves no current line, as a list box's -1 does.
    list->setCurrentIndex(list->model()->index(row, 0));
}

} // namespace

ContactLists::ContactLists(ContactListControls controls, BuddyList& buddies, const BuddyListContext& context,
                           Guard guard, QObject* parent)
    : QObject(parent), m_controls(std::move(controls)), m_buddies(buddies), m_context(context),
      m_guard(std::move(guard)), m_filler(buddies, context)
{
    // With an interval of 0 the timer fires once the event loop gets control again, which marks
    // the end of the pass that fillAll started.
    m_passTimer.setSingleShot(true);
    m_passTimer.setInterval(0);
    connect(&m_passTimer, &QTimer::timeout, this, &ContactLists::passEnded);
    connectControls();
}

void ContactLists::run(const char* procedure, const std::function<void()>& body)
{
    // The guard is handed the body and has to call it itself. It must do so before it returns,
    // since the bodies capture by reference.
    if (m_guard)
        m_guard(procedure, body);
    else
        body();
}

void ContactLists::connectControls()
{
    const ContactListControls& c = m_controls;
    // Attaching first gives each list its model before anything is filled or selected. The filter
    // is there for the space key, which is acted on at its release.
    for (LineListView* list : {c.lstGender, c.lstIgnore, c.lstBuddyNames}) {
        ContactListFiller::attach(list);
        list->installEventFilter(this);
    }
    connect(c.lstGender, &QAbstractItemView::doubleClicked, this,
            [this] { run("lstGender_DblClick", [&] { GenderSelectListBox(); }); });
    connect(c.lstIgnore, &QAbstractItemView::doubleClicked, this,
            [this] { run("lstIgnore_DblClick", [&] { IgnoreSelectListBox(); }); });
    connect(c.lstBuddyNames, &QAbstractItemView::doubleClicked, this,
            [this] { run("lstBuddyNames_DblClick", [&] { BuddyNamesSelectListBox(); }); });

    // The options are watched for mouse releases instead of toggles, so a click on the option that
    // is already checked fills the list again, while checking one from code does not.
    for (QRadioButton* option : {c.optGenderSortContact, c.optGenderSortEmail, c.optGenderSortName,
                                 c.optIgnoreSortContact, c.optIgnoreSortEmail, c.optIgnoreSortName,
                                 c.optBuddyNamesSortContact, c.optBuddyNamesSortEmail, c.optBuddyNamesSortName})
        option->installEventFilter(this);

    connect(c.cmdSelectAll, &QPushButton::clicked, this,
            [this] { run("cmdSelectAll_Click", [&] { cmdSelectAll_Click(); }); });
    connect(c.cmdClearAll, &QPushButton::clicked, this,
            [this] { run("cmdClearAll_Click", [&] { cmdClearAll_Click(); }); });
    connect(c.cmdBuddyNamesOK, &QPushButton::clicked, this,
            [this] { run("cmdBuddyNamesOK_Click", [&] { cmdBuddyNamesOK_Click(); }); });
    connect(c.cmdBuddyNamesDelete, &QPushButton::clicked, this,
            [this] { run("cmdBuddyNamesDelete_Click", [&] { cmdBuddyNamesDelete_Click(); }); });
    connect(c.cmdBuddyNamesCancel, &QPushButton::clicked, this,
            [this] { run("cmdBuddyNamesCancel_Click", [&] { cmdBuddyNamesCancel_Click(); }); });
}

bool ContactLists::eventFilter(QObject* watched, QEvent* event)
{
    const ContactListControls& c = m_controls;
    // Every path returns false, so the control still handles the event itself after the filter has
    // seen it.
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeated releases; skipping them makes one press load the contact once.
        if (key->key() != Qt::Key_Space || key->isAutoRepeat())
            return false;
        if (watched == c.lstGender)
            run("lstGender_KeyUp", [&] { GenderSelectListBox(); });
        else if (watched == c.lstIgnore)
            run("lstIgnore_KeyUp", [&] { IgnoreSelectListBox(); });
        else if (watched == c.lstBuddyNames)
            run("lstBuddyNames_KeyUp", [&] { BuddyNamesSelectListBox(); });
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* option = qobject_cast<QRadioButton*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the button does not count as a click, so dragging off an option leaves
        // the list alone.
        if (!option || mouse->button() != Qt::LeftButton || !option->rect().contains(mouse->position().toPoint()))
            return false;
        // The queued call keeps its own copy of the code, as it runs after this function has
        // returned. By then sortFor reads the newly checked option; called from here it would
        // still see the old one.
        QString code;
        if (option == c.optGenderSortContact || option == c.optGenderSortEmail || option == c.optGenderSortName)
            code = QStringLiteral("G");
        else if (option == c.optIgnoreSortContact || option == c.optIgnoreSortEmail || option == c.optIgnoreSortName)
            code = QStringLiteral("I");
        else if (option == c.optBuddyNamesSortContact || option == c.optBuddyNamesSortEmail ||
                 option == c.optBuddyNamesSortName)
            code = QStringLiteral("A");
        if (code.isEmpty())
            return false;
        // The option takes the click only after this filter; fill once it has.
        QMetaObject::invokeMethod(
            this, [this, code] { run("optSort_MouseUp", [&] { FillList(code, 0); }); }, Qt::QueuedConnection);
    }
    return false;
}

QString ContactLists::visibleListCode() const
{
    // Asks isHidden rather than isVisible, so a page counts as showing even while a parent of it
    // is not on screen. If none of the three shows, as when the editor has replaced the own-names
    // page, the code is empty and the update methods do nothing.
    if (!m_controls.genderPage->isHidden())
        return QStringLiteral("G");
    if (!m_controls.ignorePage->isHidden())
        return QStringLiteral("I");
    if (!m_controls.ownNamesPage->isHidden())
        return QStringLiteral("A");
    return {};
}

LineListView* ContactLists::listFor(QStringView listCode) const
{
    if (listCode == u"G")
        return m_controls.lstGender;
    if (listCode == u"I")
        return m_controls.lstIgnore;
    if (listCode == u"A")
        return m_controls.lstBuddyNames;
    return nullptr;
}

ContactSort ContactLists::sortFor(QStringView listCode) const
{
    const ContactListControls& c = m_controls;
    std::array<QRadioButton*, 2> options{};
    if (listCode == u"G")
        options = {c.optGenderSortEmail, c.optGenderSortName};
    else if (listCode == u"I")
        options = {c.optIgnoreSortEmail, c.optIgnoreSortName};
    else
        options = {c.optBuddyNamesSortEmail, c.optBuddyNamesSortName};
    if (options[0]->isChecked())
        return ContactSort::Email;
    if (options[1]->isChecked())
        return ContactSort::Name;
    // The contact sort is also the answer when no option is checked, so its buttons need no look.
    return ContactSort::Contact;
}

void ContactLists::FillList(QStringView listCode, int position)
{
    LineListView* list = listFor(listCode);
    if (!list)
        return;
    m_filler.FillList(list, listCode, sortFor(listCode), position);
    if (position == 0)
        ++m_fullFills;
}

void ContactLists::setSortLocale(const QLocale& locale)
{
    m_filler.setCollationLocale(locale);
    // The hidden lists are filled in full when they show.
    fillVisibleList();
}

void ContactLists::fillVisibleList()
{
    const QString code = visibleListCode();
    if (!code.isEmpty())
        FillList(code, 0);
    // Remembered even when empty, so that fillAll can tell whether the page changed since the last
    // fill.
    m_filledCode = code;
}

void ContactLists::fillAll()
{
    // The first call of a pass fills at once and later ones for the same page just leave a note.
    // Three calls in a row thus cost two fills: one now and one in passEnded, which shows whatever
    // changed in between. If another page has come up, it is filled right away.
    if (m_filledThisPass && visibleListCode() == m_filledCode) {
        m_fillPending = true;
        return;
    }
    fillVisibleList();
    m_filledThisPass = true;
    m_passTimer.start();
}

void ContactLists::passEnded()
{
    // The flag is cleared before the waiting fill runs, and that fill does not start the timer
    // again, so the next fillAll fills at once.
    m_filledThisPass = false;
    if (m_fillPending)
        run("FillList", [&] { flushPendingFill(); });
}

void ContactLists::flushPendingFill()
{
    if (!m_fillPending)
        return;
    // Cleared before filling, so a request that arrives during the fill would be kept for later
    // instead of being wiped out.
    m_fillPending = false;
    fillVisibleList();
}

void ContactLists::lineChanged(const QString& email, int position)
{
    const QString code = visibleListCode();
    if (code.isEmpty())
        return;
    // A waiting full fill goes first, so the one-line change lands on current lines.
    flushPendingFill();
    // A free record needs its own branch because a one-line FillList returns without touching the
    // list for it, and the old line would stay.
    if (m_buddies.record(position).isFree())
        ContactListFiller::removeLine(listFor(code), position, email);
    else
        FillList(code, position); // takes the place of the record's old line
}

void ContactLists::recordChanged(int position)
{
    const QString code = visibleListCode();
    if (code.isEmpty())
        return;
    // The full fill reads the table as it is now, so refreshing the single line afterwards would
    // be wasted work.
    if (m_fillPending) {
        flushPendingFill(); // shows this change too
        return;
    }
    // A false answer means the filler could not update in place and filled the whole list, so it
    // counts as a full fill.
    if (m_filler.RefreshLine(listFor(code), code, sortFor(code), position))
        ++m_lineRefreshes;
    else
        ++m_fullFills;
}

void ContactLists::selectNewLine(const QString& listCode)
{
    BuddyNamesList(listCode);
}

QString ContactLists::selectedLine(LineListView* list) const
{
    // Goes by the selection, not the current line, since a line can be current without being
    // selected. The result is the whole line with its tabs, from which the callers have the email
    // extracted; it is empty when nothing is selected.
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : selected.first().data().toString();
}

void ContactLists::GenderSelectListBox()
{
    m_buddies.SetModRecord(BuddyList::GetEmailFromString(selectedLine(m_controls.lstGender)), u"G");
}

void ContactLists::IgnoreSelectListBox()
{
    m_buddies.SetModRecord(BuddyList::GetEmailFromString(selectedLine(m_controls.lstIgnore)), u"I");
}

void ContactLists::BuddyNamesSelectListBox()
{
    const ContactListControls& c = m_controls;
    // The menu stays disabled as long as the editor is open; BuddyNamesList enables it again on
    // the way back.
    c.lstMenu->setEnabled(false);
    c.editorPage->setEnabled(true);
    if (c.placeFrame)
        c.placeFrame(kEditorPage, kPageLeft, kPageTop);
    c.editorPage->raise();
    c.editorPage->show();
    c.ownNamesPage->hide();
    // Hiding the page leaves the list's selection as it was, so the line can still be read here.
    m_buddies.SetModRecord(BuddyList::GetEmailFromString(selectedLine(c.lstBuddyNames)), u"A");
}

void ContactLists::fillEditor(const BuddyRecord& record, const QString& stateText)
{
    const ContactListControls& c = m_controls;
    c.txtBuddyNamesEmail->setText(record.Email);
    // The two names are crossed: txtBuddyNamesName shows the record's FriendlyName, and
    // txtBuddyNamesFriendlyName, the one box left editable, holds its MyName.
    c.txtBuddyNamesName->setText(record.FriendlyName);
    c.txtBuddyNamesFriendlyName->setText(record.MyName);
    // A gender other than "F" or "M" shows as the default voice. Since BuddyListUpdate passes on
    // whichever option is checked, confirming the editor turns such an undecided gender into a
    // definite one.
    bool female = m_context.defaultVoiceFemale();
    if (record.Gender == u"F")
        female = true;
    else if (record.Gender == u"M")
        female = false;
    (female ? c.optBuddyNamesFemale : c.optBuddyNamesMale)->setChecked(true);
    c.chkBuddyNamesIgnore->setChecked(record.Ignore == u"True");
    c.txtBuddyNamesStatus->setText(stateText);
    // The email must stay as loaded, because OK and Delete use this box to tell the table which
    // contact they mean.
    for (QLineEdit* box : {c.txtBuddyNamesName, c.txtBuddyNamesEmail, c.txtBuddyNamesStatus})
        box->setReadOnly(true);
    c.txtBuddyNamesFriendlyName->setFocus(Qt::OtherFocusReason);
    c.txtBuddyNamesFriendlyName->selectAll();
}

void ContactLists::BuddyNamesList(QStringView listCode)
{
    const ContactListControls& c = m_controls;
    if (listCode == u"G" || listCode == u"I") {
        // The row is the one remembered by the last one-line FillList, whichever list that was
        // for, so this has to be called straight after that fill.
        selectRow(listFor(listCode), m_filler.tabstops().newLinePosition());
        return;
    }
    if (listCode != u"A")
        return;
    c.lstMenu->setEnabled(true);
    c.editorPage->hide();
    if (c.placeFrame)
        c.placeFrame(kOwnNamesPage, kPageLeft, kPageTop);
    c.ownNamesPage->raise();
    c.ownNamesPage->setEnabled(true);
    c.ownNamesPage->show();
}

void ContactLists::returnToOwnNames()
{
    BuddyNamesList(u"A");
    // Changes made while the editor showed (a messenger event) did not reach
    // the hidden list: it catches up, its current line staying on its record.
    LineListView* list = m_controls.lstBuddyNames;
    // Without a change in the meantime the list is left alone and keeps its scroll position and
    // selection.
    if (m_filler.showsTable(list, u"A", sortFor(u"A")))
        return;
    const QModelIndex current = list->currentIndex();
    const ContactListModel* model = ContactListFiller::modelOf(list);
    // The table position is noted before the fill, because the model reset makes the index invalid
    // and the record may end up in another row. Position 0 stands for no current line.
    const int position = current.isValid() && model ? model->lineAt(current.row()).position : 0;
    const bool selected = current.isValid() && list->selectionModel()->isSelected(current);
    FillList(u"A", 0);
    if (position == 0)
        return;
    // Gives -1 if the record was freed while the editor showed; the list then has no current line.
    const int row = ContactListFiller::modelOf(list)->rowOfPosition(position);
    if (row >= 0)
        list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), selected
                                                                                  ? QItemSelectionModel::ClearAndSelect
                                                                                  : QItemSelectionModel::NoUpdate);
}

void ContactLists::BuddyListUpdate(QStringView listCode)
{
    if (listCode != u"A")
        return;
    const ContactListControls& c = m_controls;
    // An empty box is first filled with the Messenger name and then cleared again by the
    // comparison below. With "Ann" as Messenger name, both an empty box and "Ann" store an empty
    // own name, while "Annie" is stored as typed.
    if (c.txtBuddyNamesFriendlyName->text().isEmpty())
        c.txtBuddyNamesFriendlyName->setText(c.txtBuddyNamesName->text().trimmed());
    // Compared without surrounding blanks, so a Messenger name with blanks around
    // it is not stored as an own name when the box was left empty.
    if (c.txtBuddyNamesName->text().trimmed() == c.txtBuddyNamesFriendlyName->text().trimmed())
        c.txtBuddyNamesFriendlyName->clear();
    // All values are taken from the controls before the first change, so the three ListMod calls
    // work with one consistent set whatever updates they set off.
    const QString email = c.txtBuddyNamesEmail->text().trimmed();
    const QString ownName = c.txtBuddyNamesFriendlyName->text().trimmed();
    const QString gender = c.optBuddyNamesFemale->isChecked() ? QStringLiteral("F") : QStringLiteral("M");
    const QString ignore = c.chkBuddyNamesIgnore->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    // The list shows first, so that each change replaces the line of the record
    // it changed (the table tells its position), not another line of the address.
    returnToOwnNames();
    m_buddies.ListMod(u"A", email, ownName);
    m_buddies.ListMod(u"G", email, gender);
    m_buddies.ListMod(u"I", email, ignore);
    // An address that is not in the table changed nothing, so the list stays.
    const int position = m_buddies.find(email);
    if (position == 0)
        return;
    LineListView* list = m_controls.lstBuddyNames;
    // The row is looked up only now, since each of the three changes may have moved the line.
    selectRow(list, ContactListFiller::modelOf(list)->rowOfPosition(position));
}

void ContactLists::cmdBuddyNamesOK_Click()
{
    BuddyListUpdate(u"A");
}

void ContactLists::cmdBuddyNamesDelete_Click()
{
    const QString email = m_controls.txtBuddyNamesEmail->text().trimmed();
    // Shown first: the table removes the deleted record's own line.
    returnToOwnNames();
    m_buddies.ListMod(u"X", email, QString());
}

void ContactLists::cmdBuddyNamesCancel_Click()
{
    // Nothing from the boxes is stored, but the list may still be filled again if the table
    // changed while the editor showed.
    returnToOwnNames();
}

void ContactLists::cmdSelectAll_Click()
{
    m_buddies.setAllIgnore(QStringLiteral("True"));
    // Every record may have changed, so one full fill replaces the updates line by line. It goes
    // straight to the ignore list and does not wait for the merging in fillAll.
    FillList(u"I", 0);
}

void ContactLists::cmdClearAll_Click()
{
    m_buddies.setAllIgnore(QStringLiteral("False"));
    FillList(u"I", 0);
}

} // namespace parlavox
