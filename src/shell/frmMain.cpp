/*
 * Runs the main window: it builds the controls, fills them with texts from the language file,
 * shows one page at a time and turns user actions into handler calls or signals. Most control
 * signals pass through handle(), which runs the work under the error guard with a procedure name
 * for the report. LanguageRead picks and loads a language, and SetAllText then puts its texts on
 * the controls. Selecting a menu row leads through lstMenu_Click to showPage, while minimizing or
 * closing leads through Form_Resize to the tray. Handlers share m_ui, m_tables and m_tray, which
 * stays null until addTrayIcon; m_loaded holds back resizing, saving and close-to-tray during
 * start-up.
 */
#include "shell/frmMain.h"

#include "contacts/BuddyListFile.h"
#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/Version.h"
#include "localisation/ComboKeyState.h"
#include "localisation/LanguageCodes.h"
#include "localisation/TypeAheadComboFilter.h"
#include "logging/DebugLog.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowHints.h"
#include "settings/Registry.h"
#include "settings/RegistryConstants.h"
#include "settings/Settings.h"
#include "settings/SettingsTable.h"
#include "shell/ErrorHandling.h"
#include "shell/PageMenu.h"
#include "shell/SmallServices.h"
#include "shell/SpokenWordsList.h"
#include "shell/StatusWindow.h"
#include "shell/TrayIcon.h"
#include "shell/WindowTexts.h"
#include "shell/cMousePointer.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QUrl>
#include <utility>

namespace parlavox {

namespace {

const QString kFrmMain = QStringLiteral("frmMain");
const QString kFormLoad = QStringLiteral("Form_Load");
const QString kCrLf = QStringLiteral("\r\n");

// A page number, not a row of the menu: placePages looks through kPageMenu for the row that
// carries it.
constexpr int kSpokenWordsPage = 8;

} // namespace

// m_historyBoxes is built from boxes inside m_ui, so m_ui has to be declared before it in the
// class: members are initialised in declaration order, whatever the order written here.
frmMain::frmMain(WindowParts parts)
    : m_parts(parts), m_log(parts.log), m_boxes(parts.boxes), m_status(parts.status), m_pointer(parts.pointer),
      m_tables(parts.tables), m_ui(this), m_historyBoxes(m_ui.txtSpokenMessages, m_tables.history),
      m_cleanUp(m_log, [this] { return m_log.now(); })
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(versionText());
    // Setting an interval does not start a timer. Once started, tmrOnceADay ticks every 60000 ms,
    // that is once a minute, and tmrSayStateAgain once a second.
    tmrOnceADay.setInterval(60000);
    tmrSayStateAgain.setInterval(1000);
    connect(&tmrOnceADay, &QTimer::timeout, this, &frmMain::tmrOnceADay_Timer);
    connect(&tmrSayStateAgain, &QTimer::timeout, this, &frmMain::tmrSayStateAgain_Timer);
    // The contact lists get handle() as a callback, so work they run through it is reported under
    // this form's name like the window's own handlers.
    m_contactLists = std::make_unique<ContactLists>(
        m_ui.contactListControls(), m_tables.buddies, m_parts.contactContext,
        [this](const char* procedure, const std::function<void()>& body) { handle(procedure, body); });
}

// Defaulted here, where the types held by the unique_ptr members are complete; deleting an
// incomplete type would not compile.
frmMain::~frmMain() = default;

// The common path for event handlers: the error guard runs the body and gets the form and
// procedure names for its report. Callers pass lambdas that capture locals by reference, so the
// body has to run before this returns and must not be kept for later.
void frmMain::handle(const char* procedure, const std::function<void()>& body)
{
    m_parts.errors.guard(kFrmMain, QLatin1String(procedure), body);
}

// The number is narrowed to 16 bits, so text numbers must stay at or below 32767; a larger one
// would wrap round to a different number.
QString frmMain::loadText(int number) const
{
    return m_tables.language.LoadText(static_cast<qint16>(number));
}

// The two original-language controls are visible only in development. The data folder is stored in
// a text box that applyUncheckedStates then hides.
void frmMain::prepareControls()
{
    m_ui.cmbOrgLanguage->setVisible(IsDevelopment());
    m_ui.cmdOrgLanguage->setVisible(IsDevelopment());
    m_ui.txtDocumentsAndSettings->setText(m_parts.dataFolder);
    applyUncheckedStates();
}

// Reads back the position FormSave stored. Left and Top are kept in twips and turned into pixels
// only for move(). A negative value becomes 0, and so does one that is not a number, so the window
// never starts left of or above the screen origin.
void frmMain::placeWindow()
{
    cRegistry store = OpenRegistrySection(m_parts.registry, QLatin1String(kSettingsRoot));
    const int left = std::max(0, GetRegistryValue(store, QStringLiteral("Left"), 2, REG_DWORD).toInt());
    const int top = std::max(0, GetRegistryValue(store, QStringLiteral("Top"), 2, REG_DWORD).toInt());
    m_ui.setWindowTwips(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight);
    move(m_ui.geometry().screenToPixels(QPoint(left, top)));
}

