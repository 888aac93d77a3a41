#include "shell/frmMain.h"

#include "contacts/BuddyListFile.h"
#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/Version.h"
#include "localisation/ComboKeyState.h"
#include "localisation/LanguageCodes.h"
#include "localisation/QtTranslation.h"
#include "localisation/TypeAheadComboFilter.h"
#include "messenger/MessengerClient.h"
#include "messenger/NotificationSource.h"
#include "messenger/StateTable.h"
#include "platform/HotKeyControl.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowHints.h"
#include "settings/Registry.h"
#include "settings/RegistryConstants.h"
#include "settings/SettingsTable.h"
#include "shell/PageMenu.h"
#include "shell/SmallServices.h"
#include "shell/SpokenWordsList.h"
#include "shell/TrayIcon.h"
#include "shell/WindowTexts.h"
#include "speech/SpeechEngineChoice.h"
#include "shell/VoiceLists.h"
#include "update/VersionCheck.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QDir>
#include <QSystemTrayIcon>
#include <QUrl>
#include <cstdio>
#include <utility>

namespace parlavox {

namespace {

const QString kFrmMain = QStringLiteral("frmMain");
const QString kFormLoad = QStringLiteral("Form_Load");
const QString kCrLf = QStringLiteral("\r\n");

constexpr int kSpokenWordsPage = 8;

} // namespace

frmMain::frmMain(StartOptions options)
    : m_options(options), m_ui(this), m_dataFolder(), m_programFolder(programFolder()), m_log(QString()),
      m_boxes(createMessageBoxes(this)), m_status(m_pointer), m_errors(m_log, *m_boxes, [this] { m_status.close(); }),
      m_settings(m_registry, *this, m_log), m_tables(*this, *m_boxes, this),
      m_road(m_tables.abbreviations, m_log,
             [this](const char* procedure, const std::function<void()>& body) { handle(procedure, body); }),
      m_historyBoxes(m_ui.txtSpokenMessages, m_tables.history), m_qtTranslation(std::make_unique<QtTranslation>())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(versionText());
    tmrOnceADay.setInterval(60000);
    tmrSayStateAgain.setInterval(1000);
    connect(&tmrOnceADay, &QTimer::timeout, this, &frmMain::tmrOnceADay_Timer);
    connect(&tmrSayStateAgain, &QTimer::timeout, this, &frmMain::tmrSayStateAgain_Timer);
    // A settings file that can only be read: the program runs on its values;
    // every save is skipped and logged, and the user is told once.
    m_registry.setSkippedWriteHandler([this, told = false](const QString& what) mutable {
        m_log.DebugWrite(QStringLiteral("cRegistry"),
                         QStringLiteral("Not saved, the settings file can only be read: ") + what);
        if (std::exchange(told, true))
            return;
        m_boxes->show(QStringLiteral("The settings file %1 can only be read. Parlavox goes on with the settings "
                                     "stored in it, but changes will not be kept.")
                          .arg(QDir::toNativeSeparators(m_registry.path())),
                      MsgBox::Exclamation, QString());
    });
}

frmMain::~frmMain() = default;

void frmMain::handle(const char* procedure, const std::function<void()>& body)
{
    m_errors.guard(kFrmMain, QLatin1String(procedure), body);
}

void frmMain::pumpEvents()
{
    QCoreApplication::processEvents();
}

