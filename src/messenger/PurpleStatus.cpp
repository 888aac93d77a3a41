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

void SignOnQuiet::clientAppeared(Clock::time_point at)
{
    m_appeared = at;
    m_accounts.clear();
}

void SignOnQuiet::accountSignedOn(int account, Clock::time_point at)
{
    m_accounts.insert(account, SigningOn{at, at, {}});
}

SignOnQuiet::SigningOn* SignOnQuiet::signingOn(int account)
{
    auto found = m_accounts.find(account);
    if (found != m_accounts.end())
        return &found.value();
    if (!m_appeared)
        return nullptr;
    return &m_accounts.insert(account, SigningOn{*m_appeared, *m_appeared, {}}).value();
}

bool SignOnQuiet::quietAt(const SigningOn& signingOn, Clock::time_point at)
{
    return at >= signingOn.start && at - signingOn.lastReport <= quietGap && at - signingOn.start <= longest;
}

bool SignOnQuiet::isQuiet(int account, int buddy, Clock::time_point at)
{
    SigningOn* signing = signingOn(account);
    if (!signing || at < signing->start)
        return false;
    const bool quiet = quietAt(*signing, at);
    if (quiet)
        signing->lastReport = at;
    const bool first = !signing->reported.contains(buddy) && at - signing->start <= longest;
    signing->reported.insert(buddy);
    return quiet || first;
}

void SignOnQuiet::listed(int account, int buddy, bool online, Clock::time_point at)
{
    SigningOn* signing = signingOn(account);
    if (!signing || at < signing->start)
        return;
    if (quietAt(*signing, at))
        signing->lastReport = at;
    if (online)
        signing->reported.insert(buddy);
}

bool SignOnQuiet::isSigningOn(Clock::time_point at) const
{
    if (m_appeared && quietAt(SigningOn{*m_appeared, *m_appeared, {}}, at))
        return true;
    for (const SigningOn& account : m_accounts) {
        if (quietAt(account, at))
            return true;
    }
    return false;
}

} // namespace parlavox