void frmMain::showDisclaimer()
{
    m_ui.placeFrame(MainWindowControls::DisclaimerPage, 120, 120);
    m_ui.Frame[MainWindowControls::DisclaimerPage]->raise();
    m_ui.Frame[MainWindowControls::DisclaimerPage]->show();
    {
        // The page menu takes the focus as the window appears, and a list with no
        // current row then makes its first one current, which would open that page
        // under the disclaimer; the page to show is chosen with the pages' places.
        const QSignalBlocker quiet(m_ui.lstMenu);
        m_ui.lstMenu->setCurrentRow(0);
    }
    show();
    // Start-up has not returned to the event loop yet, so pending events are run here to let the
    // window paint. Other queued events run as well, so the members their handlers use must
    // already be set up.
    QCoreApplication::processEvents();
}

// Moves the pages to their normal place, replaces the disclaimer with the spoken words page and,
// if the user chose it, minimizes the window. Minimizing does not hide it yet: addTrayIcon does
// that once there is an icon to bring it back.
void frmMain::placePages()
{
    for (int page = 0; page < MainWindowControls::PageCount; ++page) {
        // Not every page number has a frame, so the array can hold null entries; showPage skips
        // them too.
        if (m_ui.Frame[page])
            m_ui.placeFrame(page, 1800, 120);
    }
    m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : Activated messages box"));
    m_ui.Frame[MainWindowControls::DisclaimerPage]->hide();
    for (int row = 0; row < static_cast<int>(kPageMenu.size()); ++row) {
        if (kPageMenu[row].page == kSpokenWordsPage)
            m_ui.lstMenu->setCurrentRow(row);
    }
    // Called directly because setCurrentRow sends no signal when the row is already current. If
    // the wanted row is 0, which showDisclaimer has selected, the loop above changes nothing and
    // the page would not be shown.
    lstMenu_Click();
    if (m_ui.chkShowStartupScreen->isChecked()) {
        // Minimized means hidden in the tray: where there is none, nothing could bring the window back.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            setWindowState(windowState() | Qt::WindowMinimized);
        else
            m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - No system tray available: the window is shown "
                                                       "instead of minimized"));
    }
}

// Splits the version text at its CR LF and adds the halves as two lines, the first with a leading
// star, the second with one at each end. With the CR at index 5, the first half is characters 0 to
// 4 and the second starts at 7, past both line-end characters.
void frmMain::showSystemVersion()
{
    const QString version = GetOSVersion();
    const qsizetype cr = version.indexOf(QLatin1Char('\r'));
    m_ui.lstMessages->addLine(QLatin1Char('*') + version.left(cr).trimmed());
    m_ui.lstMessages->addLine(QLatin1Char('*') + version.mid(cr + 2).trimmed() + QLatin1Char('*'));
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- start-up steps

void frmMain::applyUncheckedStates()
{
    // The check boxes start unchecked and their handlers run only when the
    // settings change them; the controls that depend on them start as an
    // unchecked box leaves them, so a setting loaded as unchecked shows right.
    m_ui.txtIntroductionText->setEnabled(false);
    m_ui.chkFirstName->setEnabled(false);
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui.chkLogConversationsCleanUp),
          static_cast<QWidget*>(m_ui.lblLogConversationsDaysToKeep),
          static_cast<QWidget*>(m_ui.txtLogConversationsDaysToKeep), static_cast<QWidget*>(m_ui.chkLogDebugCleanUp),
          static_cast<QWidget*>(m_ui.lblLogDebugDaysToKeep), static_cast<QWidget*>(m_ui.txtLogDebugDaysToKeep)})
        control->setEnabled(false);
    // These boxes are hidden but still hold values: the web address, which setAllTextSteps fills
    // in when empty, and the data folder from prepareControls.
    m_ui.txtWebSite->hide();
    m_ui.txtDocumentsAndSettings->hide();
    // Shown only while a version check runs.
    m_ui.txtWebVersion->hide();
    m_ui.txtWinSockStatus->hide();
}