bool frmMain::Form_Load()
{
    // 1, 2: flags and history.
    m_exiting = false;
    m_log.setEnabled(true);
    m_tables.history.clear();

    bool keepRunning = true;
    try {
        // 3: the data folder and its subfolders.
        m_dataFolder = dataFolderPath();
        m_log = DebugLog(m_dataFolder);
        createDataFolders(m_dataFolder);

        // 4: the separator line and the version.
        m_log.DebugWrite(kFormLoad, QStringLiteral(" "));
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Initializing ") + versionText());

        // 5: one instance per user.
        if (!m_instance.acquire()) {
            m_log.DebugWrite(kFormLoad, QStringLiteral("Already active, terminating"));
            return false;
        }

        // 6, 7
        m_pointer.SetHourglass(true);
        m_status.StatusForm(true, QStringLiteral("Initializing..."));
        m_ui.cmbOrgLanguage->setVisible(IsDevelopment());
        m_ui.cmdOrgLanguage->setVisible(IsDevelopment());
        m_ui.txtDocumentsAndSettings->setText(m_dataFolder);
        applyUncheckedStates();

        // 8: the window position (twips).
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form position"));
        {
            cRegistry store = OpenRegistrySection(m_registry, QLatin1String(kSettingsRoot));
            const int left = std::max(0, GetRegistryValue(store, QStringLiteral("Left"), 2, REG_DWORD).toInt());
            const int top = std::max(0, GetRegistryValue(store, QStringLiteral("Top"), 2, REG_DWORD).toInt());
            m_ui.setWindowTwips(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight);
            move(m_ui.geometry().screenToPixels(QPoint(left, top)));
        }

        connectControls();
        setUpHotKeys();

        // 9: languages.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Building language list from ") + m_programFolder +
                                        QStringLiteral("/Languages/"));
        LanguageRead();

        // 10: every other setting and the contact list.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Reading all other settings from registry"));
        m_settings.GetAllSettings();
        // From here on the debug log follows the user's choice.
        m_log.setEnabled(m_ui.chkDebug->isChecked() || m_options.debugOnCommandLine);
        const QString recovery = m_registry.takeRecoveryNotice();
        if (!recovery.isEmpty())
            m_boxes->show(recovery, MsgBox::Exclamation, QString());
        m_status.setText(loadText(87));

        // 11
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Setting form text"));
        SetAllText(true);

        // 12: the disclaimer over the page menu; the window appears.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Activate disclaimer"));
        m_ui.placeFrame(MainWindowControls::DisclaimerPage, 120, 120);
        m_ui.Frame[MainWindowControls::DisclaimerPage]->raise();
        m_ui.Frame[MainWindowControls::DisclaimerPage]->show();
        {
            // The page menu takes the focus as the window appears, and a list with no
            // current row then makes its first one current, which would open that page
            // under the disclaimer; the page to show is chosen at step 20.
            const QSignalBlocker quiet(m_ui.lstMenu);
            m_ui.lstMenu->setCurrentRow(0);
        }
        show();
        pumpEvents();

        // 13: the messenger client.
        m_status.setText(loadText(89));
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Initialize Messenger object"));
        createMessenger();
        m_status.setText(loadText(90));

        // 14 - 16: the speech engine and its voices.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Initialize Speech object"));
        createSpeechEngine();
        m_status.setText(loadText(91));
        m_voiceLists = std::make_unique<VoiceLists>(
            *m_voice, VoiceControls{m_ui.cmbVoiceMale, m_ui.txtTalkSpeedMale, m_ui.txtTalkVolumeMale},
            VoiceControls{m_ui.cmbVoiceFemale, m_ui.txtTalkSpeedFemale, m_ui.txtTalkVolumeFemale}, m_log,
            [this](const QString& name) {
                cRegistry voices =
                    OpenRegistrySection(m_registry, QLatin1String(kSettingsRoot) + QStringLiteral("\\Voices"));
                return GetRegistryValue(voices, name, 1, REG_SZ).toString();
            });
        m_voiceLists->fill();

        // 17: the local user's state.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Checking Messenger state"));
        m_status.setText(loadText(92));
        checkMessengerState();

        // 18, 19
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : activate menu"));
        BuildMenu();
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Reading abbreviations"));
        EmoticonRead(true);

        // 20, 21: the pages in place, the spoken words showing.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : cleanup"));
        m_status.setText(loadText(94));
        for (int page = 0; page < MainWindowControls::PageCount; ++page) {
            if (m_ui.Frame[page])
                m_ui.placeFrame(page, 1800, 120);
        }
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : Activated messages box"));
        m_ui.Frame[MainWindowControls::DisclaimerPage]->hide();
        for (int row = 0; row < static_cast<int>(kPageMenu.size()); ++row) {
            if (kPageMenu[row].page == kSpokenWordsPage)
                m_ui.lstMenu->setCurrentRow(row);
        }
        lstMenu_Click();
        if (m_ui.chkShowStartupScreen->isChecked()) {
            // Minimized means hidden in the tray: where there is none, nothing could bring the window back.
            if (QSystemTrayIcon::isSystemTrayAvailable())
                setWindowState(windowState() | Qt::WindowMinimized);
            else
                m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - No system tray available: the window is shown "
                                                           "instead of minimized"));
        }

        // 22, 23
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Creating tray-icon"));
        m_status.setText(loadText(95));
        addTrayIcon();
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Voice : setting flags"));
        m_status.setText(loadText(96));
        chkFinishSentence_Click();

        // 24: the system's version in the spoken words.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : Show Windows version"));
        m_status.setText(loadText(108));
        {
            const QString version = GetOSVersion();
            const qsizetype cr = version.indexOf(QLatin1Char('\r'));
            m_ui.lstMessages->addLine(QLatin1Char('*') + version.left(cr).trimmed());
            m_ui.lstMessages->addLine(QLatin1Char('*') + version.mid(cr + 2).trimmed() + QLatin1Char('*'));
        }
        pumpEvents();

        // 25: the introduction, spoken even while signed out.
        m_status.setText(loadText(107));
        if (m_ui.chkIntroduce->isChecked()) {
            m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Speaking introduction"));
            const bool online = m_tables.speaking.online;
            m_tables.speaking.online = true;
            m_road.Speak(m_ui.txtIntroductionText->text(), false, QString(), false);
            m_tables.speaking.online = online;
        }

        // 26, 27
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : Modifying tray-icon"));
        m_status.setText(loadText(109));
        refreshTrayIcon();
        ocxHotKeySilent->setEnabled(m_ui.chkScrollLock->isChecked());
        chkUseMyNamesInsteadOfBuddyNames_Click();
        if (m_ui.chkNewVersionParlavox->isChecked() && m_tables.speaking.online)
            UpdateCheck(false);

        // 28
        m_status.setText(loadText(110));
        m_status.close();
        m_pointer.ClearHourglass();
        m_loaded = true;
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Completed"));
        m_instance.serve(*this);
        if (m_shutdownPending)
            QTimer::singleShot(0, this, &frmMain::shutdown);
    } catch (const ProgramEnd& end) {
        m_errors.EndProgram(kFrmMain, kFormLoad, end.reason());
        keepRunning = false;
    } catch (const ProgramError& error) {
        try {
            m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Error in formload :") + signBlank(error.number()));
        } catch (const ProgramError&) {
        }
        m_errors.report(kFrmMain, kFormLoad, error);
        keepRunning = false;
    } catch (const std::exception& error) {
        // Not one of ours (out of memory, a library's own exception): reported the same way.
        const ProgramError wrapped(5, QString::fromLocal8Bit(error.what()));
        try {
            m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Error in formload :") + signBlank(wrapped.number()));
        } catch (const ProgramError&) {
        }
        m_errors.ErrorHandler(kFrmMain, kFormLoad, wrapped.number(), wrapped.description(), wrapped.source());
        keepRunning = false;
    }
    return keepRunning;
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
    m_ui.txtWebSite->hide();
    m_ui.txtDocumentsAndSettings->hide();
    // Shown only while a version check runs.
    m_ui.txtWebVersion->hide();
    m_ui.txtWinSockStatus->hide();
}

