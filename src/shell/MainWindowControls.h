#pragma once

#include "contacts/ContactListControls.h"
#include "shell/TwipsGeometry.h"

#include <array>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace parlavox {

class LineListView;

class SpokenWordsList;

// The controls of the main window: the page menu, the option pages 0 to 15
// (each its own Designer form) and the tray menu, set up on the given window.
// Every control is reachable by its own name; the pages are hidden and placed at
// their designed positions, and the caller decides which one shows.
class MainWindowControls
{
public:
    // Sets up the forms on window (a QMainWindow gets a central widget) and sizes
    // everything from the designed twips at the window font's scale.
    explicit MainWindowControls(QWidget* window);

    MainWindowControls(const MainWindowControls&) = delete;
    MainWindowControls& operator=(const MainWindowControls&) = delete;

    static constexpr int PageCount = 16;
    static constexpr int DisclaimerPage = 13;
    static constexpr int ContactEditorPage = 15;

    const TwipsGeometry& geometry() const { return m_geometry; }

    // Moves page index (its top-left corner) to the given place in twips.
    void placeFrame(int index, int leftTwips, int topTwips);
    // Gives the window the designed outer size in twips; the window keeps it.
    void setWindowTwips(int width, int height);
    // The controls the contact lists and the contact editor work on.
    ContactListControls contactListControls();

    QWidget* pageContainer = nullptr;
    QListWidget* lstMenu = nullptr;
    // The option pages by number; page 7 does not exist.
    std::array<QGroupBox*, PageCount> Frame{};

    // Tray menu.
    QMenu* mPopupSys = nullptr;
    QAction* mnuMute = nullptr;
    QAction* mnuSeparator = nullptr;
    QMenu* mnuBuddies = nullptr;
    QAction* mPopRestore = nullptr;
    QAction* mPopExit = nullptr;

    // Defaults buttons: 0 General, 1 Text, 2 Spoken.
    std::array<QPushButton*, 3> cmdDefaults{};

    // 0 General
    QCheckBox* chkUseSapi5 = nullptr;
    QLabel* lblLanguage = nullptr;
    QComboBox* cmbLanguage = nullptr;
    QPushButton* cmdLanguage = nullptr;
    QComboBox* cmbOrgLanguage = nullptr;
    QPushButton* cmdOrgLanguage = nullptr;
    QCheckBox* chkStartWithWindows = nullptr;
    QCheckBox* chkShowStartupScreen = nullptr;
    QCheckBox* chkIntroduce = nullptr;
    QLineEdit* txtIntroductionText = nullptr;
    QCheckBox* chkSpeakNotifications = nullptr;
    QLineEdit* txtNotificationApps = nullptr;

    // 1 Spoken
    QCheckBox* chkIntroduceUser = nullptr;
    QCheckBox* chkFirstName = nullptr;
    QCheckBox* chkUseMyNamesInsteadOfBuddyNames = nullptr;
    QCheckBox* chkNotifyUserState = nullptr;
    QCheckBox* chkDoNotSpeakMessage = nullptr;
    QCheckBox* chkNotifyNewEmail = nullptr;
    QCheckBox* chkFinishSentence = nullptr;
    QCheckBox* chkScrollLock = nullptr;
    QCheckBox* chkMute = nullptr;

    // 2 Text
    QLabel* lblUserState = nullptr;
    QLabel* lblWhenConnected = nullptr;
    QLabel* lblOnline = nullptr;
    QLineEdit* txtOnline = nullptr;
    QLabel* lblOffline = nullptr;
    QLineEdit* txtOffline = nullptr;
    QLabel* lblAway = nullptr;
    QLineEdit* txtAway = nullptr;
    QLabel* lblBusy = nullptr;
    QLineEdit* txtBusy = nullptr;
    QLabel* lblSays = nullptr;
    QLineEdit* txtSays = nullptr;
    QPushButton* cmdEmoticons = nullptr;

    // 3 Voices
    QGroupBox* fraDefaultVoice = nullptr;
    QRadioButton* optMale = nullptr;
    QRadioButton* optFemale = nullptr;
    QButtonGroup* grpDefaultVoice = nullptr;
    QGroupBox* fraVoiceMale = nullptr;
    QComboBox* cmbVoiceMale = nullptr;
    QLabel* lblSpeedMale = nullptr;
    QLineEdit* txtTalkSpeedMale = nullptr;
    QLabel* lblVolumeMale = nullptr;
    QLineEdit* txtTalkVolumeMale = nullptr;
    QPushButton* cmdSpeedTestMale = nullptr;
    QGroupBox* fraVoiceFemale = nullptr;
    QComboBox* cmbVoiceFemale = nullptr;
    QLabel* lblSpeedFemale = nullptr;
    QLineEdit* txtTalkSpeedFemale = nullptr;
    QLabel* lblVolumeFemale = nullptr;
    QLineEdit* txtTalkVolumeFemale = nullptr;
    QPushButton* cmdSpeedTestFemale = nullptr;