// Lists the language files, picks one from the stored choice and the system's languages, and loads
// it so that loadText has texts to give. With no file at all, or with a damaged one outside
// development, it shows a message and ends the program by throwing ProgramEnd.
void frmMain::LanguageRead()
{
    m_status.setText(QStringLiteral("Reading language settings"));
    m_ui.cmbOrgLanguage->clear();
    if (IsDevelopment()) {
        m_ui.cmbOrgLanguage->addItems(LanguageFile::listOrgLanguages(m_parts.programFolder));
        m_ui.cmbOrgLanguage->setCurrentIndex(0);
    }
    m_ui.cmbLanguage->clear();
    const QStringList languages = LanguageFile::listLanguages(m_parts.programFolder, m_log);
    if (languages.isEmpty()) {
        m_status.close();
        m_boxes.show(LanguageFile::noLanguageFilesMessage(m_parts.programFolder), MsgBox::Critical, QString());
        // The message is the report: the program ends without a second one.
        throw ProgramEnd(QStringLiteral("No language files in ") + m_parts.programFolder +
                         QStringLiteral("/Languages"));
    }
    m_ui.cmbLanguage->addItems(languages);
    m_ui.cmbLanguage->setCurrentIndex(0);

    m_log.DebugWrite(QStringLiteral("LanguageRead"), QStringLiteral("Reading users language from registry"));
    cRegistry store = OpenRegistrySection(m_parts.registry, QLatin1String(kSettingsRoot) + QStringLiteral("\\General"));
    const QString stored = GetRegistryValue(store, QStringLiteral("Language"), 1, REG_SZ).toString();
    const int index = m_ui.cmbLanguage->findText(
        LanguageFile::chooseLanguage(languages, stored, QLocale::system().uiLanguages()), Qt::MatchExactly);
    // findText gives -1 when the chosen name is not in the list; max() turns that into 0, so the
    // first language is taken instead of leaving the box without a selection.
    m_ui.cmbLanguage->setCurrentIndex(std::max(0, index));

    m_log.DebugWrite(QStringLiteral("LanguageRead"), QStringLiteral("Reading language strings"));
    const QString name = m_ui.cmbLanguage->currentText().trimmed();
    const auto result = m_tables.language.ReadLanguage(m_parts.programFolder, name, m_log,
                                                       [this](const QString& text) { m_status.setText(text); });
    // A wrong checksum is always reported here, but in development the program carries on, so a
    // language file can be edited without being refused.
    if (result == LanguageFile::ReadResult::ChecksumWrong) {
        m_status.close();
        m_boxes.show(LanguageFile::damagedMessage(name), MsgBox::Critical, QString());
        if (!IsDevelopment())
            throw ProgramEnd(QStringLiteral("Languagefile for ") + name + QStringLiteral(" is damaged."));
    }
    m_ui.mnuBuddies->setTitle(loadText(112));
    // The list is empty until connectControls has added its first entry, so front() may only be
    // used after this test.
    if (!mnuBuddiesOnLine.isEmpty())
        mnuBuddiesOnLine.front()->setText(loadText(113));
}

// Runs the steps and passes a ProgramError on with this form and procedure named in it, so that
// the report shows where the failure came through.
void frmMain::SetAllText(bool atStartup)
{
    try {
        setAllTextSteps(atStartup);
    } catch (ProgramError& error) {
        throw error.raisedIn(kFrmMain, QStringLiteral("SetAllText"));
    }
}