void frmMain::LanguageRead()
{
    m_status.setText(QStringLiteral("Reading language settings"));
    m_ui.cmbOrgLanguage->clear();
    if (IsDevelopment()) {
        m_ui.cmbOrgLanguage->addItems(LanguageFile::listOrgLanguages(m_programFolder));
        m_ui.cmbOrgLanguage->setCurrentIndex(0);
    }
    m_ui.cmbLanguage->clear();
    const QStringList languages = LanguageFile::listLanguages(m_programFolder, m_log);
    if (languages.isEmpty()) {
        m_status.close();
        m_boxes->show(LanguageFile::noLanguageFilesMessage(m_programFolder), MsgBox::Critical, QString());
        // The message is the report: the program ends without a second one.
        throw ProgramEnd(QStringLiteral("No language files in ") + m_programFolder + QStringLiteral("/Languages"));
    }
    m_ui.cmbLanguage->addItems(languages);
    m_ui.cmbLanguage->setCurrentIndex(0);

    m_log.DebugWrite(QStringLiteral("LanguageRead"), QStringLiteral("Reading users language from registry"));
    cRegistry store = OpenRegistrySection(m_registry, QLatin1String(kSettingsRoot) + QStringLiteral("\\General"));
    const QString stored = GetRegistryValue(store, QStringLiteral("Language"), 1, REG_SZ).toString();
    const int index = m_ui.cmbLanguage->findText(
        LanguageFile::chooseLanguage(languages, stored, QLocale::system().uiLanguages()), Qt::MatchExactly);
    m_ui.cmbLanguage->setCurrentIndex(std::max(0, index));

    m_log.DebugWrite(QStringLiteral("LanguageRead"), QStringLiteral("Reading language strings"));
    const QString name = m_ui.cmbLanguage->currentText().trimmed();
    const auto result = m_tables.language.ReadLanguage(m_programFolder, name, m_log,
                                                       [this](const QString& text) { m_status.setText(text); });
    if (result == LanguageFile::ReadResult::ChecksumWrong) {
        m_status.close();
        m_boxes->show(LanguageFile::damagedMessage(name), MsgBox::Critical, QString());
        if (!IsDevelopment())
            throw ProgramEnd(QStringLiteral("Languagefile for ") + name + QStringLiteral(" is damaged."));
    }
    m_ui.mnuBuddies->setTitle(loadText(112));
    if (!mnuBuddiesOnLine.isEmpty())
        mnuBuddiesOnLine.front()->setText(loadText(113));
}

