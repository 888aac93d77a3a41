#pragma once

#include "contacts/ContactLists.h"
#include "logging/LogCleanUp.h"
#include "messenger/MessengerEvents.h"
#include "settings/RegistryDatabase.h"
#include "shell/HistoryBoxes.h"
#include "shell/MainWindowControls.h"
#include "shell/ProgramTables.h"
#include "speech/Speaker.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace parlavox {

class BuddyListContext;
class DebugLog;
class ErrorHandling;
class MessageBoxes;
class Settings;
class StatusWindow;
class cMousePointer;
struct ComboKeyState;

// What the window works with. The program owns all of it and outlives the window.
struct WindowParts
{
    DebugLog& log;
    MessageBoxes& boxes;
    ErrorHandling& errors;
    StatusWindow& status;
    cMousePointer& pointer;
    ProgramTables& tables;
    Settings& settings;
    RegistryDatabase registry;
    const BuddyListContext& contactContext;
    const QString& dataFolder;    // known once start-up has found it
    const QString& programFolder; // the folder with Languages/ and the default lists
    bool debugOnCommandLine = false;
};

// The main window: its controls, pages, page menu, tray icon, caption and
// geometry, and the handlers of its controls. What the user chooses for the
// program as a whole (the speech service, notifications, the debug log, the
// update check, the global keys, quitting) it reports as signals; the program
// owns the parts that act on them.
class frmMain : public QWidget, public SpeakerView
{
    Q_OBJECT
public:
    explicit frmMain(WindowParts parts);
    ~frmMain() override;

    MainWindowControls& controls() { return m_ui; }
    ContactLists& contactLists() { return *m_contactLists; }

    // The window's steps of the start-up, in the order the program runs them.
    void prepareControls(); // before the settings: the states of unchecked boxes, the data folder
    void placeWindow();     // the stored position (twips)
    void connectControls();
    void LanguageRead();
    void SetAllText(bool atStartup);
    void showDisclaimer(); // over the page menu; the window appears
    void BuildMenu();
    void EmoticonRead(bool atStartup);
    void placePages(); // the pages in place, the spoken words showing, minimized when asked
    void addTrayIcon();
    void chkFinishSentence_Click();
    void showSystemVersion();
    void refreshTrayIcon();
    void hideTrayIcon();
    void chkUseMyNamesInsteadOfBuddyNames_Click();
    void setCaption();
    // Start-up is done: window events save the position from now on.
    void setLoaded() { m_loaded = true; }
    // The program is closing: leaving a box checks nothing any more.
    void setExiting() { m_exiting = true; }

    // The user's choices as values, read when one of their controls changes.
    MessengerOptions messengerOptions() const;
    bool muted() const;
    bool defaultVoiceFemale() const;

    // Behaviour the program's parts start.
    void restoreWindow();
    void mnuMute_Click();
    void UseRepeatHotKeys();
    void SetLogCleanTimer();
    // The bring-up key: the first press brings the window up, a second one within the
    // next seconds asks for the states to be said again.
    void ocxHotKeyActivatePX_HotkeyPressed();
    // The Repeat keys page's line on the global keys.
    void showKeyStatus(const QString& text);
    // The window's position stored; only while it shows and start-up is done.
    void FormSave();

    // SpeakerView
    void appendSpokenLine(const QString& line) override;
    void showHistory(const SpokenHistory& history) override;
    void setBusy(bool busy) override;

signals:
    void messengerOptionsChanged();
    void speakingOptionsChanged(); // the mute box or the default voice
    void speechServiceChosen(bool use);
    void notificationsChosen(bool on);
    void debugLogChosen(bool on);
    void stopKeyChosen(bool on);
    void repeatKeysChosen(bool on);
    void languageApplied(const QString& languageName); // the language file in use changed
    void updateCheckRequested(bool manual);
    void speedTestRequested(bool male);
    void stopSpeechRequested(); // mute switched on
    void conversationRequested(const QString& email);
    void sayStateAgainRequested();
    void quitRequested();
    // Apply, OK, another page or the window put away: the user's choices are final for now.
    void choicesApplied();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A handler's body; what it throws goes to the error report under its name.
    void handle(const char* procedure, const std::function<void()>& body);
    QString loadText(int number) const;
    void setAllTextSteps(bool atStartup); // the work of SetAllText, whose errors it reports as its own
    void applyUncheckedStates();
    void connectOptionSignals();
    void Form_Resize();
    void closeToTray();

    // Window and page behaviour.
    void lstMenu_Click();
    void cmdOK_Click();
    void showPage(int page);
    QString captionText() const;
    void ShowBuddies();
    void mnuBuddiesOnLine_Click(int index);

    // Option handlers.
    void chkDebug_Click();
    void chkStartWithWindows_Click();
    void chkMute_Click();
    void chkIntroduce_Click();
    void chkIntroduceUser_Click();
    void chkSaveConversations_Click();
    void chkLogConversationsCleanUp_Click();
    void chkLogDebugCleanUp_Click();
    void chkUseRepeat_Click();
    void cmdDefaults_Click(int index);
    void cmdEmoticons_Click();
    void cmdLanguage_Click();
    void cmdOrgLanguage_Click();
    void cmdWebSite_Click();
    void validateVoiceBox(QLineEdit* box);
    void validateDaysBox(QLineEdit* box);
    void refocusBox(QLineEdit* box);
    void showLineInMessageBox(const QString& text);

    // Timers.
    void tmrOnceADay_Timer();
    void tmrSayStateAgain_Timer();

    WindowParts m_parts;
    DebugLog& m_log;
    MessageBoxes& m_boxes;
    StatusWindow& m_status;
    cMousePointer& m_pointer;
    ProgramTables& m_tables;
    MainWindowControls m_ui;
    HistoryBoxes m_historyBoxes;
    // The contact lists and the contact editor: the view of the contact table.
    std::unique_ptr<ContactLists> m_contactLists;
    bool m_exiting = false;
    bool m_loaded = false;

    QTimer tmrOnceADay;
    QTimer tmrSayStateAgain;
    qint16 m_sayStateAgainTicks = 0;
    LogCleanUp m_cleanUp;
    bool m_refocusing = false; // a checked box takes the focus back

    QSystemTrayIcon* m_tray = nullptr;
    QList<QAction*> mnuBuddiesOnLine;
    std::unique_ptr<ComboKeyState> m_comboKeys;
};

} // namespace parlavox