// Loads the language selected in the combo box and rewrites every text that depends on it. The
// read must come first, since the loadText calls after it take their texts from that table. At
// start-up the status window is left to the caller; on a later language change it is opened and
// closed here.
void frmMain::setAllTextSteps(bool atStartup)
{
    const QString proc = QStringLiteral("SetAlltext");
    m_log.DebugWrite(proc, QStringLiteral("Setting formtext to correct language"));
    // This message still comes from the language loaded before, as the new file is read only in
    // the next step.
    if (!atStartup)
        m_status.StatusForm(true, loadText(100));
    const QString name = m_ui.cmbLanguage->currentText().trimmed();
    // In development a damaged file is accepted here without a message; otherwise the user is told
    // and the program ends.
    if (m_tables.language.ReadLanguage(m_parts.programFolder, name, m_log,
                                       [this](const QString& t) { m_status.setText(t); }) ==
            LanguageFile::ReadResult::ChecksumWrong &&
        !IsDevelopment()) {
        m_status.close();
        m_boxes.show(LanguageFile::damagedMessage(name), MsgBox::Critical, QString());
        throw ProgramEnd(QStringLiteral("Languagefile for ") + name + QStringLiteral(" is damaged."));
    }

    // Qt's own texts and the speech service follow the language file.
    emit languageApplied(name);

    m_log.DebugWrite(proc, QStringLiteral("AboutBox"));
    m_status.setText(loadText(88));
    QStringList about{versionText(), QString(), loadText(125), QString(), loadText(126)};
    QString joined;
    // Texts 127 to 133 are seven pieces of one paragraph and are joined without a separator, so
    // any blank between them has to be in the language file. The other entries of the list become
    // lines of their own, and an empty string gives a blank line.
    for (int n = 127; n <= 133; ++n)
        joined += loadText(n);
    about << joined << loadText(134) << QString() << loadText(135) << QStringLiteral("\tThe Parlavox developers")
          << QStringLiteral("\thttps://parlavox.example.org/authors") << loadText(136)
          << QStringLiteral("\tThe Parlavox translators")
          << QStringLiteral("\thttps://parlavox.example.org/translations") << loadText(137)
          << QStringLiteral("\thttps://parlavox.example.org/support") << loadText(138)
          << QStringLiteral("\thttps://parlavox.example.org/feedback");
    m_ui.txtAbout->setPlainText(about.join(QLatin1Char('\n')));

    m_log.DebugWrite(proc, QStringLiteral("Disclaimer (English)"));
    // The wording is fixed in the code and not taken from the language file, so a change of
    // language leaves it in English.
    m_ui.txtDisclaimer->setPlainText(QStringLiteral(
        "Parlavox is free software. It is provided \"as is\", without warranty of any kind, express or implied, "
        "including but not limited to the warranties of merchantability, fitness for a particular purpose and "
        "non-infringement.\n\nIn no event shall the authors be liable for any claim, damages or other liability "
        "arising from the use of this program.\n\nParlavox reads your messages aloud. Anyone near your speakers "
        "can hear them. Conversation and debug logs, when switched on, hold your messages on disk."));

    m_log.DebugWrite(QStringLiteral("SetAllText"), QStringLiteral("Labels and textboxes"));
    // Throws ProgramError when a control named in the table does not exist. Renaming a control in
    // the form therefore means changing the table too, or the steps below are never reached.
    applyWindowTexts(this, [this](int n) { return loadText(n); });
    m_ui.mnuBuddies->setTitle(loadText(112));
    m_ui.setWindowTwips(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight);
    setWindowTitle(versionText());
    // The user's own introduction survives the start; a new language brings its own.
    if (!atStartup || m_ui.txtIntroductionText->text().isEmpty())
        m_ui.txtIntroductionText->setText(loadText(11));
    m_ui.txtIntroductionText->setCursorPosition(0); // show a long introduction from its start
    // The web address is a setting too: only an empty box gets the product's address.
    if (m_ui.txtWebSite->text().trimmed().isEmpty()) {
        // The address is looked up by control name in the settings table, so the default is kept
        // in one place. Without a matching entry the box stays empty.
        for (const SettingEntry& entry : settingsTable()) {
            if (QLatin1String(entry.control) == QLatin1String("txtWebSite"))
                m_ui.txtWebSite->setText(QLatin1String(entry.emptyValue));
        }
    }
    m_historyBoxes.clear();
    for (QLineEdit* box :
         {m_ui.txtBuddyNamesFriendlyName, m_ui.txtBuddyNamesName, m_ui.txtBuddyNamesEmail, m_ui.txtBuddyNamesStatus})
        box->clear();

    Abbreviations::ensureUserFile(m_parts.dataFolder, m_parts.programFolder + QStringLiteral("/Parlavox.Txt"));
    m_ui.cmdEmoticons->setToolTip(GetText(loadText(67), Abbreviations::userFilePath(m_parts.dataFolder)));
    m_ui.cmdLanguage->setToolTip(loadText(101));
    BuildMenu();
    if (!atStartup)
        m_status.close();
}

// Refills the menu in the current language and keeps the selected row. Signals are blocked because
// clearing and refilling change the current row, which would otherwise run lstMenu_Click and
// switch pages. Items must be added in the order of kPageMenu, since lstMenu_Click uses the row as
// an index into it.
void frmMain::BuildMenu()
{
    const int current = m_ui.lstMenu->currentRow();
    const QSignalBlocker blocker(m_ui.lstMenu);
    m_ui.lstMenu->clear();
    for (const PageMenuEntry& entry : kPageMenu)
        m_ui.lstMenu->addItem(loadText(entry.text));
    if (current >= 0)
        m_ui.lstMenu->setCurrentRow(current);
}

// Reloads the abbreviations from the data folder. At start-up only the text of the status window
// changes; later the window is opened for the read and closed again. The two SetHourglass calls
// form a pair on a nesting counter, so an hourglass set by a caller remains.
void frmMain::EmoticonRead(bool atStartup)
{
    m_pointer.SetHourglass(true);
    if (atStartup)
        m_status.setText(loadText(93));
    else
        m_status.StatusForm(true, loadText(93));
    m_tables.abbreviations.EmoticonRead(m_parts.dataFolder, m_log);
    m_pointer.SetHourglass(false);
    if (!atStartup)
        m_status.close();
}

void frmMain::addTrayIcon()
{
    m_tray = createTrayIcon(this, m_ui.mPopupSys);
    // A single or double click on the icon brings the window back. Other reasons, such as the
    // click that opens the context menu, are ignored.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        handle("Form_MouseMove", [&] {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                restoreWindow();
        });
    });
    // aboutToShow comes before the menu is drawn, so what ShowBuddies changes is already in it
    // when it opens.
    connect(m_ui.mPopupSys, &QMenu::aboutToShow, this, [this] { handle("Form_MouseMove", [&] { ShowBuddies(); }); });
    // The picture and tip are set before the icon is shown; Qt does not show a tray icon that has
    // no picture.
    refreshTrayIcon();
    showTrayIcon(m_tray);
    // Start-up minimizes the window before the icon exists: hide it now.
    if (isMinimized())
        Form_Resize();
}