void frmMain::SetAllText(bool atStartup)
{
    try {
        setAllTextSteps(atStartup);
    } catch (ProgramError& error) {
        throw error.raisedIn(kFrmMain, QStringLiteral("SetAllText"));
    }
}

void frmMain::setAllTextSteps(bool atStartup)
{
    const QString proc = QStringLiteral("SetAlltext");
    m_log.DebugWrite(proc, QStringLiteral("Setting formtext to correct language"));
    if (!atStartup)
        m_status.StatusForm(true, loadText(100));
    const QString name = m_ui.cmbLanguage->currentText().trimmed();
    if (m_tables.language.ReadLanguage(m_programFolder, name, m_log,
                                       [this](const QString& t) { m_status.setText(t); }) ==
            LanguageFile::ReadResult::ChecksumWrong &&
        !IsDevelopment()) {
        m_status.close();
        m_boxes->show(LanguageFile::damagedMessage(name), MsgBox::Critical, QString());
        throw ProgramEnd(QStringLiteral("Languagefile for ") + name + QStringLiteral(" is damaged."));
    }

    // Qt's own texts and the speech service follow the language file.
    m_qtTranslation->setLanguage(LanguageCodes::codeOf(name));
    if (m_voice)
        m_voice->setLanguage(LanguageCodes::codeOf(name));

    m_log.DebugWrite(proc, QStringLiteral("AboutBox"));
    m_status.setText(loadText(88));
    QStringList about{versionText(), QString(), loadText(125), QString(), loadText(126)};
    QString joined;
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
    m_ui.txtDisclaimer->setPlainText(QStringLiteral(
        "Parlavox is free software. It is provided \"as is\", without warranty of any kind, express or implied, "
        "including but not limited to the warranties of merchantability, fitness for a particular purpose and "
        "non-infringement.\n\nIn no event shall the authors be liable for any claim, damages or other liability "
        "arising from the use of this program.\n\nParlavox reads your messages aloud. Anyone near your speakers "
        "can hear them. Conversation and debug logs, when switched on, hold your messages on disk."));

    m_log.DebugWrite(QStringLiteral("SetAllText"), QStringLiteral("Labels and textboxes"));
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
        for (const SettingEntry& entry : settingsTable()) {
            if (QLatin1String(entry.control) == QLatin1String("txtWebSite"))
                m_ui.txtWebSite->setText(QLatin1String(entry.emptyValue));
        }
    }
    m_historyBoxes.clear();
    for (QLineEdit* box :
         {m_ui.txtBuddyNamesFriendlyName, m_ui.txtBuddyNamesName, m_ui.txtBuddyNamesEmail, m_ui.txtBuddyNamesStatus})
        box->clear();

    Abbreviations::ensureUserFile(m_dataFolder, m_programFolder + QStringLiteral("/Parlavox.Txt"));
    m_ui.cmdEmoticons->setToolTip(GetText(loadText(67), Abbreviations::userFilePath(m_dataFolder)));
    m_ui.cmdLanguage->setToolTip(loadText(101));
    BuildMenu();
    if (!atStartup)
        m_status.close();
}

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

