/*
 * Maps the client's state values to what the program logs, stores and announces for a contact, and
 * answers separately whether a state counts as signed in. The table is constant, so lookups share
 * no changing state.
 */
#include "messenger/StateTable.h"

#include "logging/DebugLog.h"
#include "messenger/MessengerClient.h"

#include <array>

namespace parlavox {

namespace {

using P = StatePhrase;

// Lookup compares state values, so the order of rows is free, but each stored code must stay with
// its state because it goes into contact records.
constexpr std::array kStates = {
    StateInfo{MSTATE_BE_RIGHT_BACK, ") MSTATE_BE_RIGHT_BACK", 0, P::LanguageText, 52, true},
    StateInfo{MSTATE_IDLE, ") MSTATE_IDLE", 1, P::AwayBox, 0, true},
    StateInfo{MSTATE_INVISIBLE, ") MSTATE_INVISIBLE", 2, P::LanguageText, 54, true},
    StateInfo{MSTATE_LOCAL_CONNECTING_TO_SERVER, ") MSTATE_LOCAL_CONNECTING_TO_SERVER", 3, P::None, 0, false},
    StateInfo{MSTATE_LOCAL_DISCONNECTING_FROM_SERVER, ") MSTATE_LOCAL_DISCONNECTING_FROM_SERVER", 4, P::None, 0,
              false},
    StateInfo{MSTATE_LOCAL_FINDING_SERVER, ") MSTATE_LOCAL_FINDING_SERVER", 5, P::None, 0, false},
    StateInfo{MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER, ") MSTATE_LOCAL_SYNCHRONIZING_WITH_SERVER", 6, P::None, 0,
              false},
    StateInfo{MSTATE_ON_THE_PHONE, ") MSTATE_ON_THE_PHONE", 7, P::LanguageText, 55, true},
    StateInfo{MSTATE_OUT_TO_LUNCH, ") MSTATE_OUT_TO_LUNCH", 8, P::LanguageText, 58, true},
    StateInfo{MSTATE_UNKNOWN, ") MSTATE_UNKNOWN", 9, P::LanguageText, 9, false},
    StateInfo{MSTATE_ONLINE, ") MSTATE_ONLINE", 10, P::OnlineBox, 0, true},
    StateInfo{MSTATE_OFFLINE, ") MSTATE_OFFLINE", 11, P::OfflineBox, 0, true},
    StateInfo{MSTATE_AWAY, ") MSTATE_AWAY", 12, P::AwayBox, 0, true},
    StateInfo{MSTATE_BUSY, ") MSTATE_BUSY", 13, P::BusyBox, 0, true},
};

// Its -1 is a marker: a caller that needs the unlisted value must keep its own copy.
constexpr StateInfo kOtherState{-1, ") MSTATE_IS_UNKNOWN", 14, P::UnknownWord, 0, false};

} // namespace

// The reference stays valid for the whole run, as both the table and the catch-all row are static.
const StateInfo& lookupState(qint32 state)
{
    for (const StateInfo& info : kStates) {
        if (info.state == state)
            return info;
    }
    return kOtherState;
}

// Not the same as the table's spoken column: going offline is announced, yet it does not count as
// signed in. Unnamed values are logged as out of context and give false.
bool DetermineState(qint32 state, const DebugLog& log)
{
    const QString proc = QStringLiteral("DetermineState");
    log.DebugWrite(proc, QStringLiteral("Checking userstate"));
    const QString name = messengerStateName(state);
    log.DebugWrite(proc, name.isEmpty() ? QStringLiteral("MSTATE_ Out of context") : name);
    switch (state) {
    case MSTATE_ONLINE:
    case MSTATE_INVISIBLE:
    case MSTATE_BUSY:
    case MSTATE_BE_RIGHT_BACK:
    case MSTATE_IDLE:
    case MSTATE_AWAY:
    case MSTATE_ON_THE_PHONE:
    case MSTATE_OUT_TO_LUNCH:
        return true;
    default:
        return false;
    }
}

// Only white space starts a new word: "mARY-ann SMITH" becomes "Mary-ann Smith".
QString properCase(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

} // namespace parlavox
