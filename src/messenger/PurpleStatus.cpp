/*
 * Maps libpurple status numbers to messenger states with one shared switch, to which the buddy and
 * local-state functions add their own rules for being offline, idle or unknown.
 */
#include "messenger/PurpleStatus.h"

#include "messenger/MessengerClient.h"

namespace parlavox {

qint32 purplePrimitiveToState(int primitive)
{
    switch (primitive) {
    case PURPLE_STATUS_OFFLINE:
        return MSTATE_OFFLINE;
    case PURPLE_STATUS_AVAILABLE:
    case PURPLE_STATUS_MOBILE:
    case PURPLE_STATUS_TUNE:
    case PURPLE_STATUS_MOOD:
        return MSTATE_ONLINE;
    case PURPLE_STATUS_UNAVAILABLE:
        return MSTATE_BUSY;
    case PURPLE_STATUS_INVISIBLE:
        return MSTATE_INVISIBLE;
    case PURPLE_STATUS_AWAY:
        return MSTATE_AWAY;
    case PURPLE_STATUS_EXTENDED_AWAY:
        return MSTATE_IDLE;
    default:
        return MSTATE_UNKNOWN;
    }
}

qint32 purpleBuddyState(bool online, bool idle, int primitive)
{
    if (!online)
        return MSTATE_OFFLINE;
    const qint32 state = purplePrimitiveToState(primitive);
    // Idle replaces only online and unknown, so a chosen state survives: an idle buddy with
    // primitive 2 becomes idle, while one with primitive 5 stays away.
    if (idle && (state == MSTATE_ONLINE || state == MSTATE_UNKNOWN))
        return MSTATE_IDLE;
    return state;
}

qint32 purpleLocalState(bool anyAccountConnected, int savedStatusPrimitive)
{
    if (!anyAccountConnected)
        return MSTATE_OFFLINE;
    const qint32 state = purplePrimitiveToState(savedStatusPrimitive);
    // Only the user's own state turns unknown into online; a buddy's stays unknown.
    return state == MSTATE_UNKNOWN ? MSTATE_ONLINE : state;
}

} // namespace parlavox
