#pragma once

#include "contacts/BuddyListContext.h"
#include "logging/ConversationLog.h"
#include "logging/DebugLog.h"
#include "messenger/MessengerEvents.h"
#include "messenger/SpokenMessageRoad.h"
#include "program/GlobalKeys.h"
#include "program/SingleInstance.h"
#include "settings/RegistryDatabase.h"
#include "settings/Settings.h"
#include "shell/ErrorHandling.h"
#include "shell/ProgramTables.h"
#include "shell/StatusWindow.h"
#include "shell/cMousePointer.h"
#include "shell/frmMain.h"

#include <QObject>
#include <functional>
#include <memory>

namespace parlavox {

class MessageBoxes;
class MessengerClient;
class NotificationSource;
class QtTranslation;
class Speaker;
class SpeechEngineChoice;
class TextLinesReadAhead;
class VersionCheck;
class VoiceLists;

// How the program was started.
struct StartOptions
{
    bool debugOnCommandLine = false;           // "/DEBUG" on the command line, in any case
    TextLinesReadAhead* contactList = nullptr; // the contact list file, read while the window is built
};

// The one owner of the program's parts. It makes them in the order they depend on
// each other (so they go in the reverse order), runs the start-up steps, wires the
// parts to the window and to each other, answers the command line's actions and
// takes everything down again.
class Program : public QObject,
                private SettingsHost,
                private MessengerEventsHost,
                private BuddyListContext,
                private InstanceActions
{
    Q_OBJECT
public:
    explicit Program(StartOptions options);
    ~Program() override;

    // Start-up. False when the program must end at once (another instance runs, or an error was reported).
    bool start();
    // Both close handlers in turn; then finished(0).
    void shutdown();

    frmMain& window() { return m_window; }

signals:
    void finished(int exitStatus);

private:
    void handle(const char* procedure, const std::function<void()>& body);
    QString loadText(int number) const;

    // Start-up steps of the program's own parts.
    void createMessenger();
    void createSpeechEngine();
    void checkMessengerState();
    void connectWindow();
    void connectKeys();
    void pushMessengerOptions();
    void pushSpeakingOptions();
    void closeHandler(const QString& procedure);

    // What the keys, the window's buttons and the command line start.
    void repeatText(int index);
    void stopSpeaking();
    void bringUp();
    void speedTest(bool male);
    void OpenConversation(const QString& email);

    // SettingsHost
    QWidget* settingsControls() const override;
    void showStatusText(const QString& text) override;
    void openStatus(const QString& text) override;
    void closeStatus() override;
    void SetLogCleanTimer() override;
    void UseRepeatHotKeys() override;
    void readContactList() override;
    void writeContactList() override;
    QString voiceChoice(const QString& valueName) const override;

    // MessengerEventsHost
    void showOnlineState(bool online) override;
    void UpdateCheck(bool manual) override;
    int messageBox(const QString& text, int style, const QString& title) override;
    void openAddress(const QString& address) override;

    // BuddyListContext: the values the window pushed last.
    bool useMyNames() const override;
    bool defaultVoiceFemale() const override;
    QString stateBoxText(int code) const override;

    // InstanceActions: the command line's actions, through the handlers of their keys and items.
    QString takeAction(const InstanceAction& action) override;

    QString contactListPath() const;

    StartOptions m_options;
    QString m_dataFolder;
    QString m_programFolder;
    DebugLog m_log;
    cMousePointer m_pointer;
    StatusWindow m_status;
    std::unique_ptr<MessageBoxes> m_boxes;
    ErrorHandling m_errors;
    RegistryDatabase m_registry;
    Settings m_settings;
    SingleInstance m_instance;
    ProgramTables m_tables;
    ConversationLog m_conversations;
    SpokenMessageRoad m_road; // every text a message source speaks
    std::unique_ptr<QtTranslation> m_qtTranslation;
    MessengerOptions m_messengerOptions; // as the window pushed them last
    SpeakingOptions m_speakingOptions;
    frmMain m_window;
    GlobalKeys m_keys;
    std::unique_ptr<SpeechEngineChoice> m_voice;
    std::unique_ptr<Speaker> m_speaker;
    std::unique_ptr<VoiceLists> m_voiceLists;
    std::unique_ptr<MessengerClient> m_client;
    std::unique_ptr<MessengerEvents> m_events;
    std::unique_ptr<NotificationSource> m_notifications; // the second message source
    std::unique_ptr<VersionCheck> m_versionCheck;        // made at the first check

    bool m_exiting = false;
    bool m_loaded = false;
    bool m_shutdownDone = false;
    bool m_shutdownPending = false; // a close asked for during start-up, run once it is done
    bool m_keysApplied = false;     // the global keys were given to the desktop and their line shows
    bool m_saveFailed = false;      // a save at the close failed: the program ends with status 1
};

} // namespace parlavox
