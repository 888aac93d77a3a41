#pragma once

#include "contacts/BuddyListContext.h"
#include "contacts/BuddyListView.h"
#include "contacts/ContactLists.h"
#include "logging/DebugLog.h"
#include "logging/LogCleanUp.h"
#include "messenger/MessengerEvents.h"
#include "messenger/SpokenMessageRoad.h"
#include "settings/RegistryDatabase.h"
#include "settings/Settings.h"
#include "shell/ErrorHandling.h"
#include "shell/HistoryBoxes.h"
#include "shell/MainWindowControls.h"
#include "shell/ProgramTables.h"
#include "program/SingleInstance.h"
#include "shell/StatusWindow.h"
#include "shell/cMousePointer.h"
#include "speech/Speaker.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace parlavox {

class HotKeyControl;
class MessageBoxes;
class MessengerClient;
class NotificationSource;
class QtTranslation;
class SpeechEngineChoice;
class TextLinesReadAhead;
class TypeAheadComboFilter;
class VersionCheck;
class VoiceLists;
struct ComboKeyState;

// How the program was started.
struct StartOptions
{
    bool debugOnCommandLine = false; // "/DEBUG" on the command line, in any case
    TextLinesReadAhead* contactList = nullptr; // the contact list file, read while the window is built
};