// Copies the window's icon and title to the tray. Before addTrayIcon there is nothing to update,
// and the call does nothing.
void frmMain::refreshTrayIcon()
{
    if (!m_tray)
        return;
    m_tray->setIcon(windowIcon());
    m_tray->setToolTip(trayTip(windowTitle()));
}

void frmMain::showKeyStatus(const QString& text)
{
    // A change of the line is logged: it is where the user learns how the keys stand.
    if (text != m_ui.lblKeyStatus->text()) {
        // A failed log write is dropped on purpose: the user must still see the new line on the
        // window.
        try {
            m_log.DebugWrite(QStringLiteral("HotKeys"), QStringLiteral("Keys line: ") + text);
        } catch (const ProgramError&) {
        }
    }
    m_ui.lblKeyStatus->setText(text);
    // An empty text hides the line altogether.
    m_ui.lblKeyStatus->setVisible(!text.isEmpty());
}

void frmMain::hideTrayIcon()
{
    if (m_tray)
        m_tray->hide();
}

// Connects the controls to their handlers. Call it once: a second call would connect the signals
// again, so each click would run its handler twice, and would add another entry to the buddies
// menu.
void frmMain::connectControls()
{
    // The lambda keeps the procedure pointer for as long as the connection lives, so the name must
    // be a string literal, not a temporary buffer.
    auto onToggle = [this](QCheckBox* box, const char* procedure, void (frmMain::*handler)()) {
        connect(box, &QCheckBox::toggled, this,
                [this, procedure, handler] { handle(procedure, [&] { (this->*handler)(); }); });
    };
    onToggle(m_ui.chkDebug, "chkDebug_Click", &frmMain::chkDebug_Click);
    onToggle(m_ui.chkStartWithWindows, "chkStartWithWindows_Click", &frmMain::chkStartWithWindows_Click);
    onToggle(m_ui.chkFinishSentence, "chkFinishSentence_Click", &frmMain::chkFinishSentence_Click);
    // For this box and the two after it the window only passes the new state on as a signal;
    // acting on it is left to the receiver.
    connect(m_ui.chkScrollLock, &QCheckBox::toggled, this,
            [this](bool on) { handle("chkScrollLock_Click", [&] { emit stopKeyChosen(on); }); });
    connect(m_ui.chkUseSapi5, &QCheckBox::toggled, this,
            [this](bool on) { handle("chkUseSapi5_Click", [&] { emit speechServiceChosen(on); }); });
    connect(m_ui.chkSpeakNotifications, &QCheckBox::toggled, this,
            [this](bool on) { handle("chkSpeakNotifications_Click", [&] { emit notificationsChosen(on); }); });
    onToggle(m_ui.chkIntroduce, "chkIntroduce_Click", &frmMain::chkIntroduce_Click);
    onToggle(m_ui.chkIntroduceUser, "chkIntroduceUser_Click", &frmMain::chkIntroduceUser_Click);
    onToggle(m_ui.chkSaveConversations, "chkSaveConversations_Click", &frmMain::chkSaveConversations_Click);
    onToggle(m_ui.chkLogConversationsCleanUp, "chkLogConversationsCleanUp_Click",
             &frmMain::chkLogConversationsCleanUp_Click);
    onToggle(m_ui.chkLogDebugCleanUp, "chkLogDebugCleanUp_Click", &frmMain::chkLogDebugCleanUp_Click);
    onToggle(m_ui.chkUseRepeat, "chkUseRepeat_Click", &frmMain::chkUseRepeat_Click);
    onToggle(m_ui.chkUseMyNamesInsteadOfBuddyNames, "chkUseMyNamesInsteadOfBuddyNames_Click",
             &frmMain::chkUseMyNamesInsteadOfBuddyNames_Click);
    // The mute handler skips its own failures.
    connect(m_ui.chkMute, &QCheckBox::toggled, this, &frmMain::chkMute_Click);
    connect(m_ui.mnuMute, &QAction::triggered, this, [this] { handle("mnuMute_Click", [&] { mnuMute_Click(); }); });
    connect(m_ui.mPopRestore, &QAction::triggered, this,
            [this] { handle("mPopRestore_Click", [&] { restoreWindow(); }); });
    connect(m_ui.mPopExit, &QAction::triggered, this, [this] {
        // Exit has to work even when the log cannot be written, so a logging error is swallowed
        // and the quit request goes out regardless.
        try {
            m_log.DebugWrite(QStringLiteral("PopupMenu"), QStringLiteral("Exit selected from popupmenu"));
        } catch (const ProgramError&) {
        }
        emit quitRequested();
    });

    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because the loop variable is gone by the time a button is
        // clicked.
        connect(m_ui.cmdDefaults[i], &QPushButton::clicked, this,
                [this, i] { handle("cmdDefaults_Click", [&] { cmdDefaults_Click(i); }); });
    }
    // Reported under modFunctions and SaveAllSettings, not under this form, which is why handle()
    // is not used. The signal sits inside the guarded body, so a save that throws does not
    // announce the choices as applied.
    connect(m_ui.cmdSaveSettings, &QPushButton::clicked, this, [this] {
        m_parts.errors.guard(QStringLiteral("modFunctions"), QStringLiteral("SaveAllSettings"), [&] {
            m_parts.settings.SaveAllSettings();
            emit choicesApplied();
        });
    });
    connect(m_ui.cmdEmoticons, &QPushButton::clicked, this,
            [this] { handle("cmdEmoticons_Click", [&] { cmdEmoticons_Click(); }); });
    connect(m_ui.cmdLanguage, &QPushButton::clicked, this,
            [this] { handle("cmdLanguage_Click", [&] { cmdLanguage_Click(); }); });
    connect(m_ui.cmdOrgLanguage, &QPushButton::clicked, this,
            [this] { handle("cmdOrgLanguage_Click", [&] { cmdOrgLanguage_Click(); }); });
    connect(m_ui.cmdSpeedTestMale, &QPushButton::clicked, this,
            [this] { handle("cmdSpeedTestMale_Click", [&] { emit speedTestRequested(true); }); });
    connect(m_ui.cmdSpeedTestFemale, &QPushButton::clicked, this,
            [this] { handle("cmdSpeedTestFemale_Click", [&] { emit speedTestRequested(false); }); });
    connect(m_ui.cmdUpdate, &QPushButton::clicked, this,
            [this] { handle("cmdUpdate_Click", [&] { emit updateCheckRequested(true); }); });
    connect(m_ui.cmdWebSite, &QPushButton::clicked, this,
            [this] { handle("cmdWebSite_Click", [&] { cmdWebSite_Click(); }); });
    connect(m_ui.cmdOK, &QPushButton::clicked, this, [this] { handle("cmdOK_Click", [&] { cmdOK_Click(); }); });
    // This signal also follows keyboard moves and setCurrentRow calls in code, not just clicks, so
    // code that changes the row without wanting a page switch has to block the list's signals.
    connect(m_ui.lstMenu, &QListWidget::currentRowChanged, this,
            [this] { handle("lstMenu_Click", [&] { lstMenu_Click(); }); });
    connect(m_ui.lstMessages, &SpokenWordsList::lineDoubleClicked, this, [this](const QString& line) {
        handle("lstMessages_DblClick", [&] { showLineInMessageBox(line); });
    });

    // Events for these boxes go through this window's eventFilter before the box itself sees them.
    for (QLineEdit* box : {m_ui.txtTalkSpeedMale, m_ui.txtTalkSpeedFemale, m_ui.txtTalkVolumeMale,
                           m_ui.txtTalkVolumeFemale, m_ui.txtLogConversationsDaysToKeep, m_ui.txtLogDebugDaysToKeep})
        box->installEventFilter(this);
    for (QLineEdit* box : m_ui.txtSpokenMessages)
        box->installEventFilter(this);

    // The same key state is handed to the filters of all four combo boxes, so it has to exist
    // before the loop that creates them.
    m_comboKeys = std::make_unique<ComboKeyState>();
    // A voice chosen by typing reaches the speaker through the list's own change signals.
    for (QComboBox* box : {m_ui.cmbVoiceMale, m_ui.cmbVoiceFemale, m_ui.cmbLanguage, m_ui.cmbOrgLanguage})
        new TypeAheadComboFilter(box, *m_comboKeys);

    // The first entry stands for being offline: ticked, and disabled so it cannot be chosen. It
    // must stay at the front of the list, because LanguageRead translates whatever is there.
    mnuBuddiesOnLine.append(m_ui.mnuBuddies->addAction(QStringLiteral("OffLine")));
    mnuBuddiesOnLine.front()->setCheckable(true);
    mnuBuddiesOnLine.front()->setChecked(true);
    mnuBuddiesOnLine.front()->setEnabled(false);
    connectOptionSignals();
}

