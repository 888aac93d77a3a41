#pragma once

#include <QtGlobal>

namespace parlavox {

// libpurple's status primitives (PurpleStatusPrimitive).
enum PurplePrimitive : int
{
    PURPLE_STATUS_UNSET = 0,
    PURPLE_STATUS_OFFLINE = 1,
    PURPLE_STATUS_AVAILABLE = 2,
    PURPLE_STATUS_UNAVAILABLE = 3,
    PURPLE_STATUS_INVISIBLE = 4,
    PURPLE_STATUS_AWAY = 5,
    PURPLE_STATUS_EXTENDED_AWAY = 6,
    PURPLE_STATUS_MOBILE = 7,
    PURPLE_STATUS_TUNE = 8,
    PURPLE_STATUS_MOOD = 9,
};

// The messenger state of a status primitive: available, mobile (and the
// tune and mood statuses, which only decorate an online buddy) are online,
// away is away, unavailable (do not disturb) is busy, extended away is idle,
// invisible and offline are themselves; unset and unknown values are unknown.
qint32 purplePrimitiveToState(int primitive);

// A buddy's state from its presence: offline when not online, idle when
// libpurple reports it idle while otherwise available, else its primitive's.
qint32 purpleBuddyState(bool online, bool idle, int primitive);

// The user's own state: offline unless an enabled account is connected, then
// the saved status's primitive; a connected account with an unset or unknown
// primitive counts as online.
qint32 purpleLocalState(bool anyAccountConnected, int savedStatusPrimitive);

} // namespace parlavox