// The main window: brings every part of the program up in order, wires the
// controls to the behaviour of the subsystems, and takes everything down again.
class frmMain : public QWidget,
                private SettingsHost,
                private SpeakerView,
                private MessengerEventsHost,
                private BuddyListContext,
                private BuddyListView,
                private InstanceActions
{
    Q_OBJECT
public:
    explicit frmMain(StartOptions options);
    ~frmMain() override;

    // Start-up. False when the program must end at once (another instance runs).
    bool Form_Load();
    // Both close handlers in turn; then the program ends with status 0.
    void shutdown();

    MainWindowControls& controls() { return m_ui; }

signals:
    void finished(int exitStatus);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A handler's body; what it throws goes to the error report under its name.
    void handle(const char* procedure, const std::function<void()>& body);
    void startupStep(const std::function<void()>& body);
    void pumpEvents();

    // Start-up steps that belong to their own parts.
    void LanguageRead();
    void SetAllText(bool atStartup);
    void setAllTextSteps(bool atStartup); // the work of SetAllText, whose errors it reports as its own
    void BuildMenu();
    void createMessenger();
    void createSpeechEngine();
    void checkMessengerState();
    void EmoticonRead(bool atStartup);
    void addTrayIcon();
    void refreshTrayIcon();
    void connectControls();
    void applyUncheckedStates();
    void connectContactLists();
    void setUpHotKeys();

    // Shutdown.
    void closeHandler(const QString& procedure);
    void FormSave();
    void Form_Resize();

    // Window and page behaviour.
    void lstMenu_Click();
    void cmdOK_Click();
    void showPage(int page);
    void restoreWindow();
    void setCaption();
    QString captionText() const;
    void ShowBuddies();
    void mnuBuddiesOnLine_Click(int index);
    void OpenConversation(const QString& email);

    // Option handlers.
    void chkDebug_Click();
    void chkStartWithWindows_Click();
    void chkFinishSentence_Click();
    void chkMute_Click();
    void mnuMute_Click();
    void chkIntroduce_Click();
    void chkIntroduceUser_Click();
    void chkSaveConversations_Click();
    void chkLogConversationsCleanUp_Click();
    void chkLogDebugCleanUp_Click();
    void chkScrollLock_Click();
    void chkUseRepeat_Click();
    void chkUseMyNamesInsteadOfBuddyNames_Click();
    void chkUseSapi5_Click();
    void cmdDefaults_Click(int index);
    void cmdEmoticons_Click();
    void cmdLanguage_Click();
    void cmdOrgLanguage_Click();
    void cmdSpeedTest(bool male);
    void cmdUpdate_Click();
    void cmdWebSite_Click();
    void validateVoiceBox(QLineEdit* box);
    void validateDaysBox(QLineEdit* box);
    void refocusBox(QLineEdit* box);
    void showLineInMessageBox(const QString& text);

    // Timers and hot keys.
    void tmrOnceADay_Timer();
    void tmrSayStateAgain_Timer();
    void ocxSpeakMsg1_HotkeyPressed(int index);
    void ocxHotKeySilent_HotkeyPressed();
    void ocxHotKeyActivatePX_HotkeyPressed();
    void SetVoiceMale();
    void SetVoiceFemale();

    // The update check.
    void UpdateCheck(bool manual) override;

    // SettingsHost
    QWidget* settingsControls() const override;
    QString loadText(int number) const override;
    void showStatusText(const QString& text) override;
    void openStatus(const QString& text) override;
    void closeStatus() override;
    void SetLogCleanTimer() override;
    void UseRepeatHotKeys() override;
    void readContactList() override;
    void writeContactList() override;
    QString voiceChoice(const QString& valueName) const override;

    // SpeakerView
    bool muted() const override;
    bool defaultVoiceFemale() const override;
    void appendSpokenLine(const QString& line) override;
    void applyVoice(bool male) override;
    void showHistory(const SpokenHistory& history) override;
    void writeConversation(const QString& text) override;
    void setBusy(bool busy) override;

    // MessengerEventsHost
    MessengerOptions messengerOptions() const override;
    void showOnlineState(bool online) override;
    int messageBox(const QString& text, int style, const QString& title) override;
    void openAddress(const QString& address) override;

    // BuddyListContext
    bool useMyNames() const override;
    QString stateBoxText(int code) const override;

    // BuddyListView
    void lineChanged(const QString& email, int position) override;
    void fillAll() override;
    void recordChanged(int position) override;
    void fillEditor(const BuddyRecord& record, const QString& stateText) override;
    void selectNewLine(const QString& listCode) override;

    // InstanceActions: the command line's actions, through the handlers of their keys and items.
    QString takeAction(const InstanceAction& action) override;

    QString contactListPath() const;

    StartOptions m_options;
    MainWindowControls m_ui;
    QString m_dataFolder;
    QString m_programFolder;
    DebugLog m_log;
    std::unique_ptr<MessageBoxes> m_boxes;
    cMousePointer m_pointer;
    StatusWindow m_status;
    ErrorHandling m_errors;
    RegistryDatabase m_registry;
    Settings m_settings;
    SingleInstance m_instance;

    ProgramTables m_tables;
    SpokenMessageRoad m_road; // every text a message source speaks
    HistoryBoxes m_historyBoxes;
    // The contact lists and the contact editor; set up with the controls.
    std::unique_ptr<ContactLists> m_contactLists;
    bool m_exiting = false;
    bool m_loaded = false;
    bool m_shutdownDone = false;
    bool m_shutdownPending = false; // a close asked for during start-up, run once it is done

    std::unique_ptr<MessengerClient> oMessenger;
    std::unique_ptr<SpeechEngineChoice> m_voice;
    std::unique_ptr<VoiceLists> m_voiceLists;
    std::unique_ptr<QtTranslation> m_qtTranslation;
    std::unique_ptr<Speaker> m_speaker;
    std::unique_ptr<MessengerEvents> m_events;
    std::unique_ptr<NotificationSource> m_notifications; // the second message source
    std::unique_ptr<VersionCheck> m_versionCheck; // made at the first check

    std::array<HotKeyControl*, 4> ocxSpeakMsg1{};
    HotKeyControl* ocxHotKeySilent = nullptr;
    HotKeyControl* ocxHotKeyActivatePX = nullptr;
    bool m_hotKeysReported = false;

    QTimer tmrOnceADay;
    QTimer tmrSayStateAgain;
    qint16 m_sayStateAgainTicks = 0;
    LogCleanUp m_cleanUp{m_log, [this] { return m_log.now(); }};
    bool m_refocusing = false; // a checked box takes the focus back

    QSystemTrayIcon* m_tray = nullptr;
    QList<QAction*> mnuBuddiesOnLine;
    std::unique_ptr<ComboKeyState> m_comboKeys;
    QList<QString> m_pageOfMenuEntry;
};

} // namespace parlavox
