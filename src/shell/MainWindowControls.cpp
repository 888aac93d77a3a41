/*
 * Builds the main window's controls and gives them their designed size and place. The constructor
 * sets up the main form, then the pages and the tray menu, and only then measures the font and
 * converts the designed twips to pixels. The forms are temporary: their widget pointers are copied
 * into public members, while Qt's parent-child tree owns the widgets. Later calls move a page,
 * resize the window or hand the contact controls to another part, and they rely on the pointers
 * and the scale that the constructor left behind.
 */
#include "shell/MainWindowControls.h"
#include "shell/SpokenWordsList.h"

#include "ui_PageAbout.h"
#include "ui_PageContactEditor.h"
#include "ui_PageDisclaimer.h"
#include "ui_PageGender.h"
#include "ui_PageGeneral.h"
#include "ui_PageIgnore.h"
#include "ui_PageLogOptions.h"
#include "ui_PageOwnNames.h"
#include "ui_PageRepeat.h"
#include "ui_PageSaveSettings.h"
#include "ui_PageSpoken.h"
#include "ui_PageSpokenWords.h"
#include "ui_PageText.h"
#include "ui_PageVoices.h"
#include "ui_PageWebsite.h"
#include "ui_frmMain.h"

#include <QFontMetrics>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

namespace parlavox {

namespace {

// Creates page index on the container from its form and returns the form's
// pointers (the widgets themselves belong to the page).
template <typename Form>
Form makePage(std::array<QGroupBox*, MainWindowControls::PageCount>& frames, int index, QWidget* container)
{
    // The form is only a set of pointers, so returning it by value copies no widget. The index is
    // not checked; it must lie from 0 to PageCount - 1.
    Form form;
    auto* page = new QGroupBox(container);
    form.setupUi(page);
    // Frame is the one place where a page can later be found by its number.
    frames[index] = page;
    return form;
}

// Keeps the place of a control that is only sometimes shown, so the page does not
// move under the user's mouse when it appears.
void keepPlaceWhenHidden(QWidget* widget)
{
    // The policy is read, changed and written back so that the widget keeps the size behaviour its
    // form gave it.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// A number box is as wide as its widest expected text, not as wide as a line.
void fitNumberBox(QLineEdit* box, const QString& widest)
{
    const QFontMetrics metrics(box->font());
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    // The extra digit leaves some slack: "365" is measured as "3650". If that takes 28 pixels and
    // the frame is 1 wide, the box becomes 28 + 2 + 8 = 38 pixels wide.
    const int width = metrics.horizontalAdvance(widest + QLatin1Char('0')) + 2 * frame + 8;
    // Equal maximum and minimum fix the width, so a layout can neither stretch nor squeeze the
    // box.
    box->setMaximumWidth(width);
    box->setMinimumWidth(width);
}

} // namespace

// The geometry starts with a stand-by scale of 1.0, because the real one needs a font measurement.
// Nothing may convert twips before it is replaced further down.
MainWindowControls::MainWindowControls(QWidget* window)
    : m_window(window), m_geometry(TwipsGeometry::ReferenceDotsPerInch, 1.0)
{
    QWidget* host = window;
    // A QMainWindow keeps its own layout for its central widget, so the form goes on a child
    // there. Any other widget takes the form directly.
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        host = new QWidget(mainWindow);
        mainWindow->setCentralWidget(host);
    }
    Ui::frmMain mainForm;
    mainForm.setupUi(host);
    if (host != window) {
        // setupUi() titles the widget it is given, which here is the inner host; the title has to
        // be copied to the window that shows it.
        window->setWindowTitle(host->windowTitle());
    }
    // Must be set before setUpPages(), which makes every page a child of this container.
    pageContainer = mainForm.pageContainer;
    lstMenu = mainForm.lstMenu;