void frmMain::createMessenger()
{
    // A client that is not running yet is followed once it appears.
    oMessenger = createMessengerClient(this, [this](int secondsLeft) {
        m_status.setText(QStringLiteral("Waiting for Pidgin or Finch to answer (%1 s)...").arg(secondsLeft));
    });
    MessengerClient* client = oMessenger.get();
    m_events = std::make_unique<MessengerEvents>(static_cast<MessengerEventsHost&>(*this), m_road,
                                                 m_tables.buddies, m_tables.speaking, m_log);
    connect(client, &MessengerClient::OnTextReceived, this,
            [this](const MessengerContact& sender, const QString& header, const QString& text) {
                handle("oMessenger_OnTextReceived", [&] { m_events->OnTextReceived(sender, header, text); });
            });
    connect(client, &MessengerClient::OnUserStateChanged, this, [this](const MessengerContact& contact) {
        handle("oMessenger_OnUserStateChanged", [&] { m_events->OnUserStateChanged(contact); });
    });
    connect(client, &MessengerClient::OnContactsKnown, this, [this](const QList<MessengerContact>& contacts) {
        handle("oMessenger_OnContactsKnown", [&] { m_events->OnContactsKnown(contacts); });
    });
    connect(client, &MessengerClient::OnLocalStateChangeResult, this, [this](qint32 state) {
        handle("oMessenger_OnLocalStateChangeResult", [&] { m_events->OnLocalStateChangeResult(state); });
    });
    connect(client, &MessengerClient::OnAppInviteReceived, this,
            [this](const MessengerContact& contact, const QString& application) {
                handle("oMessenger_OnAppInviteReceived", [&] { m_events->OnAppInviteReceived(contact, application); });
            });
    connect(client, &MessengerClient::OnFileTransferInviteReceived, this,
            [this](const MessengerContact& contact, const QString& file) {
                handle("oMessenger_OnFileTransferInviteReceived",
                       [&] { m_events->OnFileTransferInviteReceived(contact, file); });
            });
    connect(client, &MessengerClient::OnNewerClientAvailable, this, [this](const QString& address) {
        handle("oMessenger_OnNewerClientAvailable", [&] { m_events->OnNewerClientAvailable(address); });
    });
    connect(client, &MessengerClient::logOnlyEvent, this,
            [this](const QString& name) { handle("oMessenger_logOnlyEvent", [&] { m_events->logOnlyEvent(name); }); });

    m_notifications = std::make_unique<NotificationSource>(
        static_cast<MessengerEventsHost&>(*this), *m_events, m_tables.buddies, m_log,
        [this](const char* procedure, const std::function<void()>& body) { handle(procedure, body); });
    m_notifications->setListening(m_ui.chkSpeakNotifications->isChecked());
    connect(m_ui.chkSpeakNotifications, &QCheckBox::toggled, m_notifications.get(),
            [this](bool on) { handle("chkSpeakNotifications_Click", [&] { m_notifications->setListening(on); }); });
}

void frmMain::createSpeechEngine()
{
    m_voice = createSpeechEngineChoice(m_log, this);
    m_voice->setLanguage(LanguageCodes::codeOf(m_ui.cmbLanguage->currentText()));
    m_voice->useService(m_ui.chkUseSapi5->isChecked());
    connect(m_voice.get(), &SpeechEngineChoice::voicesChanged, this, [this] {
        if (m_voiceLists)
            handle("SetVoice", [&] { m_voiceLists->fill(); });
    });
    connect(m_voice.get(), &SpeechEngine::errorOccurred, this, [this](const QString& message) {
        try {
            m_log.DebugWrite(QStringLiteral("Speak"), QStringLiteral("Audio output failed: ") + message);
        } catch (const ProgramError&) {
        }
    });
    m_speaker =
        std::make_unique<Speaker>(m_voice.get(), m_tables.history, m_tables.speaking, static_cast<SpeakerView&>(*this),
                                  m_log, [this](int n) { return loadText(n); });
    m_road.setSpeaker(m_speaker.get());
}

void frmMain::checkMessengerState()
{
    m_tables.speaking.online = DetermineState(oMessenger->localState(), m_log);
    if (m_tables.speaking.online) {
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Messenger state online"));
    } else {
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Messenger state offline"));
        m_tables.buddies.setAllStates(QStringLiteral("9"));
    }
    setCaption();
}

void frmMain::EmoticonRead(bool atStartup)
{
    m_pointer.SetHourglass(true);
    if (atStartup)
        m_status.setText(loadText(93));
    else
        m_status.StatusForm(true, loadText(93));
    m_tables.abbreviations.EmoticonRead(m_dataFolder, m_log);
    m_pointer.SetHourglass(false);
    if (!atStartup)
        m_status.close();
}

void frmMain::addTrayIcon()
{
    m_tray = createTrayIcon(this, m_ui.mPopupSys);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        handle("Form_MouseMove", [&] {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                restoreWindow();
        });
    });
    connect(m_ui.mPopupSys, &QMenu::aboutToShow, this, [this] { handle("Form_MouseMove", [&] { ShowBuddies(); }); });
    refreshTrayIcon();
    showTrayIcon(m_tray);
    // Start-up minimizes the window before the icon exists: hide it now.
    if (isMinimized())
        Form_Resize();
}

void frmMain::refreshTrayIcon()
{
    if (!m_tray)
        return;
    m_tray->setIcon(windowIcon());
    m_tray->setToolTip(trayTip(windowTitle()));
}