// Links the controls straight to signals, without handle(). Boxes that also have a handler, such
// as chkIntroduceUser, were connected to it earlier in connectControls. Qt calls connections in
// the order they were made, so the handler finishes before the change is announced.
void frmMain::connectOptionSignals()
{
    // Every change of a box a message follows is pushed at once, each keystroke included.
    for (QCheckBox* box : {m_ui.chkNotifyNewEmail, m_ui.chkDoNotSpeakMessage, m_ui.chkIntroduceUser,
                           m_ui.chkUseMyNamesInsteadOfBuddyNames, m_ui.chkFirstName, m_ui.chkNotifyUserState,
                           m_ui.chkNewVersionMessenger, m_ui.chkNewVersionParlavox, m_ui.chkSpeakNotifications})
        connect(box, &QCheckBox::toggled, this, &frmMain::messengerOptionsChanged);
    for (QLineEdit* box :
         {m_ui.txtSays, m_ui.txtOnline, m_ui.txtOffline, m_ui.txtAway, m_ui.txtBusy, m_ui.txtNotificationApps})
        connect(box, &QLineEdit::textChanged, this, &frmMain::messengerOptionsChanged);
    connect(m_ui.chkMute, &QCheckBox::toggled, this, &frmMain::speakingOptionsChanged);
    // toggled is sent when a button goes off as well as on, so switching between the two can
    // announce the change twice; receivers should cope with repeats.
    connect(m_ui.optFemale, &QRadioButton::toggled, this, &frmMain::speakingOptionsChanged);
    connect(m_ui.optMale, &QRadioButton::toggled, this, &frmMain::speakingOptionsChanged);
}

