#pragma once

#include <QDBusAbstractInterface>
#include <QDBusPendingReply>
#include <QList>
#include <QString>

namespace parlavox {

// Typed proxy of libpurple's session-bus interface, the part Pidgin and Finch
// export that the messenger client uses. Every libpurple object is an int32
// handle (0 = none) and booleans come back as int32 0/1. Signal arguments are
// declared as they travel on the wire; the service's introspection data lists
// wrong types for several of them.
class PurpleInterface : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    static constexpr const char* serviceName = "im.pidgin.purple.PurpleService";
    static constexpr const char* objectPath = "/im/pidgin/purple/PurpleObject";
    static constexpr const char* interfaceName = "im.pidgin.purple.PurpleInterface";

    explicit PurpleInterface(const QDBusConnection& bus, QObject* parent = nullptr);

    // Accounts and the user's own status.
    QDBusPendingReply<QList<int>> PurpleAccountsGetAllActive();
    QDBusPendingReply<int> PurpleAccountIsConnected(int account);
    QDBusPendingReply<QString> PurpleAccountGetProtocolName(int account);
    QDBusPendingReply<int> PurpleSavedstatusGetCurrent();
    QDBusPendingReply<int> PurpleSavedstatusGetType(int savedStatus);

    // Buddies and their presence.
    QDBusPendingReply<int> PurpleFindBuddy(int account, const QString& name);
    // Every buddy of the account when name is empty.
    QDBusPendingReply<QList<int>> PurpleFindBuddies(int account, const QString& name);
    QDBusPendingReply<QString> PurpleBuddyGetName(int buddy);
    QDBusPendingReply<QString> PurpleBuddyGetAlias(int buddy);
    QDBusPendingReply<int> PurpleBuddyGetAccount(int buddy);
    QDBusPendingReply<int> PurpleBuddyGetPresence(int buddy);
    QDBusPendingReply<int> PurplePresenceIsOnline(int presence);
    QDBusPendingReply<int> PurplePresenceIsIdle(int presence);
    QDBusPendingReply<int> PurplePresenceGetActiveStatus(int presence);
    QDBusPendingReply<int> PurpleStatusGetType(int status);
    QDBusPendingReply<int> PurpleStatusTypeGetPrimitive(int statusType);

    // File transfers.
    QDBusPendingReply<QString> PurpleXferGetFilename(int xfer);
    QDBusPendingReply<QString> PurpleXferGetRemoteUser(int xfer);
    QDBusPendingReply<int> PurpleXferGetAccount(int xfer);

    // Conversations; type 1 is an instant-message conversation.
    QDBusPendingReply<int> PurpleConversationNew(int type, int account, const QString& name);
    QDBusPendingReply<> PurpleConversationPresent(int conversation);
    QDBusPendingReply<QList<int>> PurpleGetConversations();
    QDBusPendingReply<QString> PurpleConversationGetName(int conversation);
    QDBusPendingReply<int> PurpleConversationGetAccount(int conversation);

    // Sends a status of the given primitive for every account (tests drive
    // the user's own state with it).
    QDBusPendingReply<int> PurpleSavedstatusNew(const QString& title, int primitive);
    QDBusPendingReply<> PurpleSavedstatusActivate(int savedStatus);
    QDBusPendingReply<> PurpleCoreQuit();

signals:
    void ReceivedImMsg(int account, const QString& sender, const QString& message, int conversation, uint flags);
    void BuddySignedOn(int buddy);
    void BuddySignedOff(int buddy);
    void BuddyStatusChanged(int buddy, int oldStatus, int newStatus);
    void BuddyIdleChanged(int buddy, int oldIdle, int newIdle);
    void SavedstatusChanged(int newStatus, int oldStatus);
    void AccountStatusChanged(int account, int oldStatus, int newStatus);
    void AccountSignedOn(int account);
    void AccountSignedOff(int account);
    void AccountConnectionError(int account, int type, const QString& description);
    void ConversationCreated(int conversation);
    void FileRecvRequest(int xfer);
    void ChatInvited(int account, const QString& inviter, const QString& chat, const QString& message, int components);
    void BuddyAdded(int buddy);
    void SentImMsg(int account, const QString& receiver, const QString& message);
    void Quitting();

private:
    template <typename... Replies>
    QDBusPendingReply<Replies...> call(const QString& method, const QList<QVariant>& arguments = {})
    {
        return asyncCallWithArgumentList(method, arguments);
    }
};

} // namespace parlavox