void frmMain::setUpHotKeys()
{
    auto make = [this](int vkey, bool ctrlShift, bool win) {
        auto* key = new HotKeyControl(this);
        key->vkey = vkey;
        key->ctrlkey = ctrlShift;
        key->shiftkey = ctrlShift;
        key->winkey = win;
        connect(key, &HotKeyControl::unavailable, this, [this](const QString& reason) {
            // Said once: the program goes on without global keys.
            if (m_hotKeysReported)
                return;
            m_hotKeysReported = true;
            std::fprintf(stderr, "parlavox: global hot keys are unavailable: %s\n", qPrintable(reason));
            try {
                m_log.DebugWrite(QStringLiteral("HotKeys"),
                                 QStringLiteral("Global hot keys are unavailable: ") + reason);
            } catch (const ProgramError&) {
            }
        });
        return key;
    };
    for (int i = 0; i < 4; ++i) {
        ocxSpeakMsg1[i] = make(49 + i, true, false);
        connect(ocxSpeakMsg1[i], &HotKeyControl::HotkeyPressed, this,
                [this, i] { handle("ocxSpeakMsg1_HotkeyPressed", [&] { ocxSpeakMsg1_HotkeyPressed(i); }); });
    }
    ocxHotKeySilent = make(145, false, false);
    connect(ocxHotKeySilent, &HotKeyControl::HotkeyPressed, this,
            [this] { handle("ocxHotKeySilent_HotkeyPressed", [&] { ocxHotKeySilent_HotkeyPressed(); }); });
    ocxHotKeyActivatePX = make(84, false, true);
    connect(ocxHotKeyActivatePX, &HotKeyControl::HotkeyPressed, this,
            [this] { handle("ocxHotKeyActivatePX_HotkeyPressed", [&] { ocxHotKeyActivatePX_HotkeyPressed(); }); });
    for (HotKeyControl* key : ocxSpeakMsg1)
        key->setEnabled(true);
    ocxHotKeyActivatePX->setEnabled(true);
}