    // 4 Own names
    QRadioButton* optBuddyNamesSortContact = nullptr;
    QRadioButton* optBuddyNamesSortEmail = nullptr;
    QRadioButton* optBuddyNamesSortName = nullptr;
    QButtonGroup* grpBuddyNamesSort = nullptr;
    LineListView* lstBuddyNames = nullptr;

    // 5 Ignore
    QRadioButton* optIgnoreSortContact = nullptr;
    QRadioButton* optIgnoreSortEmail = nullptr;
    QRadioButton* optIgnoreSortName = nullptr;
    QButtonGroup* grpIgnoreSort = nullptr;
    LineListView* lstIgnore = nullptr;
    QPushButton* cmdSelectAll = nullptr;
    QPushButton* cmdClearAll = nullptr;

    // 6 Gender
    QRadioButton* optGenderSortContact = nullptr;
    QRadioButton* optGenderSortEmail = nullptr;
    QRadioButton* optGenderSortName = nullptr;
    QButtonGroup* grpGenderSort = nullptr;
    LineListView* lstGender = nullptr;

    // 8 Spoken words
    SpokenWordsList* lstMessages = nullptr;

    // 9 Save settings
    QPushButton* cmdSaveSettings = nullptr;
    QPushButton* cmdRemoveSettings = nullptr;
    QLineEdit* txtDocumentsAndSettings = nullptr;

    // 10 Website
    QCheckBox* chkNewVersionParlavox = nullptr;
    QCheckBox* chkNewVersionMessenger = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QLineEdit* txtWebVersion = nullptr;
    QLineEdit* txtWinSockStatus = nullptr;
    QLineEdit* txtWebSite = nullptr;
    QLineEdit* txtVersionFileAddress = nullptr; // hidden: holds the version file address setting
    QPushButton* cmdWebSite = nullptr;

    // 11 Log options
    QGroupBox* fraLogConversations = nullptr;
    QCheckBox* chkSaveConversations = nullptr;
    QCheckBox* chkLogConversationsCleanUp = nullptr;
    QLabel* lblLogConversationsDaysToKeep = nullptr;
    QLineEdit* txtLogConversationsDaysToKeep = nullptr;
    QGroupBox* fraLogDebug = nullptr;
    QCheckBox* chkDebug = nullptr;
    QCheckBox* chkLogDebugCleanUp = nullptr;
    QLabel* lblLogDebugDaysToKeep = nullptr;
    QLineEdit* txtLogDebugDaysToKeep = nullptr;

    // 12 Repeat
    QCheckBox* chkUseRepeat = nullptr;
    std::array<QLineEdit*, 4> txtSpokenMessages{};
    QLabel* lblKeyStatus = nullptr; // the global keys as the desktop set them, or that there are none

    // 13 Disclaimer and 14 About: lblPX 0 on About, 1 on Disclaimer.
    std::array<QLabel*, 2> lblPX{};
    QPlainTextEdit* txtDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPlainTextEdit* txtAbout = nullptr;

    // 15 Contact editor
    QLabel* lblBuddyNamesEmail = nullptr;
    QLineEdit* txtBuddyNamesEmail = nullptr;
    QLabel* lblBuddyNamesName = nullptr;
    QLineEdit* txtBuddyNamesName = nullptr;
    QLabel* lblBuddyNamesFriendlyName = nullptr;
    QLineEdit* txtBuddyNamesFriendlyName = nullptr;
    QLabel* lblBuddyNamesStatus = nullptr;
    QLineEdit* txtBuddyNamesStatus = nullptr;
    QRadioButton* optBuddyNamesMale = nullptr;
    QRadioButton* optBuddyNamesFemale = nullptr;
    QButtonGroup* grpBuddyNamesGender = nullptr;
    QCheckBox* chkBuddyNamesIgnore = nullptr;
    QPushButton* cmdBuddyNamesOK = nullptr;
    QPushButton* cmdBuddyNamesDelete = nullptr;
    QPushButton* cmdBuddyNamesCancel = nullptr;

private:
    void setUpPages();
    void setUpTrayMenu();
    void sizeControls();

    QWidget* m_window;
    TwipsGeometry m_geometry;
};

} // namespace parlavox