// ---------------------------------------------------------------- shutdown

void frmMain::closeEvent(QCloseEvent* event)
{
    // With a tray icon showing, the close box puts the window in the tray, as minimizing
    // does, and speaking goes on; Exit in the tray menu ends the program.
    if (m_loaded && !m_exiting && m_tray && QSystemTrayIcon::isSystemTrayAvailable()) {
        // The event is refused before the guarded call, so the window stays open even if
        // closeToTray fails part way.
        event->ignore();
        handle("Form_QueryUnLoad", [&] { closeToTray(); });
        return;
    }
    // Reached while start-up is unfinished, when the program is already exiting, or when there is
    // no tray to go to. Closing the window then means ending the program.
    emit quitRequested();
    event->accept();
}

void frmMain::closeToTray()
{
    m_log.DebugWrite(QStringLiteral("Form_QueryUnLoad"), QStringLiteral("Close box: the window goes to the tray"));
    // Setting the state is enough: the change event leads to Form_Resize, which hides the window
    // when a tray is available.
    setWindowState(windowState() | Qt::WindowMinimized);
    cRegistry store = OpenRegistrySection(m_parts.registry, QLatin1String(kSettingsRoot) + QStringLiteral("\\General"));
    const QString shown = QStringLiteral("CloseToTrayShown");
    if (GetRegistryValue(store, shown, 1, REG_SZ).toString() == QLatin1String("1"))
        return;
    // Said once in a profile: a user who closes the window need not think speaking has ended.
    m_log.DebugWrite(QStringLiteral("Form_QueryUnLoad"), QStringLiteral("Tray message: Parlavox keeps running"));
    m_tray->showMessage(QLatin1String(kProgramTitle), loadText(235), QSystemTrayIcon::Information);
    // Only the exact value "1" counts as shown. It is written after the message, so a failure
    // before this line means the message appears again at the next close.
    SetRegistryValue(QStringLiteral("1"), store, shown, 1, REG_SZ);
}

// Stores the window position in twips for placeWindow. A minimized window is skipped because its
// position is not the one to restore, and nothing is saved until m_loaded is set, so start-up
// cannot overwrite the stored place.
void frmMain::FormSave()
{
    if (isMinimized() || !m_loaded)
        return;
    const QString proc = QStringLiteral("Form_Resize");
    QPoint place = pos();
    m_log.DebugWrite(proc,
                     QStringLiteral("VisibleForm Left = ") + QString::number(m_ui.geometry().screenToTwips(place.x())));
    m_log.DebugWrite(proc,
                     QStringLiteral("VisibleForm Top = ") + QString::number(m_ui.geometry().screenToTwips(place.y())));
    // A window partly off the left or top edge is moved back before saving: (-30, 40) becomes (0,
    // 40). The two log lines above still show the position as it was found.
    if (place.x() < 0 || place.y() < 0) {
        place = QPoint(std::max(0, place.x()), std::max(0, place.y()));
        move(place);
    }
    const QPoint twips = m_ui.geometry().screenToTwips(place);
    cRegistry store = OpenRegistrySection(m_parts.registry, QLatin1String(kSettingsRoot));
    SetRegistryValue(qint32(twips.x()), store, QStringLiteral("Left"), 2, REG_DWORD);
    SetRegistryValue(qint32(twips.y()), store, QStringLiteral("Top"), 2, REG_DWORD);
}

// State changes before m_loaded is set are not handled here; addTrayIcon calls Form_Resize itself
// for a window that start-up minimized.
void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_loaded)
        handle("Form_Resize", [&] { Form_Resize(); });
}