void frmMain::connectControls()
{
    connectContactLists();
    auto onToggle = [this](QCheckBox* box, const char* procedure, void (frmMain::*handler)()) {
        connect(box, &QCheckBox::toggled, this,
                [this, procedure, handler] { handle(procedure, [&] { (this->*handler)(); }); });
    };
    onToggle(m_ui.chkDebug, "chkDebug_Click", &frmMain::chkDebug_Click);
    onToggle(m_ui.chkStartWithWindows, "chkStartWithWindows_Click", &frmMain::chkStartWithWindows_Click);
    onToggle(m_ui.chkFinishSentence, "chkFinishSentence_Click", &frmMain::chkFinishSentence_Click);
    onToggle(m_ui.chkIntroduce, "chkIntroduce_Click", &frmMain::chkIntroduce_Click);
    onToggle(m_ui.chkIntroduceUser, "chkIntroduceUser_Click", &frmMain::chkIntroduceUser_Click);
    onToggle(m_ui.chkSaveConversations, "chkSaveConversations_Click", &frmMain::chkSaveConversations_Click);
    onToggle(m_ui.chkLogConversationsCleanUp, "chkLogConversationsCleanUp_Click",
             &frmMain::chkLogConversationsCleanUp_Click);
    onToggle(m_ui.chkLogDebugCleanUp, "chkLogDebugCleanUp_Click", &frmMain::chkLogDebugCleanUp_Click);
    onToggle(m_ui.chkScrollLock, "chkScrollLock_Click", &frmMain::chkScrollLock_Click);
    onToggle(m_ui.chkUseRepeat, "chkUseRepeat_Click", &frmMain::chkUseRepeat_Click);
    onToggle(m_ui.chkUseMyNamesInsteadOfBuddyNames, "chkUseMyNamesInsteadOfBuddyNames_Click",
             &frmMain::chkUseMyNamesInsteadOfBuddyNames_Click);
    onToggle(m_ui.chkUseSapi5, "chkUseSapi5_Click", &frmMain::chkUseSapi5_Click);
    // The mute handler skips its own failures.
    connect(m_ui.chkMute, &QCheckBox::toggled, this, &frmMain::chkMute_Click);
    connect(m_ui.mnuMute, &QAction::triggered, this, [this] { handle("mnuMute_Click", [&] { mnuMute_Click(); }); });
    connect(m_ui.mPopRestore, &QAction::triggered, this,
            [this] { handle("mPopRestore_Click", [&] { restoreWindow(); }); });
    connect(m_ui.mPopExit, &QAction::triggered, this, [this] {
        try {
            m_log.DebugWrite(QStringLiteral("PopupMenu"), QStringLiteral("Exit selected from popupmenu"));
        } catch (const ProgramError&) {
        }
        shutdown();
    });

    for (int i = 0; i < 3; ++i) {
        connect(m_ui.cmdDefaults[i], &QPushButton::clicked, this,
                [this, i] { handle("cmdDefaults_Click", [&] { cmdDefaults_Click(i); }); });
    }
    connect(m_ui.cmdSaveSettings, &QPushButton::clicked, this, [this] {
        m_errors.guard(QStringLiteral("modFunctions"), QStringLiteral("SaveAllSettings"),
                       [&] { m_settings.SaveAllSettings(); });
    });
    connect(m_ui.cmdEmoticons, &QPushButton::clicked, this,
            [this] { handle("cmdEmoticons_Click", [&] { cmdEmoticons_Click(); }); });
    connect(m_ui.cmdLanguage, &QPushButton::clicked, this,
            [this] { handle("cmdLanguage_Click", [&] { cmdLanguage_Click(); }); });
    connect(m_ui.cmdOrgLanguage, &QPushButton::clicked, this,
            [this] { handle("cmdOrgLanguage_Click", [&] { cmdOrgLanguage_Click(); }); });
    connect(m_ui.cmdSpeedTestMale, &QPushButton::clicked, this,
            [this] { handle("cmdSpeedTestMale_Click", [&] { cmdSpeedTest(true); }); });
    connect(m_ui.cmdSpeedTestFemale, &QPushButton::clicked, this,
            [this] { handle("cmdSpeedTestFemale_Click", [&] { cmdSpeedTest(false); }); });
    connect(m_ui.cmdUpdate, &QPushButton::clicked, this,
            [this] { handle("cmdUpdate_Click", [&] { cmdUpdate_Click(); }); });
    connect(m_ui.cmdWebSite, &QPushButton::clicked, this,
            [this] { handle("cmdWebSite_Click", [&] { cmdWebSite_Click(); }); });
    connect(m_ui.cmdOK, &QPushButton::clicked, this, [this] { handle("cmdOK_Click", [&] { cmdOK_Click(); }); });
    connect(m_ui.lstMenu, &QListWidget::currentRowChanged, this,
            [this] { handle("lstMenu_Click", [&] { lstMenu_Click(); }); });
    connect(m_ui.lstMessages, &SpokenWordsList::lineDoubleClicked, this, [this](const QString& line) {
        handle("lstMessages_DblClick", [&] { showLineInMessageBox(line); });
    });

    for (QLineEdit* box : {m_ui.txtTalkSpeedMale, m_ui.txtTalkSpeedFemale, m_ui.txtTalkVolumeMale,
                           m_ui.txtTalkVolumeFemale, m_ui.txtLogConversationsDaysToKeep, m_ui.txtLogDebugDaysToKeep})
        box->installEventFilter(this);
    for (QLineEdit* box : m_ui.txtSpokenMessages)
        box->installEventFilter(this);

    m_comboKeys = std::make_unique<ComboKeyState>();
    for (QComboBox* box : {m_ui.cmbVoiceMale, m_ui.cmbVoiceFemale, m_ui.cmbLanguage, m_ui.cmbOrgLanguage}) {
        auto* filter = new TypeAheadComboFilter(box, *m_comboKeys);
        if (box == m_ui.cmbVoiceMale)
            connect(filter, &TypeAheadComboFilter::focusLost, this, [this] { SetVoiceMale(); });
        else if (box == m_ui.cmbVoiceFemale)
            connect(filter, &TypeAheadComboFilter::focusLost, this, [this] { SetVoiceFemale(); });
    }

    mnuBuddiesOnLine.append(m_ui.mnuBuddies->addAction(QStringLiteral("OffLine")));
    mnuBuddiesOnLine.front()->setCheckable(true);
    mnuBuddiesOnLine.front()->setChecked(true);
    mnuBuddiesOnLine.front()->setEnabled(false);
}

// ---------------------------------------------------------------- shutdown

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!m_shutdownDone)
        shutdown();
    event->accept();
}

void frmMain::closeHandler(const QString& procedure)
{
    auto step = [&](const QString& text, const std::function<void()>& body) {
        try {
            m_log.DebugWrite(procedure, text);
        } catch (const std::exception&) {
        }
        try {
            body();
        } catch (const std::exception&) {
        }
        pumpEvents();
    };
    m_exiting = true;
    step(QStringLiteral("Saving settings to the registry"), [&] {
        try {
            m_settings.SaveAllSettings(m_loaded);
        } catch (const ProgramError& error) {
            // The close goes on; the store kept the settings of the last good save.
            std::fprintf(stderr, "parlavox: the settings could not be saved: %s\n", qPrintable(error.description()));
            throw;
        }
    });
    step(QStringLiteral("Releasing Messenger object"), [&] {
        m_notifications.reset();
        oMessenger.reset();
    });
    step(QStringLiteral("Releasing Voice object"), [&] {
        if (m_speaker)
            m_speaker->setEngine(nullptr);
        m_voiceLists.reset();
        m_voice.reset();
    });
    step(QStringLiteral("Removing tray icon"), [&] {
        if (m_tray)
            m_tray->hide();
    });
}

