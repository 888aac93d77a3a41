/*
 * Makes the program's parts, starts them in a fixed order, links their signals and closes them
 * down. start() fills the window's controls from the settings before the messenger client and the
 * speech engine are made from them, and sets m_loaded near its end. The push methods copy options
 * from the window, and the parts work from those copies. Keys and command-line actions end in the
 * same small handlers, run through handle(), and what is to be spoken goes to the Speaker,
 * directly or by way of m_road. shutdown() does its work once, and waits for a start-up still
 * under way.
 */
#include "program/Program.h"

#include "contacts/BuddyListFile.h"
#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/UserTextFile.h"
#include "core/Version.h"
#include "localisation/LanguageCodes.h"
#include "localisation/QtTranslation.h"
#include "messenger/MessengerClient.h"
#include "messenger/NotificationSource.h"
#include "messenger/StateTable.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowHints.h"
#include "settings/Registry.h"
#include "settings/RegistryConstants.h"
#include "settings/SettingsTable.h"
#include "shell/LanguageVoices.h"
#include "shell/SmallServices.h"
#include "shell/VoiceLists.h"
#include "speech/Speaker.h"
#include "speech/SpeechEngineChoice.h"
#include "update/VersionCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <utility>

namespace parlavox {

namespace {

// Start-up errors and handler errors are reported under the window's names, as ever.
const QString kFrmMain = QStringLiteral("frmMain");
const QString kFormLoad = QStringLiteral("Form_Load");

} // namespace

// The log and the conversations begin without a folder, as it is not known yet; start() gives them
// theirs. The lambdas fetch a text at the moment it is needed, so a later change of language
// reaches the parts without telling them.
Program::Program(StartOptions options)
    : m_options(options), m_programFolder(programFolder()), m_log(QString()), m_status(m_pointer),
      m_boxes(createMessageBoxes()), m_errors(m_log, *m_boxes, [this] { m_status.close(); }),
      m_settings(m_registry, *this, m_log, [this](int n) { return loadText(n); }), m_tables(*this, *m_boxes, nullptr),
      m_conversations(QString(), m_log),
      m_road(m_tables.abbreviations, m_log,
             [this](const char* procedure, const std::function<void()>& body) { handle(procedure, body); }),
      m_qtTranslation(std::make_unique<QtTranslation>()),
      m_window(WindowParts{m_log, *m_boxes, m_errors, m_status, m_pointer, m_tables, m_settings, m_registry, *this,
                           m_dataFolder, m_programFolder, options.debugOnCommandLine}),
      m_keys(m_log, [this](int n) { return loadText(n); })
{
    // The boxes and the tables are made before the window they belong to, so the links back to it
    // are set here.
    m_boxes->setParentWindow(&m_window);
    m_tables.buddies.setView(&m_window.contactLists());
    // A report that ends the program first saves what a close saves.
    m_errors.setSaveBeforeEnd([this] {
        // Before start-up is done the controls do not hold the user's settings, and after a close
        // they are saved already.
        if (!m_loaded || m_shutdownDone)
            return;
        // Set ahead of the save, so that an error raised by the save cannot lead back here and
        // save again.
        m_shutdownDone = true;
        try {
            m_settings.SaveAllSettings(true);
        } catch (const ProgramError&) {
            // The debug log may be what failed: once more without it.
            m_log.setEnabled(false);
            m_settings.SaveAllSettings(true);
        }
    });
    // A settings file that can only be read: the program runs on its values;
    // every save is skipped and logged, and the user is told once.
    m_registry.setSkippedWriteHandler([this, told = false](const QString& what) mutable {
        m_log.DebugWrite(QStringLiteral("cRegistry"),
                         QStringLiteral("Not saved, the settings file can only be read: ") + what);
        // std::exchange() returns the old value: false on the first skipped write, which shows the
        // box, and true from the second on. The log line above is written each time.
        if (std::exchange(told, true))
            return;
        m_boxes->show(QStringLiteral("The settings file %1 can only be read. Parlavox goes on with the settings "
                                     "stored in it, but changes will not be kept.")
                          .arg(QDir::toNativeSeparators(m_registry.path())),
                      MsgBox::Exclamation, QString());
    });
    connectWindow();
    connectKeys();
}

Program::~Program() = default;

void Program::handle(const char* procedure, const std::function<void()>& body)
{
    // Slots run their work through here: an error thrown in `body` is reported under `procedure`,
    // and Qt does not support exceptions that leave a slot.
    m_errors.guard(kFrmMain, QLatin1String(procedure), body);
}

QString Program::loadText(int number) const
{
    return m_tables.language.LoadText(static_cast<qint16>(number));
}

// True means that the event loop may run. False comes back when another instance holds the lock
// and after an error, which by then has been reported. The numbered steps depend on one another,
// so moving one needs a look at what it reads.
bool Program::start()
{
    // 1, 2: flags and history.
    m_exiting = false;
    m_log.setEnabled(true);
    m_tables.history.clear();

    bool keepRunning = true;
    try {
        // 3: the data folder and its subfolders.
        m_dataFolder = dataFolderPath();
        // Assigned in place, not made anew elsewhere: the parts were given this very object in the
        // constructor, and GlobalKeys for one keeps a reference to it.
        m_log = DebugLog(m_dataFolder);
        m_conversations.setDataFolder(m_dataFolder);
        createDataFolders(m_dataFolder);

        // 4: the separator line and the version.
        m_log.DebugWrite(kFormLoad, QStringLiteral(" "));
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Initializing ") + versionText());

        // 5: one instance per user.
        if (!m_instance.acquire(m_log, *m_boxes)) {
            m_log.DebugWrite(kFormLoad, QStringLiteral("Already active, terminating"));
            return false;
        }

        // 6, 7
        m_pointer.SetHourglass(true);
        // The languages are read further down, so this text is fixed; later ones come from
        // loadText().
        m_status.StatusForm(true, QStringLiteral("Initializing..."));
        m_window.prepareControls();

        // 8: the window position (twips).
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form position"));
        m_window.placeWindow();

        m_window.connectControls();
        // The client, the speaker and the voice lists do not exist yet, so these two calls just
        // fill the stored copies. createMessenger() and createSpeechEngine() hand them on.
        pushMessengerOptions();
        pushSpeakingOptions();
        m_keys.enableStartupKeys();

        // 9: languages.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Building language list from ") + m_programFolder +
                                        QStringLiteral("/Languages/"));
        m_window.LanguageRead();

        // 10: every other setting and the contact list.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Reading all other settings from registry"));
        // The settings reach the window's controls and the contact list through the SettingsHost
        // methods below. This has to come before the client and the engine are made, since both
        // are set up from the check boxes.
        m_settings.GetAllSettings();
        // From here on the debug log follows the user's choice.
        m_log.setEnabled(m_window.controls().chkDebug->isChecked() || m_options.debugOnCommandLine);
        const QString recovery = m_registry.takeRecoveryNotice();
        if (!recovery.isEmpty())
            m_boxes->show(recovery, MsgBox::Exclamation, QString());
        m_status.setText(loadText(87));

        // 11
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Setting form text"));
        m_window.SetAllText(true);

        // 12: the disclaimer over the page menu; the window appears.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Activate disclaimer"));
        m_window.showDisclaimer();

        // 13: the messenger client.
        m_status.setText(loadText(89));
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Initialize Messenger object"));
        createMessenger();
        m_status.setText(loadText(90));

        // 14 - 16: the speech engine and its voices.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Initialize Speech object"));
        createSpeechEngine();
        m_status.setText(loadText(91));
        MainWindowControls& ui = m_window.controls();
        // Needs the engine, whose voices it lists, so it is made after createSpeechEngine(). Until
        // then pushSpeakingOptions() leaves the two voice settings as they are.
        m_voiceLists = std::make_unique<VoiceLists>(
            *m_voice, VoiceControls{ui.cmbVoiceMale, ui.txtTalkSpeedMale, ui.txtTalkVolumeMale},
            VoiceControls{ui.cmbVoiceFemale, ui.txtTalkSpeedFemale, ui.txtTalkVolumeFemale}, m_log,
            [this](const QString& name) {
                cRegistry voices =
                    OpenRegistrySection(m_registry, QLatin1String(kSettingsRoot) + QStringLiteral("\\Voices"));
                return GetRegistryValue(voices, name, 1, REG_SZ).toString();
            });
        // Connected before fill(), so that a change the filling signals is pushed to the speaker
        // too.
        connect(m_voiceLists.get(), &VoiceLists::settingsChanged, this, &Program::pushSpeakingOptions);
        m_voiceLists->fill();

        // 17: the local user's state.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Checking Messenger state"));
        m_status.setText(loadText(92));
        checkMessengerState();

        // 18, 19
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : activate menu"));
        m_window.BuildMenu();
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Reading abbreviations"));
        m_window.EmoticonRead(true);

        // 20, 21: the pages in place, the spoken words showing.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : cleanup"));
        m_status.setText(loadText(94));
        m_window.placePages();

        // 22, 23
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Creating tray-icon"));
        m_status.setText(loadText(95));
        m_window.addTrayIcon();
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Voice : setting flags"));
        m_status.setText(loadText(96));
        // Called as if the box had been clicked, so that the stored choice takes effect. The same
        // goes for chkUseMyNamesInsteadOfBuddyNames_Click() further down.
        m_window.chkFinishSentence_Click();

        // 24: the system's version in the spoken words.
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : Show Windows version"));
        m_status.setText(loadText(108));
        m_window.showSystemVersion();

        // 25: the introduction, spoken even while signed out.
        m_status.setText(loadText(107));
        if (ui.chkIntroduce->isChecked()) {
            m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Speaking introduction"));
            // The flag is raised for this one text and put back at once, because the update check
            // further down must see the true state.
            const bool online = m_tables.speaking.online;
            m_tables.speaking.online = true;
            m_road.Speak(ui.txtIntroductionText->text(), false, QString(), false);
            m_tables.speaking.online = online;
        }

        // 26, 27
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Form : Modifying tray-icon"));
        m_status.setText(loadText(109));
        m_window.refreshTrayIcon();
        m_keys.setStopEnabled(ui.chkScrollLock->isChecked());
        m_keys.setDescriptions();
        // Set ahead of applyChanges(), so that a statusChanged sent during that call already
        // reaches the window. The descriptions are set before it as well, since the desktop takes
        // them with the keys.
        m_keysApplied = true;
        m_keys.applyChanges();
        m_window.chkUseMyNamesInsteadOfBuddyNames_Click();
        if (ui.chkNewVersionParlavox->isChecked() && m_tables.speaking.online)
            UpdateCheck(false);

        // 28
        m_status.setText(loadText(110));
        m_status.close();
        m_pointer.ClearHourglass();
        // From here on the controls hold the user's settings, and shutdown() and the save before
        // an end may write them.
        m_loaded = true;
        m_window.setLoaded();
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Completed"));
        // Comes after m_loaded is set: a "quit" that waited through the start-up is then carried
        // out here and not put off.
        m_instance.serve(*this);
        // Posted to the event loop, so that the close runs after start() has returned. If a "quit"
        // has closed the program just before, m_shutdownDone turns this second call into nothing.
        if (m_shutdownPending)
            QTimer::singleShot(0, this, &Program::shutdown);
    } catch (const ProgramEnd& end) {
        m_errors.EndProgram(kFrmMain, kFormLoad, end.reason());
        keepRunning = false;
    } catch (const ProgramError& error) {
        // The log may be the very thing that failed. Its error is swallowed so that the first one
        // still gets reported.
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

// ---------------------------------------------------------------- wiring

void Program::connectWindow()
{
    frmMain* window = &m_window;
    connect(window, &frmMain::messengerOptionsChanged, this, &Program::pushMessengerOptions);
    connect(window, &frmMain::speakingOptionsChanged, this, &Program::pushSpeakingOptions);
    connect(window, &frmMain::quitRequested, this, &Program::shutdown);
    connect(window, &frmMain::debugLogChosen, this, [this](bool on) {
        // The command-line option wins: clearing the box leaves the log on when the program was
        // started with it.
        m_log.setEnabled(on || m_options.debugOnCommandLine);
        if (on)
            m_log.writeDebugMarker();
    });
    connect(window, &frmMain::speechServiceChosen, this, [this](bool use) {
        // Set again at start-up, once the engine is made.
        if (m_voice)
            m_voice->useService(use);
    });
    connect(window, &frmMain::notificationsChosen, this, [this](bool on) {
        if (m_notifications)
            m_notifications->setListening(on);
    });
    connect(window, &frmMain::stopKeyChosen, this, [this](bool on) { m_keys.setStopEnabled(on); });
    connect(window, &frmMain::repeatKeysChosen, this, [this](bool on) { m_keys.setRepeatEnabled(on); });
    connect(window, &frmMain::languageApplied, this, [this](const QString& name) {
        m_qtTranslation->setLanguage(LanguageCodes::tagOf(name));
        // The contact lists sort as the language of the texts does.
        m_window.contactLists().setSortLocale(QLocale(LanguageCodes::tagOf(name)));
        if (m_voice) {
            // Read before setLanguage() overwrites it: followLanguageChange() needs the old
            // language next to the new one the engine then holds.
            const QString languageBefore = m_voice->language();
            m_voice->setLanguage(LanguageCodes::tagOf(name));
            // The voices the user has not chosen follow the language.
            if (m_voiceLists)
                followLanguageChange(*m_voice, m_window.controls().cmbVoiceMale, m_window.controls().cmbVoiceFemale,
                                     languageBefore);
        }
        // The desktop gets the new descriptions with the next set of keys.
        m_keys.setDescriptions();
        if (m_keysApplied)
            m_window.showKeyStatus(m_keys.statusText());
    });
    // The user is done with the options: a desktop that takes keys as a set gets the changed set.
    connect(window, &frmMain::choicesApplied, this, [this] {
        // start() applies the keys itself near its end, so an Apply before that is passed over.
        if (m_loaded)
            m_keys.applyChanges();
    });
    connect(window, &frmMain::updateCheckRequested, this, &Program::UpdateCheck);
    connect(window, &frmMain::speedTestRequested, this, &Program::speedTest);
    connect(window, &frmMain::stopSpeechRequested, this, [this] {
        // The mute box skips its own failures.
        try {
            if (m_speaker)
                m_speaker->stopAll();
        } catch (const std::exception&) {
        }
    });
    connect(window, &frmMain::conversationRequested, this,
            [this](const QString& email) { handle("mnuBuddiesOnLine_Click", [&] { OpenConversation(email); }); });
    connect(window, &frmMain::sayStateAgainRequested, this, [this] {
        if (m_events)
            m_events->SayStateAgain();
    });
}

void Program::connectKeys()
{
    // Shown from the end of the start-up on, once the language's texts are there.
    connect(&m_keys, &GlobalKeys::statusChanged, this, [this] {
        if (m_keysApplied)
            m_window.showKeyStatus(m_keys.statusText());
    });
    // All four repeat keys report under this one procedure name; `index` tells them apart, 0 for
    // the newest text.
    connect(&m_keys, &GlobalKeys::repeatPressed, this,
            [this](int index) { handle("ocxSpeakMsg1_HotkeyPressed", [&] { repeatText(index); }); });
    connect(&m_keys, &GlobalKeys::stopPressed, this,
            [this] { handle("ocxHotKeySilent_HotkeyPressed", [&] { stopSpeaking(); }); });
    connect(&m_keys, &GlobalKeys::bringUpPressed, this,
            [this] { handle("ocxHotKeyActivatePX_HotkeyPressed", [&] { bringUp(); }); });
}

void Program::pushMessengerOptions()
{
    // The copy also answers useMyNames() and stateBoxText(), so those change with this call, not
    // at the moment a control is edited.
    m_messengerOptions = m_window.messengerOptions();
    if (m_events)
        m_events->setOptions(m_messengerOptions);
}

void Program::pushSpeakingOptions()
{
    m_speakingOptions.muted = m_window.muted();
    m_speakingOptions.defaultVoiceFemale = m_window.defaultVoiceFemale();
    if (m_voiceLists) {
        m_speakingOptions.male = m_voiceLists->setting(true);
        m_speakingOptions.female = m_voiceLists->setting(false);
    }
    if (m_speaker)
        m_speaker->setOptions(m_speakingOptions);
}

void Program::createMessenger()
{
    // A client that is not running yet is followed once it appears.
    m_client = createMessengerClient(this, [this](int secondsLeft) {
        m_status.setText(QStringLiteral("Waiting for Pidgin or Finch to answer (%1 s)...").arg(secondsLeft));
    });
    // Plain pointers for the lambdas below; the members keep the ownership. An events object
    // replaced while these connections stand would leave the lambdas with a dangling pointer.
    MessengerClient* client = m_client.get();
    m_events = std::make_unique<MessengerEvents>(static_cast<MessengerEventsHost&>(*this), m_road, m_tables.buddies,
                                                 m_tables.speaking, m_log, [this](int n) { return loadText(n); });
    // Handed over before the connections are made, so that the first event already meets the
    // user's options.
    m_events->setOptions(m_messengerOptions);
    MessengerEvents* events = m_events.get();
    // Each client event below runs through handle() under a name of its own, so a report tells
    // which event failed.
    connect(client, &MessengerClient::OnTextReceived, this,
            [this, events](const MessengerContact& sender, const QString& header, const QString& text) {
                handle("oMessenger_OnTextReceived", [&] { events->OnTextReceived(sender, header, text); });
            });
    connect(client, &MessengerClient::OnUserStateChanged, this, [this, events](const MessengerContact& contact) {
        handle("oMessenger_OnUserStateChanged", [&] { events->OnUserStateChanged(contact); });
    });
    connect(client, &MessengerClient::OnContactsKnown, this, [this, events](const QList<MessengerContact>& contacts) {
        handle("oMessenger_OnContactsKnown", [&] { events->OnContactsKnown(contacts); });
    });
    connect(client, &MessengerClient::OnLocalStateChangeResult, this, [this, events](qint32 state) {
        handle("oMessenger_OnLocalStateChangeResult", [&] { events->OnLocalStateChangeResult(state); });
    });
    connect(client, &MessengerClient::OnAppInviteReceived, this,
            [this, events](const MessengerContact& contact, const QString& application) {
                handle("oMessenger_OnAppInviteReceived", [&] { events->OnAppInviteReceived(contact, application); });
            });
    connect(client, &MessengerClient::OnFileTransferInviteReceived, this,
            [this, events](const MessengerContact& contact, const QString& file) {
                handle("oMessenger_OnFileTransferInviteReceived",
                       [&] { events->OnFileTransferInviteReceived(contact, file); });
            });
    connect(client, &MessengerClient::OnNewerClientAvailable, this, [this, events](const QString& address) {
        handle("oMessenger_OnNewerClientAvailable", [&] { events->OnNewerClientAvailable(address); });
    });
    connect(client, &MessengerClient::logOnlyEvent, this, [this, events](const QString& name) {
        handle("oMessenger_logOnlyEvent", [&] { events->logOnlyEvent(name); });
    });

    m_notifications = std::make_unique<NotificationSource>(
        *m_events, m_tables.buddies, m_log,
        [this](const char* procedure, const std::function<void()>& body) { handle(procedure, body); });
    m_notifications->setListening(m_window.controls().chkSpeakNotifications->isChecked());
}

void Program::createSpeechEngine()
{
    m_voice = createSpeechEngineChoice(m_log, this);
    // Set here because the handlers in connectWindow() pass over a language or service chosen
    // while there is no engine.
    m_voice->setLanguage(LanguageCodes::tagOf(m_window.controls().cmbLanguage->currentText()));
    m_voice->useService(m_window.controls().chkUseSapi5->isChecked());
    connect(m_voice.get(), &SpeechEngineChoice::voicesChanged, this, [this] {
        if (m_voiceLists)
            handle("SetVoice", [&] { m_voiceLists->fill(); });
    });
    connect(m_voice.get(), &SpeechEngine::errorOccurred, this, [this](const QString& message) {
        try {
            // An audio failure is logged without a message box, and a log that fails in turn is
            // passed over.
            m_log.DebugWrite(QStringLiteral("Speak"), QStringLiteral("Audio output failed: ") + message);
        } catch (const ProgramError&) {
        }
    });
    m_speaker = std::make_unique<Speaker>(m_voice.get(), m_tables.history, m_tables.speaking,
                                          static_cast<SpeakerView&>(m_window), m_conversations, m_log,
                                          [this](int n) { return loadText(n); });
    // The options were gathered while there was no speaker to take them. The voices are not among
    // them yet; they follow once start() has made the lists.
    m_speaker->setOptions(m_speakingOptions);
    // The engine that speaks now must be given the voice again, whatever it had.
    connect(m_voice.get(), &SpeechEngineChoice::engineInUseChanged, this, [this] { m_speaker->engineChanged(); });
    // From here on a text given to m_road reaches the speaker.
    m_road.setSpeaker(m_speaker.get());
}

void Program::checkMessengerState()
{
    m_tables.speaking.online = DetermineState(m_client->localState(), m_log);
    if (m_tables.speaking.online) {
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Messenger state online"));
    } else {
        m_log.DebugWrite(kFormLoad, QStringLiteral("Startup - Messenger state offline"));
        m_tables.buddies.setAllStates(QStringLiteral("9"));
    }
    m_window.setCaption();
}

// ---------------------------------------------------------------- shutdown

void Program::closeHandler(const QString& procedure)
{
    // Logs the step, then runs it. Both parts swallow their errors on their own, so a failing log
    // does not skip the work and a failing step does not keep the next ones from running.
    auto step = [&](const QString& text, const std::function<void()>& body) {
        try {
            m_log.DebugWrite(procedure, text);
        } catch (const std::exception&) {
        }
        try {
            body();
        } catch (const std::exception&) {
        }
        // Events run between the steps, so anything the user or a command does can arrive in the
        // middle of the close.
        QCoreApplication::processEvents();
    };
    // Set before the first step lets events run, so that takeAction() turns actions away from the
    // start.
    m_exiting = true;
    m_window.setExiting();
    step(QStringLiteral("Saving settings to the registry"), [&] {
        try {
            m_settings.SaveAllSettings(m_loaded);
        } catch (const ProgramError& error) {
            // The close goes on; the store kept the settings of the last good save, and the
            // exit status says that this one failed.
            std::fprintf(stderr, "parlavox: the settings could not be saved: %s\n", qPrintable(error.description()));
            m_saveFailed = true;
            throw;
        }
    });
    // The parts themselves go when the program does, in the reverse order of their making.
    step(QStringLiteral("Releasing Messenger object"), [&] {
        if (m_notifications)
            m_notifications->setListening(false);
    });
    step(QStringLiteral("Releasing Voice object"), [] {});
    step(QStringLiteral("Removing tray icon"), [&] { m_window.hideTrayIcon(); });
}

void Program::shutdown()
{
    if (m_shutdownDone)
        return;
    // From the close on nothing more is taken from the client: a backlog of
    // its events must not hold up the close and its saves; a version check
    // still waiting gives up silently.
    if (m_client)
        m_client->stopEvents();
    if (m_versionCheck)
        m_versionCheck->cancel();
    if (!m_loaded) {
        // Asked to close while starting (a signal, the close box, the tray menu while
        // start-up lets events run): the controls do not hold the user's settings yet
        // and must not be saved over them. The close runs once start-up is done.
        m_shutdownPending = true;
        // start() looks at the flag as its last act and posts the close.
        return;
    }
    // Set before the first step, both for a second request and for the save that m_errors makes
    // before an end.
    m_shutdownDone = true;
    // closeHandler() runs twice, here and for Form_UnLoad below, so the settings are saved twice,
    // the second time after a minimised window has been restored.
    closeHandler(QStringLiteral("Form_QueryUnLoad"));
    if (m_window.isMinimized())
        m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
    closeHandler(QStringLiteral("Form_UnLoad"));
    try {
        // Events in the second pass may have minimised the window again. FormSave() runs in either
        // branch with the window not minimised, and the old state is put back afterwards.
        if (m_window.isMinimized()) {
            m_window.setWindowState(m_window.windowState() & ~Qt::WindowMinimized);
            m_window.FormSave();
            m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
        } else {
            m_window.FormSave();
        }
        m_log.DebugWrite(QStringLiteral("Form_UnLoad"), QStringLiteral("Unloading forms"));
    } catch (const std::exception&) {
    }
    m_status.close();
    m_window.hide();
    // The number is the exit status: 1 when a save failed in either pass, although the close
    // itself went through.
    emit finished(m_saveFailed ? 1 : 0);
}

// ---------------------------------------------------------------- keys and actions

void Program::repeatText(int index)
{
    if (!m_speaker)
        return; // pressed during start-up, before there is anything to repeat
    // A copy, so the text stays as it is even if speaking changes the history, which the speaker
    // shares.
    const SpokenHistory::Entry entry = m_tables.history.entry(index);
    m_speaker->Speak(entry.text, false, entry.voice, true);
}

void Program::stopSpeaking()
{
    if (m_window.controls().chkScrollLock->isChecked() && m_speaker)
        m_speaker->stopAll();
}

void Program::bringUp()
{
    m_window.ocxHotKeyActivatePX_HotkeyPressed();
}

void Program::speedTest(bool male)
{
    // The second argument overrules the mute, so the test is heard even while speech is muted.
    m_road.Speak(m_window.controls().txtIntroductionText->text(), true,
                 male ? QStringLiteral("M") : QStringLiteral("F"), false);
}

void Program::OpenConversation(const QString& email)
{
    // There is no client before createMessenger() is through. The error is thrown for the caller's
    // handle() to report.
    if (!m_client)
        throw ProgramError(91, QStringLiteral("The messenger client is not running"),
                           QStringLiteral("OpenConversation"));
    m_client->openInstantMessageWindow(email);
}

QString Program::takeAction(const InstanceAction& action)
{
    using Kind = InstanceAction::Kind;
    // A second "quit" during the close has what it wants and counts as taken; other actions are
    // refused with a reason.
    if (m_exiting)
        return action.kind == Kind::Quit ? QString() : QStringLiteral("Parlavox is closing");
    try {
        m_log.DebugWrite(QStringLiteral("CommandLine"),
                         QStringLiteral("Action from the command line: ") + QString::fromLatin1(action.request()));
    } catch (const ProgramError&) {
    }
    MainWindowControls& ui = m_window.controls();
    switch (action.kind) {
    case Kind::Repeat:
        // A command obeys the same switch as the key, but is told why nothing happens.
        if (!ui.chkUseRepeat->isChecked())
            return QStringLiteral("repeating spoken texts is switched off in Parlavox's options");
        // Commands count from 1, the history from 0: "repeat 1" asks for index 0, the newest text,
        // and "repeat 4" for index 3.
        handle("ocxSpeakMsg1_HotkeyPressed", [&] { repeatText(action.repeatNumber - 1); });
        break;
    case Kind::Stop:
        if (!ui.chkScrollLock->isChecked())
            return QStringLiteral("the stop key is switched off in Parlavox's options");
        handle("ocxHotKeySilent_HotkeyPressed", [&] { stopSpeaking(); });
        break;
    case Kind::Show:
        // Offered before the window is restored, because raising it is what the token is for.
        offerActivationToken(action.activationToken);
        handle("mPopRestore_Click", [&] { m_window.restoreWindow(); });
        break;
    case Kind::Mute:
    case Kind::Unmute:
        // mnuMute_Click() switches to the other state, so it is called just when the box differs
        // from what is asked. "mute" while muted compares true with true and does nothing, and is
        // still answered as taken.
        if (ui.chkMute->isChecked() != (action.kind == Kind::Mute))
            handle("mnuMute_Click", [&] { m_window.mnuMute_Click(); });
        break;
    case Kind::ToggleMute:
        handle("mnuMute_Click", [&] { m_window.mnuMute_Click(); });
        break;
    case Kind::Quit:
        // The whole close runs inside this call, `finished` included, and the command gets its
        // answer after that. What listens to `finished` must therefore leave the program standing
        // until this returns.
        shutdown();
        break;
    }
    return {};
}

void Program::UpdateCheck(bool manual)
{
    handle("UpdateCheck", [&] {
        // Made on the first check and then kept, so that shutdown() has something to cancel and
        // later checks reuse its services.
        if (!m_versionCheck) {
            UpdateServices services;
            services.speak = [this](const QString& text, bool overruleMute, const QString& voice, bool isRepeat) {
                m_road.Speak(text, overruleMute, voice, isRepeat);
            };
            services.loadText = [this](int number) { return loadText(number); };
            services.setBusy = [this](bool busy) { m_pointer.SetHourglass(busy); };
            services.reportError = [this](const QString& module, const QString& procedure, const ProgramError& error) {
                m_errors.ErrorHandler(module, procedure, error.number(), error.description(), error.source());
            };
            MainWindowControls& ui = m_window.controls();
            m_versionCheck = std::make_unique<VersionCheck>(
                UpdateControls{ui.cmdUpdate, ui.txtWebVersion, ui.txtWinSockStatus, ui.txtVersionFileAddress}, *m_boxes,
                services, m_log);
            // A check waiting while the program closes gives up silently.
            connect(this, &Program::finished, m_versionCheck.get(), &VersionCheck::cancel);
        }
        m_versionCheck->UpdateCheck(manual);
    });
}

// ---------------------------------------------------------------- SettingsHost

QWidget* Program::settingsControls() const
{
    // The method is const but hands out a widget that can be changed. m_window itself is not a
    // const object, so taking the const away is allowed.
    return const_cast<frmMain*>(&m_window);
}

void Program::showStatusText(const QString& text)
{
    m_status.setText(text);
}

void Program::openStatus(const QString& text)
{
    m_status.StatusForm(true, text);
}

void Program::closeStatus()
{
    m_status.close();
}

void Program::SetLogCleanTimer()
{
    m_window.SetLogCleanTimer();
}

void Program::UseRepeatHotKeys()
{
    m_window.UseRepeatHotKeys();
    m_keys.setRepeatEnabled(m_window.controls().chkUseRepeat->isChecked());
}

QString Program::contactListPath() const
{
    return BuddyListFile::path(m_dataFolder);
}

void Program::readContactList()
{
    const BuddyListFile::ReadResult result =
        BuddyListFile::read(contactListPath(), m_tables.buddies, m_log, [this](const QString& path) {
            // A reader given with the start options is used in place of the plain file read.
            return m_options.contactList ? m_options.contactList->read(path) : readUserTextLines(path);
        });
    if (const QString text = result.messageText(contactListPath()); !text.isEmpty())
        m_boxes->show(text, MsgBox::Exclamation, QString());
}

void Program::writeContactList()
{
    BuddyListFile::write(contactListPath(), m_tables.buddies);
}

QString Program::voiceChoice(const QString& valueName) const
{
    // Empty until start() has made the voice lists.
    return m_voiceLists ? m_voiceLists->choice(valueName) : QString();
}

// ---------------------------------------------------------------- MessengerEventsHost

void Program::showOnlineState(bool online)
{
    Q_UNUSED(online);
    m_window.setCaption();
    m_window.refreshTrayIcon();
}

int Program::messageBox(const QString& text, int style, const QString& title)
{
    return m_boxes->show(text, style, title.isEmpty() ? QLatin1String(kProgramTitle) : title);
}

void Program::openAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

// ---------------------------------------------------------------- BuddyListContext

bool Program::useMyNames() const
{
    // Answers from the copy the last pushMessengerOptions() made, not from the check box.
    return m_messengerOptions.useMyNames;
}

bool Program::defaultVoiceFemale() const
{
    return m_speakingOptions.defaultVoiceFemale;
}

QString Program::stateBoxText(int code) const
{
    // Codes other than these four give an empty text.
    switch (code) {
    case 10:
        return m_messengerOptions.online;
    case 11:
        return m_messengerOptions.offline;
    case 12:
        return m_messengerOptions.away;
    case 13:
        return m_messengerOptions.busy;
    default:
        return {};
    }
}

} // namespace parlavox
