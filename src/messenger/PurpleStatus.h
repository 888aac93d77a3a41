#pragma once

#include <QHash>
#include <QSet>
#include <QtGlobal>
#include <chrono>
#include <optional>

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

// The time after an account signs on (or the client is attached) during which
// the buddy states it reports are what was true before: the client tells the
// whole roster as it connects, and each report is recorded without a word.
//
// An account is signing on from its sign-on until no report of it has arrived
// for `quietGap`, and at most `longest`. Within `longest` of the sign-on, the
// first report of a buddy since then is quiet too: it only tells the state that
// was unknown while the account was signed out. Accounts not seen signing on
// count as signing on from the client's appearance. Times are those at which
// the reports arrived.
class SignOnQuiet
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds quietGap{2000};
    static constexpr std::chrono::milliseconds longest{15000};

    // The client appeared (or was there at start): every account starts anew.
    void clientAppeared(Clock::time_point at);
    // The account connected.
    void accountSignedOn(int account, Clock::time_point at);
    // A report of the buddy's state on the account: whether it is recorded
    // without being announced.
    bool isQuiet(int account, int buddy, Clock::time_point at);
    // The buddy's state was read with the account's others (at attach): a
    // report of the sign-on. Offline is what libpurple shows for every buddy
    // whose presence has not come yet, so a buddy listed offline stays unknown.
    void listed(int account, int buddy, bool online, Clock::time_point at);
    // Whether some account may still be telling what was true before.
    bool isSigningOn(Clock::time_point at) const;

private:
    struct SigningOn
    {
        Clock::time_point start;
        Clock::time_point lastReport;
        QSet<int> reported;
    };
    // The account's sign-on, nothing before the client appeared.
    SigningOn* signingOn(int account);
    static bool quietAt(const SigningOn& signingOn, Clock::time_point at);

    std::optional<Clock::time_point> m_appeared;
    QHash<int, SigningOn> m_accounts;
};

} // namespace parlavox
