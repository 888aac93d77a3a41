#pragma once

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace parlavox {

class LineListView;

// The controls of the main window that the contact lists and the contact editor use.
struct ContactListControls
{
    // The option pages: own names (4), ignore (5), gender (6) and the contact editor (15).
    QWidget* ownNamesPage = nullptr;
    QWidget* ignorePage = nullptr;
    QWidget* genderPage = nullptr;
    QWidget* editorPage = nullptr;
    QWidget* lstMenu = nullptr;
    // Moves an option page (by number) to a place in twips.
    std::function<void(int page, int leftTwips, int topTwips)> placeFrame;

    LineListView* lstGender = nullptr;
    LineListView* lstIgnore = nullptr;
    LineListView* lstBuddyNames = nullptr;

    QRadioButton* optGenderSortContact = nullptr;
    QRadioButton* optGenderSortEmail = nullptr;
    QRadioButton* optGenderSortName = nullptr;
    QRadioButton* optIgnoreSortContact = nullptr;
    QRadioButton* optIgnoreSortEmail = nullptr;
    QRadioButton* optIgnoreSortName = nullptr;
    QRadioButton* optBuddyNamesSortContact = nullptr;
    QRadioButton* optBuddyNamesSortEmail = nullptr;
    QRadioButton* optBuddyNamesSortName = nullptr;

    QPushButton* cmdSelectAll = nullptr;
    QPushButton* cmdClearAll = nullptr;

    QLineEdit* txtBuddyNamesEmail = nullptr;
    QLineEdit* txtBuddyNamesName = nullptr;
    QLineEdit* txtBuddyNamesFriendlyName = nullptr;
    QLineEdit* txtBuddyNamesStatus = nullptr;
    QRadioButton* optBuddyNamesMale = nullptr;
    QRadioButton* optBuddyNamesFemale = nullptr;
    QCheckBox* chkBuddyNamesIgnore = nullptr;
    QPushButton* cmdBuddyNamesOK = nullptr;
    QPushButton* cmdBuddyNamesDelete = nullptr;
    QPushButton* cmdBuddyNamesCancel = nullptr;
};

} // namespace parlavox
