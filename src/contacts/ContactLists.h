#pragma once

#include "contacts/BuddyListView.h"
#include "contacts/ContactListControls.h"
#include "contacts/ContactListFiller.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace parlavox {

class LineListView;

class BuddyList;
class BuddyListContext;

// The three contact lists of the option pages (gender, ignore, own names) and
// the contact editor: fills the list of the page that shows, runs the line
// actions (double-click, releasing Space), the sort options, "Select all" and
// "Clear all", and the editor's OK, Delete and Cancel. It is the view of the
// contact table.
//
// A state change updates the one line it concerns, leaving the list as a full
// fill would. Full fills (a page shown, an unknown contact changed) are
// coalesced: the first in a pass of the event loop runs at once, any further
// ones in the same pass become one fill when the loop comes round.
class ContactLists : public QObject, public BuddyListView
{
    Q_OBJECT
public:
    // Runs a handler body; what it throws goes to the error report under `procedure`.
    using Guard = std::function<void(const char* procedure, const std::function<void()>& body)>;

    ContactLists(ContactListControls controls, BuddyList& buddies, const BuddyListContext& context, Guard guard,
                 QObject* parent = nullptr);

    // BuddyListView
    void lineChanged(const QString& email, int position) override;
    void fillAll() override;
    void recordChanged(int position) override;
    void fillEditor(const BuddyRecord& record, const QString& stateText) override;
    void selectNewLine(const QString& listCode) override;

    // "G", "I" or "A" for the page that shows (gender, ignore, own names, tested
    // in that order); empty when none does.
    QString visibleListCode() const;
    LineListView* listFor(QStringView listCode) const;
    // The sort option chosen on the page of the list.
    ContactSort sortFor(QStringView listCode) const;

    // The language whose alphabet sorts the three lists (the system's until
    // set): the owner sets the language file's. The showing list is sorted anew.
    void setSortLocale(const QLocale& locale);

    // Position 0 fills the list in full, a record position adds its line only.
    void FillList(QStringView listCode, int position);
    // A full fill is waiting for the next pass of the event loop.
    bool fillPending() const { return m_fillPending; }
    // Runs a waiting full fill now.
    void flushPendingFill();
    // How many full fills ran so far.
    int fullFillCount() const { return m_fullFills; }
    // How many state changes were shown by updating one line.
    int lineRefreshCount() const { return m_lineRefreshes; }

    // Line actions.
    void GenderSelectListBox();
    void IgnoreSelectListBox();
    void BuddyNamesSelectListBox();
    // "G"/"I": selects the line last added; "A": closes the contact editor.
    void BuddyNamesList(QStringView listCode);
    // "A": stores the contact editor's values and closes it.
    void BuddyListUpdate(QStringView listCode);

    void cmdSelectAll_Click();
    void cmdClearAll_Click();
    void cmdBuddyNamesOK_Click();
    void cmdBuddyNamesDelete_Click();
    void cmdBuddyNamesCancel_Click();

    const ContactListFiller& filler() const { return m_filler; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void run(const char* procedure, const std::function<void()>& body);
    QString selectedLine(LineListView* list) const;
    void fillVisibleList();
    void passEnded();
    // Closes the editor; the own-names list catches up with changes made while it was hidden.
    void returnToOwnNames();

    ContactListControls m_controls;
    BuddyList& m_buddies;
    const BuddyListContext& m_context;
    Guard m_guard;
    ContactListFiller m_filler;

    QTimer m_passTimer;
    bool m_filledThisPass = false;
    QString m_filledCode;
    bool m_fillPending = false;
    int m_fullFills = 0;
    int m_lineRefreshes = 0;
};

} // namespace parlavox