void frmMain::shutdown()
{
    if (m_shutdownDone)
        return;
    // From the close on nothing more is taken from the client: a backlog of
    // its events must not hold up the close and its saves.
    if (oMessenger)
        oMessenger->stopEvents();
    if (!m_loaded) {
        // Asked to close while starting (a signal, the close box, the tray menu while
        // start-up lets events run): the controls do not hold the user's settings yet
        // and must not be saved over them. The close runs once start-up is done.
        m_shutdownPending = true;
        return;
    }
    m_shutdownDone = true;
    closeHandler(QStringLiteral("Form_QueryUnLoad"));
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    closeHandler(QStringLiteral("Form_UnLoad"));
    try {
        if (isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            FormSave();
            setWindowState(windowState() | Qt::WindowMinimized);
        } else {
            FormSave();
        }
        m_log.DebugWrite(QStringLiteral("Form_UnLoad"), QStringLiteral("Unloading forms"));
    } catch (const std::exception&) {
    }
    m_status.close();
    hide();
    emit finished(0);
}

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
    if (place.x() < 0 || place.y() < 0) {
        place = QPoint(std::max(0, place.x()), std::max(0, place.y()));
        move(place);
    }
    const QPoint twips = m_ui.geometry().screenToTwips(place);
    cRegistry store = OpenRegistrySection(m_registry, QLatin1String(kSettingsRoot));
    SetRegistryValue(qint32(twips.x()), store, QStringLiteral("Left"), 2, REG_DWORD);
    SetRegistryValue(qint32(twips.y()), store, QStringLiteral("Top"), 2, REG_DWORD);
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_loaded)
        handle("Form_Resize", [&] { Form_Resize(); });
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize from outside (another program, a window manager that ignores the
    // fixed size) is put back and the position saved.
    if (m_loaded && isVisible() && !isMinimized() &&
        size() != m_ui.geometry().windowClientPixels(TwipsGeometry::WindowWidth, TwipsGeometry::WindowHeight))
        handle("Form_Resize", [&] { Form_Resize(); });
}

void frmMain::Form_Resize()
{
    if (isMinimized()) {
        m_log.DebugWrite(QStringLiteral("FormResize"), QStringLiteral("Form is minimized"));
        m_log.DebugWrite(QStringLiteral("Form_Resize"),
                         QStringLiteral("MinimizedForm Left = ") + QString::number(m_ui.geometry().screenToTwips(x())));
        m_log.DebugWrite(QStringLiteral("Form_Resize"),
                         QStringLiteral("MinimizedForm Top = ") + QString::number(m_ui.geometry().screenToTwips(y())));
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
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

QString frmMain::captionText() const
{
    return versionText() + loadText(m_tables.speaking.online ? 1 : 2);
}

void frmMain::setCaption()
{
    setWindowTitle(captionText());
}

// ---------------------------------------------------------------- pages

void frmMain::showPage(int page)
{
    const bool disclaimer = page == MainWindowControls::DisclaimerPage;
    if (!disclaimer) {
        m_ui.Frame[MainWindowControls::DisclaimerPage]->hide();
        m_ui.placeFrame(page, 1800, 120);
        m_ui.cmdOK->setEnabled(false);
    } else {
        m_ui.placeFrame(page, 120, 120);
        m_ui.cmdOK->setEnabled(true);
    }
    for (int i = 0; i < MainWindowControls::PageCount; ++i) {
        if (!m_ui.Frame[i])
            continue;
        m_ui.Frame[i]->setEnabled(i == page);
        m_ui.Frame[i]->setVisible(i == page);
    }
    m_ui.Frame[page]->raise();
    if (page == 6 || page == 5 || page == 4)
        fillAll();
}

void frmMain::lstMenu_Click()
{
    const int row = m_ui.lstMenu->currentRow();
    if (row < 0 || row >= static_cast<int>(kPageMenu.size()))
        return;
    showPage(kPageMenu[row].page);
}

void frmMain::cmdOK_Click()
{
    m_ui.Frame[MainWindowControls::DisclaimerPage]->hide();
    if (m_ui.lstMenu->currentRow() != 0)
        m_ui.lstMenu->setCurrentRow(0); // switches through lstMenu_Click
    else
        lstMenu_Click();
}

} // namespace parlavox
