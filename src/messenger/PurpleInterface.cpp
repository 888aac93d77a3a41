/*
 * Turns each method into one asynchronous D-Bus call of the same name and hands back the pending
 * reply at once, so nothing here waits for the messenger client. The bodies differ only in the
 * method name, the argument list and the reply type; the shared template call() in the class does
 * the sending. Handles link the calls: an integer from one reply is the argument of the next, as
 * from a buddy to its presence. Whether a call failed shows only in the reply, so the caller has
 * to check it there.
 */
#include "messenger/PurpleInterface.h"

namespace parlavox {

// Only names the remote object; no method is called yet. QtDBus subscribes to a remote signal when
// something connects to the matching Qt signal of this object, so the name and argument types of
// each signal in the class must agree with what arrives.
PurpleInterface::PurpleInterface(const QDBusConnection& bus, QObject* parent)
    : QDBusAbstractInterface(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath), interfaceName, bus,
                             parent)
{}

QDBusPendingReply<QList<int>> PurpleInterface::PurpleAccountsGetAllActive()
{
    return call<QList<int>>(QStringLiteral("PurpleAccountsGetAllActive"));
}

QDBusPendingReply<int> PurpleInterface::PurpleAccountIsConnected(int account)
{
    return call<int>(QStringLiteral("PurpleAccountIsConnected"), {account});
}

QDBusPendingReply<QString> PurpleInterface::PurpleAccountGetProtocolName(int account)
{
    return call<QString>(QStringLiteral("PurpleAccountGetProtocolName"), {account});
}

QDBusPendingReply<int> PurpleInterface::PurpleSavedstatusGetCurrent()
{
    return call<int>(QStringLiteral("PurpleSavedstatusGetCurrent"));
}

QDBusPendingReply<int> PurpleInterface::PurpleSavedstatusGetType(int savedStatus)
{
    return call<int>(QStringLiteral("PurpleSavedstatusGetType"), {savedStatus});
}

QDBusPendingReply<int> PurpleInterface::PurpleFindBuddy(int account, const QString& name)
{
    // The list order is the order on the wire, so account has to stay ahead of name. A reply of 0
    // is a valid answer and means that no buddy was found, which is different from an error reply.
    return call<int>(QStringLiteral("PurpleFindBuddy"), {account, name});
}

QDBusPendingReply<QList<int>> PurpleInterface::PurpleFindBuddies(int account, const QString& name)
{
    return call<QList<int>>(QStringLiteral("PurpleFindBuddies"), {account, name});
}

QDBusPendingReply<QString> PurpleInterface::PurpleBuddyGetName(int buddy)
{
    return call<QString>(QStringLiteral("PurpleBuddyGetName"), {buddy});
}

QDBusPendingReply<QString> PurpleInterface::PurpleBuddyGetAlias(int buddy)
{
    return call<QString>(QStringLiteral("PurpleBuddyGetAlias"), {buddy});
}

QDBusPendingReply<int> PurpleInterface::PurpleBuddyGetAccount(int buddy)
{
    return call<int>(QStringLiteral("PurpleBuddyGetAccount"), {buddy});
}

QDBusPendingReply<int> PurpleInterface::PurpleBuddyGetPresence(int buddy)
{
    return call<int>(QStringLiteral("PurpleBuddyGetPresence"), {buddy});
}

QDBusPendingReply<int> PurpleInterface::PurplePresenceIsOnline(int presence)
{
    return call<int>(QStringLiteral("PurplePresenceIsOnline"), {presence});
}

QDBusPendingReply<int> PurpleInterface::PurplePresenceIsIdle(int presence)
{
    return call<int>(QStringLiteral("PurplePresenceIsIdle"), {presence});
}

QDBusPendingReply<int> PurpleInterface::PurplePresenceGetActiveStatus(int presence)
{
    // First step from a presence to a primitive: the status handle returned here goes to
    // PurpleStatusGetType, and that type handle to PurpleStatusTypeGetPrimitive.
    return call<int>(QStringLiteral("PurplePresenceGetActiveStatus"), {presence});
}

QDBusPendingReply<int> PurpleInterface::PurpleStatusGetType(int status)
{
    return call<int>(QStringLiteral("PurpleStatusGetType"), {status});
}

QDBusPendingReply<int> PurpleInterface::PurpleStatusTypeGetPrimitive(int statusType)
{
    return call<int>(QStringLiteral("PurpleStatusTypeGetPrimitive"), {statusType});
}

QDBusPendingReply<QString> PurpleInterface::PurpleXferGetFilename(int xfer)
{
    return call<QString>(QStringLiteral("PurpleXferGetFilename"), {xfer});
}

QDBusPendingReply<QString> PurpleInterface::PurpleXferGetRemoteUser(int xfer)
{
    return call<QString>(QStringLiteral("PurpleXferGetRemoteUser"), {xfer});
}

QDBusPendingReply<int> PurpleInterface::PurpleXferGetAccount(int xfer)
{
    return call<int>(QStringLiteral("PurpleXferGetAccount"), {xfer});
}

QDBusPendingReply<int> PurpleInterface::PurpleConversationNew(int type, int account, const QString& name)
{
    // The handle in the reply is what PurpleConversationPresent takes, so the reply must be in
    // before that second call can be made.
    return call<int>(QStringLiteral("PurpleConversationNew"), {type, account, name});
}

QDBusPendingReply<> PurpleInterface::PurpleConversationPresent(int conversation)
{
    // The empty reply type means that the answer carries no value; it still tells success from
    // failure.
    return call<>(QStringLiteral("PurpleConversationPresent"), {conversation});
}

QDBusPendingReply<QList<int>> PurpleInterface::PurpleGetConversations()
{
    return call<QList<int>>(QStringLiteral("PurpleGetConversations"));
}

QDBusPendingReply<QString> PurpleInterface::PurpleConversationGetName(int conversation)
{
    return call<QString>(QStringLiteral("PurpleConversationGetName"), {conversation});
}

QDBusPendingReply<int> PurpleInterface::PurpleConversationGetAccount(int conversation)
{
    return call<int>(QStringLiteral("PurpleConversationGetAccount"), {conversation});
}

QDBusPendingReply<int> PurpleInterface::PurpleSavedstatusNew(const QString& title, int primitive)
{
    // Returns the handle of the new status, which is the argument of PurpleSavedstatusActivate.
    return call<int>(QStringLiteral("PurpleSavedstatusNew"), {title, primitive});
}

QDBusPendingReply<> PurpleInterface::PurpleSavedstatusActivate(int savedStatus)
{
    return call<>(QStringLiteral("PurpleSavedstatusActivate"), {savedStatus});
}

QDBusPendingReply<> PurpleInterface::PurpleCoreQuit()
{
    return call<>(QStringLiteral("PurpleCoreQuit"));
}

} // namespace parlavox