// Form_Resize sets the fixed size again, which can cause another resize event. That one finds the
// expected size and stops, so the two do not call each other without end.
void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize from outside (another program, a window manager that ignores the
    // fixed size) is put back and the position saved.
    if (m_loaded && isVisible() && !isMinimized() &&
        size() != m_ui.geometry().windowClientPixels(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight))
        handle("Form_Resize", [&] { Form_Resize(); });
}

// Handles both directions of a state change. A minimized window announces the current choices and,
// with a tray, is hidden by a zero timer, which waits until the event being handled has finished.
// A visible one gets its fixed size back and its position saved. The caption is renewed in either
// case.
void frmMain::Form_Resize()
{
    if (isMinimized()) {
        m_log.DebugWrite(QStringLiteral("FormResize"), QStringLiteral("Form is minimized"));
        m_log.DebugWrite(QStringLiteral("Form_Resize"),
                         QStringLiteral("MinimizedForm Left = ") + QString::number(m_ui.geometry().screenToTwips(x())));
        m_log.DebugWrite(QStringLiteral("Form_Resize"),
                         QStringLiteral("MinimizedForm Top = ") + QString::number(m_ui.geometry().screenToTwips(y())));
        emit choicesApplied();
        // Only the tray icon stays; without a tray the window stays iconified in the task list.
        if (m_tray && QSystemTrayIcon::isSystemTrayAvailable())
            QTimer::singleShot(0, this, &QWidget::hide);
        else
            m_log.DebugWrite(QStringLiteral("Form_Resize"),
                             QStringLiteral("No system tray available: the window stays in the task list"));
    } else {
        m_log.DebugWrite(QStringLiteral("FormResize"), QStringLiteral("Form is visible"));
        m_ui.setWindowTwips(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight);
        FormSave();
    }
    setCaption();
}

void frmMain::restoreWindow()
{
    // A window manager that withdrew the minimized window leaves it marked to
    // come back iconified: the first restore would minimize it again at once.
    if (!isVisible())
        clearIconicStartHint(this);
    // Removes only the minimized flag and keeps others. The state is changed before show(), so the
    // window does not reappear iconified.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    // raise() puts the window above the others and activateWindow() asks for the keyboard focus;
    // neither does the other's work.
    raise();
    activateWindow();
}

QString frmMain::captionText() const
{
    // Text 1 is added while online and text 2 while offline. They follow the version directly, so
    // any separating blank must come from the language text.
    return versionText() + loadText(m_tables.speaking.online ? 1 : 2);
}

void frmMain::setCaption()
{
    setWindowTitle(captionText());
}

// ---------------------------------------------------------------- pages

void frmMain::showPage(int page)
{
    // The disclaimer sits at 120 from the left and is the only page with OK enabled. Other pages
    // start at 1800, which leaves the space on their left free.
    const bool disclaimer = page == MainWindowControls::DisclaimerPage;
    if (!disclaimer) {
        m_ui.Frame[MainWindowControls::DisclaimerPage]->hide();
        m_ui.placeFrame(page, 1800, 120);
        m_ui.cmdOK->setEnabled(false);
    } else {
        m_ui.placeFrame(page, 120, 120);
        m_ui.cmdOK->setEnabled(true);
    }
    // One frame at most ends up visible and enabled. Missing frames are skipped, but the requested
    // page must have one, as it is used without a test before and after this loop.
    for (int i = 0; i < MainWindowControls::PageCount; ++i) {
        if (!m_ui.Frame[i])
            continue;
        m_ui.Frame[i]->setEnabled(i == page);
        m_ui.Frame[i]->setVisible(i == page);
    }
    m_ui.Frame[page]->raise();
    // Pages 4, 5 and 6 have their contact lists filled again each time they are shown, so they
    // reflect the current data.
    if (page == 6 || page == 5 || page == 4)
        m_contactLists->fillAll();
}

// Shows the page of the current row, translating the row to a page number through kPageMenu. An
// empty or unselected list gives row -1 and is ignored. Each switch also announces the choices as
// applied.
void frmMain::lstMenu_Click()
{
    const int row = m_ui.lstMenu->currentRow();
    if (row < 0 || row >= static_cast<int>(kPageMenu.size()))
        return;
    showPage(kPageMenu[row].page);
    emit choicesApplied();
}

// Accepts the disclaimer and goes to the first menu entry. When row 0 is already current, as
// showDisclaimer leaves it, selecting it again would send no signal, so lstMenu_Click is called
// directly.
void frmMain::cmdOK_Click()
{
    emit choicesApplied();
    m_ui.Frame[MainWindowControls::DisclaimerPage]->hide();
    if (m_ui.lstMenu->currentRow() != 0)
        m_ui.lstMenu->setCurrentRow(0); // switches through lstMenu_Click
    else
        lstMenu_Click();
}

} // namespace parlavox
