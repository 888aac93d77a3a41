#pragma once

#include "core/GetText.h"
#include "messenger/MessageRoad.h"
#include "messenger/MessengerClient.h"

#include <QString>
#include <functional>
#include <optional>

namespace parlavox {

class BuddyList;
class DebugLog;
struct SpeakingState;

// The user's choices that the handling of client events follows, held as values and
// pushed whenever one of them changes.
struct MessengerOptions
{
    bool notifyNewEmail = false;         // chkNotifyNewEmail
    bool doNotSpeakMessage = false;      // chkDoNotSpeakMessage
    bool introduceUser = false;          // chkIntroduceUser
    bool useMyNames = false;             // chkUseMyNamesInsteadOfBuddyNames
    bool firstName = false;              // chkFirstName
    bool notifyUserState = false;        // chkNotifyUserState
    bool newVersionMessenger = false;    // chkNewVersionMessenger
    bool newVersionParlavox = false;     // chkNewVersionParlavox
    QString says;                        // txtSays
    QString online, offline, away, busy; // txtOnline ... txtBusy, as typed
    bool speakNotifications = false;     // chkSpeakNotifications
    QString notificationApps;            // txtNotificationApps: ";"-separated application names
};

// What handling the client's events needs from the rest of the program.
class MessengerEventsHost
{
public:
    virtual ~MessengerEventsHost() = default;
    // Caption = version text + text 1 (signed in) or text 2, then the tray tip follows.
    virtual void showOnlineState(bool online) = 0;
    virtual void UpdateCheck(bool manual) = 0;
    virtual void closeStatus() = 0;
    virtual int messageBox(const QString& text, int style, const QString& title) = 0;
    virtual void openAddress(const QString& address) = 0;
};

// Speaks and records what the messenger client reports; every text goes down the message road.
class MessengerEvents
{
public:
    MessengerEvents(MessengerEventsHost& host, MessageRoad& road, BuddyList& buddies, SpeakingState& speaking,
                    const DebugLog& log, TextSource loadText);

    void setOptions(const MessengerOptions& options) { m_options = options; }
    const MessengerOptions& options() const { return m_options; }

    void OnTextReceived(const MessengerContact& sender, const QString& header, const QString& text);
    // A desktop notification of a listed application, handled as a received message that
    // does not come from the client: no mail notices, spoken while signed out. `text` is
    // what is spoken and listed, `wholeText` what the conversation log keeps.
    void OnNotificationReceived(const MessengerContact& sender, const QString& application, const QString& text,
                                const QString& wholeText);
    void OnUserStateChanged(const MessengerContact& contact);
    // Records the contacts known at attach with their states, saying nothing:
    // they were in those states before the program could hear of a change.
    void OnContactsKnown(const QList<MessengerContact>& contacts);
    void OnLocalStateChangeResult(qint32 newState);
    void OnAppInviteReceived(const MessengerContact& contact, const QString& applicationName);
    void OnFileTransferInviteReceived(const MessengerContact& contact, const QString& fileName);
    void OnNewerClientAvailable(const QString& downloadAddress);
    void logOnlyEvent(const QString& eventName);

    // Speaks who is online again (the activate key pressed twice). Errors are skipped.
    void SayStateAgain();

    // The name a contact is spoken by.
    QString senderName(const MessengerContact& contact, const MessengerOptions& options);

    // The sender of a "FROM:" mail notice: the rest of its first line.
    static QString mailSender(const QString& text);
    // The count of an "INBOX-UNREAD:" notice; nothing when it is not a 16-bit number.
    static std::optional<qint16> unreadMailCount(const QString& text);

private:
    // The rules of a received message; a notification when `wholeText` is given.
    void receiveMessage(const MessengerContact& sender, const QString& header, const QString& text,
                        const QString* wholeText);
    void mailNotice(const QString& text, const MessengerOptions& options);
    QString statePhrase(qint32 state, const MessengerOptions& options) const;
    void announceInvite(const MessengerContact& contact, int textNumber, const QString& what);

    MessengerEventsHost& m_host;
    MessageRoad& m_road;
    BuddyList& m_buddies;
    SpeakingState& m_speaking;
    const DebugLog& m_log;
    TextSource m_loadText;
    MessengerOptions m_options;
    QString m_lastOwnStateAnnouncement;
    bool m_tableFullLogged = false;
};

} // namespace parlavox