    setUpPages();
    setUpTrayMenu();
    // The first measure of text waits for the font database, which fills meanwhile on
    // another thread at start-up; so the controls are made first.
    m_geometry = TwipsGeometry::forScreen(window->font());
    // Needs both the finished controls, whose pointers it uses unchecked, and the measured scale.
    sizeControls();
}

// Makes the pages one after another and copies each form's pointers into the members. The form
// objects end with this function, but the widgets live on under their pages. A control added to a
// form needs its own line here, or its member stays null.
void MainWindowControls::setUpPages()
{
    QWidget* c = pageContainer;

    // The page numbers in these calls are fixed by hand and must agree with DisclaimerPage (13),
    // ContactEditorPage (15) and the numbers in contactListControls().
    const auto general = makePage<Ui::PageGeneral>(Frame, 0, c);
    chkUseSapi5 = general.chkUseSapi5;
    lblLanguage = general.lblLanguage;
    cmbLanguage = general.cmbLanguage;
    cmdLanguage = general.cmdLanguage;
    cmbOrgLanguage = general.cmbOrgLanguage;
    cmdOrgLanguage = general.cmdOrgLanguage;
    chkStartWithWindows = general.chkStartWithWindows;
    chkShowStartupScreen = general.chkShowStartupScreen;
    chkIntroduce = general.chkIntroduce;
    txtIntroductionText = general.txtIntroductionText;
    chkSpeakNotifications = general.chkSpeakNotifications;
    txtNotificationApps = general.txtNotificationApps;
    cmdDefaults[0] = general.cmdDefaults_0;

    const auto spoken = makePage<Ui::PageSpoken>(Frame, 1, c);
    chkIntroduceUser = spoken.chkIntroduceUser;
    chkFirstName = spoken.chkFirstName;
    chkUseMyNamesInsteadOfBuddyNames = spoken.chkUseMyNamesInsteadOfBuddyNames;
    chkNotifyUserState = spoken.chkNotifyUserState;
    chkDoNotSpeakMessage = spoken.chkDoNotSpeakMessage;
    chkNotifyNewEmail = spoken.chkNotifyNewEmail;
    chkFinishSentence = spoken.chkFinishSentence;
    chkScrollLock = spoken.chkScrollLock;
    chkMute = spoken.chkMute;
    // The slot follows the button's number in the form, not the page number: page 1 fills slot 2
    // and page 2 fills slot 1.
    cmdDefaults[2] = spoken.cmdDefaults_2;

    const auto text = makePage<Ui::PageText>(Frame, 2, c);
    lblUserState = text.lblUserState;
    lblWhenConnected = text.lblWhenConnected;
    lblOnline = text.lblOnline;
    txtOnline = text.txtOnline;
    lblOffline = text.lblOffline;
    txtOffline = text.txtOffline;
    lblAway = text.lblAway;
    txtAway = text.txtAway;
    lblBusy = text.lblBusy;
    txtBusy = text.txtBusy;
    lblSays = text.lblSays;
    txtSays = text.txtSays;
    cmdEmoticons = text.cmdEmoticons;
    cmdDefaults[1] = text.cmdDefaults_1;

    const auto voices = makePage<Ui::PageVoices>(Frame, 3, c);
    fraDefaultVoice = voices.fraDefaultVoice;
    optMale = voices.optMale;
    optFemale = voices.optFemale;
    grpDefaultVoice = voices.grpDefaultVoice;
    fraVoiceMale = voices.fraVoiceMale;
    cmbVoiceMale = voices.cmbVoiceMale;
    lblSpeedMale = voices.lblSpeedMale;
    txtTalkSpeedMale = voices.txtTalkSpeedMale;
    lblVolumeMale = voices.lblVolumeMale;
    txtTalkVolumeMale = voices.txtTalkVolumeMale;
    cmdSpeedTestMale = voices.cmdSpeedTestMale;
    fraVoiceFemale = voices.fraVoiceFemale;
    cmbVoiceFemale = voices.cmbVoiceFemale;
    lblSpeedFemale = voices.lblSpeedFemale;
    txtTalkSpeedFemale = voices.txtTalkSpeedFemale;
    lblVolumeFemale = voices.lblVolumeFemale;
    txtTalkVolumeFemale = voices.txtTalkVolumeFemale;
    cmdSpeedTestFemale = voices.cmdSpeedTestFemale;

    const auto ownNames = makePage<Ui::PageOwnNames>(Frame, 4, c);
    optBuddyNamesSortContact = ownNames.optBuddyNamesSortContact;
    optBuddyNamesSortEmail = ownNames.optBuddyNamesSortEmail;
    optBuddyNamesSortName = ownNames.optBuddyNamesSortName;
    grpBuddyNamesSort = ownNames.grpBuddyNamesSort;
    lstBuddyNames = ownNames.lstBuddyNames;

    const auto ignore = makePage<Ui::PageIgnore>(Frame, 5, c);
    optIgnoreSortContact = ignore.optIgnoreSortContact;
    optIgnoreSortEmail = ignore.optIgnoreSortEmail;
    optIgnoreSortName = ignore.optIgnoreSortName;
    grpIgnoreSort = ignore.grpIgnoreSort;
    lstIgnore = ignore.lstIgnore;
    cmdSelectAll = ignore.cmdSelectAll;
    cmdClearAll = ignore.cmdClearAll;

    const auto gender = makePage<Ui::PageGender>(Frame, 6, c);
    optGenderSortContact = gender.optGenderSortContact;
    optGenderSortEmail = gender.optGenderSortEmail;
    optGenderSortName = gender.optGenderSortName;
    grpGenderSort = gender.grpGenderSort;
    lstGender = gender.lstGender;

    // Number 7 is skipped, so Frame[7] stays null. Code that walks or indexes Frame has to allow
    // for that.
    const auto spokenWords = makePage<Ui::PageSpokenWords>(Frame, 8, c);
    lstMessages = spokenWords.lstMessages;

    const auto saveSettings = makePage<Ui::PageSaveSettings>(Frame, 9, c);
    cmdSaveSettings = saveSettings.cmdSaveSettings;
    cmdRemoveSettings = saveSettings.cmdRemoveSettings;
    txtDocumentsAndSettings = saveSettings.txtDocumentsAndSettings;

    const auto website = makePage<Ui::PageWebsite>(Frame, 10, c);
    chkNewVersionParlavox = website.chkNewVersionParlavox;
    chkNewVersionMessenger = website.chkNewVersionMessenger;
    cmdUpdate = website.cmdUpdate;
    txtWebVersion = website.txtWebVersion;
    txtWinSockStatus = website.txtWinSockStatus;
    txtWebSite = website.txtWebSite;
    txtVersionFileAddress = website.txtVersionFileAddress;
    cmdWebSite = website.cmdWebSite;

    const auto logOptions = makePage<Ui::PageLogOptions>(Frame, 11, c);
    fraLogConversations = logOptions.fraLogConversations;
    chkSaveConversations = logOptions.chkSaveConversations;
    chkLogConversationsCleanUp = logOptions.chkLogConversationsCleanUp;
    lblLogConversationsDaysToKeep = logOptions.lblLogConversationsDaysToKeep;
    txtLogConversationsDaysToKeep = logOptions.txtLogConversationsDaysToKeep;
    fraLogDebug = logOptions.fraLogDebug;
    chkDebug = logOptions.chkDebug;
    chkLogDebugCleanUp = logOptions.chkLogDebugCleanUp;
    lblLogDebugDaysToKeep = logOptions.lblLogDebugDaysToKeep;
    txtLogDebugDaysToKeep = logOptions.txtLogDebugDaysToKeep;

    const auto repeat = makePage<Ui::PageRepeat>(Frame, 12, c);
    chkUseRepeat = repeat.chkUseRepeat;
    txtSpokenMessages = {repeat.txtSpokenMessages_0, repeat.txtSpokenMessages_1, repeat.txtSpokenMessages_2,
                         repeat.txtSpokenMessages_3};
    lblKeyStatus = repeat.lblKeyStatus;

    const auto disclaimer = makePage<Ui::PageDisclaimer>(Frame, 13, c);
    lblPX[1] = disclaimer.lblPX_1;
    txtDisclaimer = disclaimer.txtDisclaimer;
    cmdOK = disclaimer.cmdOK;

    const auto about = makePage<Ui::PageAbout>(Frame, 14, c);
    lblPX[0] = about.lblPX_0;
    txtAbout = about.txtAbout;

    const auto editor = makePage<Ui::PageContactEditor>(Frame, 15, c);
    lblBuddyNamesEmail = editor.lblBuddyNamesEmail;
    txtBuddyNamesEmail = editor.txtBuddyNamesEmail;
    lblBuddyNamesName = editor.lblBuddyNamesName;
    txtBuddyNamesName = editor.txtBuddyNamesName;
    lblBuddyNamesFriendlyName = editor.lblBuddyNamesFriendlyName;
    txtBuddyNamesFriendlyName = editor.txtBuddyNamesFriendlyName;
    lblBuddyNamesStatus = editor.lblBuddyNamesStatus;
    txtBuddyNamesStatus = editor.txtBuddyNamesStatus;
    optBuddyNamesMale = editor.optBuddyNamesMale;
    optBuddyNamesFemale = editor.optBuddyNamesFemale;
    grpBuddyNamesGender = editor.grpBuddyNamesGender;
    chkBuddyNamesIgnore = editor.chkBuddyNamesIgnore;
    cmdBuddyNamesOK = editor.cmdBuddyNamesOK;
    cmdBuddyNamesDelete = editor.cmdBuddyNamesDelete;
    cmdBuddyNamesCancel = editor.cmdBuddyNamesCancel;

    // Outside a dialog a focused push button ignores Return; keyboard users expect it to press it.
    for (QPushButton* button : pageContainer->findChildren<QPushButton*>())
        button->setAutoDefault(true);
    // Escape leaves the contact editor as its Cancel button does.
    auto* leaveEditor = new QShortcut(QKeySequence(Qt::Key_Escape), Frame[ContactEditorPage]);
    // Escape counts only while the focus is on the editor page or a widget inside it. The default
    // context would also accept it with the focus elsewhere in the window.
    leaveEditor->setContext(Qt::WidgetWithChildrenShortcut);
    // click() makes the button emit its usual signals, so whatever is connected to Cancel also
    // runs for Escape, and a disabled Cancel button blocks both.
    QObject::connect(leaveEditor, &QShortcut::activated, cmdBuddyNamesCancel, &QPushButton::click);
}

void MainWindowControls::setUpTrayMenu()
{
    // Captions are placeholders until the language file's texts are applied.
    mPopupSys = new QMenu(m_window);
    // The menu is made by hand, so the object names that setupUi() would give are set here one by
    // one.
    mPopupSys->setObjectName(QStringLiteral("mPopupSys"));
    mnuMute = mPopupSys->addAction(QStringLiteral("Mute"));
    mnuMute->setObjectName(QStringLiteral("mnuMute"));
    // The entry keeps a check mark of its own; it is not tied here to chkMute on page 1.
    mnuMute->setCheckable(true);
    mnuSeparator = mPopupSys->addSeparator();
    mnuSeparator->setObjectName(QStringLiteral("mnuSeparator"));
    // The submenu starts without entries. It belongs to mPopupSys, which in turn belongs to the
    // window.
    mnuBuddies = mPopupSys->addMenu(QStringLiteral("Contacts online"));
    mnuBuddies->setObjectName(QStringLiteral("mnuBuddies"));
    mPopRestore = mPopupSys->addAction(QStringLiteral("Restore"));
    mPopRestore->setObjectName(QStringLiteral("mPopRestore"));
    mPopExit = mPopupSys->addAction(QStringLiteral("Exit"));
    mPopExit->setObjectName(QStringLiteral("mPopExit"));
}

// Turns the designed twips into pixels for the menu, the pages and the window, and fits the boxes
// whose width depends on the font.
void MainWindowControls::sizeControls()
{
    lstMenu->setGeometry(m_geometry.toPixels(TwipsGeometry::PageMenuRect));
    for (int index = 0; index < PageCount; ++index) {
        QGroupBox* page = Frame[index];
        // Passes over the number that has no page.
        if (page == nullptr) {
            continue;
        }
        const bool disclaimer = index == DisclaimerPage;
        // The fixed size keeps a page at its designed measure, whatever its contents would ask
        // for. The disclaimer has a size and a position of its own.
        page->setFixedSize(m_geometry.toPixels(disclaimer ? TwipsGeometry::DisclaimerSize : TwipsGeometry::PageSize));
        // placeFrame() does the conversion itself, so it gets twips here; pixels would be scaled
        // twice.
        placeFrame(index, disclaimer ? TwipsGeometry::DisclaimerPosition.x() : TwipsGeometry::PagePosition.x(),
                   disclaimer ? TwipsGeometry::DisclaimerPosition.y() : TwipsGeometry::PagePosition.y());
        // A child widget appears together with its parent unless it was hidden explicitly. Without
        // this call all the pages would show on top of each other.
        page->hide();
    }

    for (QLineEdit* box : {txtTalkSpeedMale, txtTalkSpeedFemale}) {
        // The sample text sets only the width of the box. It does not limit what can be typed.
        fitNumberBox(box, QStringLiteral("-10"));
    }
    for (QLineEdit* box :
         {txtTalkVolumeMale, txtTalkVolumeFemale, txtLogConversationsDaysToKeep, txtLogDebugDaysToKeep}) {
        // Volumes and days share one sample of three digits, which gives these four boxes the same
        // width if their fonts match.
        fitNumberBox(box, QStringLiteral("365"));
    }
    for (QWidget* widget :
         std::initializer_list<QWidget*>{txtWebVersion, txtWinSockStatus, txtWebSite, txtDocumentsAndSettings}) {
        // This hides nothing; the reserved place matters only once one of these boxes is hidden.
        keepPlaceWhenHidden(widget);
    }

    setWindowTwips(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight);
}

void MainWindowControls::placeFrame(int index, int leftTwips, int topTwips)
{
    // A number outside 0 to 15, or 7, is ignored without a report. The range is tested first, so
    // Frame is never read out of bounds.
    if (index < 0 || index >= PageCount || Frame[index] == nullptr) {
        return;
    }
    // The position is relative to pageContainer, the page's parent. Moving a page neither shows it
    // nor changes its size.
    Frame[index]->move(m_geometry.toPixels(QPoint(leftTwips, topTwips)));
}

void MainWindowControls::setWindowTwips(int width, int height)
{
    // setFixedSize() does not count the window frame, while the given width and height are outer
    // measures; hence windowClientPixels() and not toPixels(). The user cannot resize the window
    // afterwards, but another call can.
    m_window->setFixedSize(m_geometry.windowClientPixels(width, height));
}

// Fills a bundle of borrowed pointers, which hands over no ownership. The bundle can be used only
// as long as the window's widgets exist.
ContactListControls MainWindowControls::contactListControls()
{
    ContactListControls c;
    c.ownNamesPage = Frame[4];
    c.ignorePage = Frame[5];
    c.genderPage = Frame[6];
    c.editorPage = Frame[ContactEditorPage];
    c.lstMenu = lstMenu;
    // The callback holds this object's address, so the object must outlive each copy of the bundle
    // that may still call it. As the class cannot be copied, the address stays the same for its
    // whole life.
    c.placeFrame = [this](int page, int left, int top) { placeFrame(page, left, top); };
    c.lstGender = lstGender;
    c.lstIgnore = lstIgnore;
    c.lstBuddyNames = lstBuddyNames;
    c.optGenderSortContact = optGenderSortContact;
    c.optGenderSortEmail = optGenderSortEmail;
    c.optGenderSortName = optGenderSortName;
    c.optIgnoreSortContact = optIgnoreSortContact;
    c.optIgnoreSortEmail = optIgnoreSortEmail;
    c.optIgnoreSortName = optIgnoreSortName;
    c.optBuddyNamesSortContact = optBuddyNamesSortContact;
    c.optBuddyNamesSortEmail = optBuddyNamesSortEmail;
    c.optBuddyNamesSortName = optBuddyNamesSortName;
    c.cmdSelectAll = cmdSelectAll;
    c.cmdClearAll = cmdClearAll;
    c.txtBuddyNamesEmail = txtBuddyNamesEmail;
    c.txtBuddyNamesName = txtBuddyNamesName;
    c.txtBuddyNamesFriendlyName = txtBuddyNamesFriendlyName;
    c.txtBuddyNamesStatus = txtBuddyNamesStatus;
    c.optBuddyNamesMale = optBuddyNamesMale;
    c.optBuddyNamesFemale = optBuddyNamesFemale;
    c.chkBuddyNamesIgnore = chkBuddyNamesIgnore;
    c.cmdBuddyNamesOK = cmdBuddyNamesOK;
    c.cmdBuddyNamesDelete = cmdBuddyNamesDelete;
    c.cmdBuddyNamesCancel = cmdBuddyNamesCancel;
    return c;
}

} // namespace parlavox
