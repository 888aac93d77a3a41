#pragma once

#include <QString>

namespace parlavox {

class DebugLog;

// Which phrase follows a contact's name when its state is announced.
enum class StatePhrase {
    None,
    LanguageText, // text `text` of the language file
    OnlineBox,    // the user's phrases on the Text page
    OfflineBox,
    AwayBox,
    BusyBox,
    UnknownWord, // the fixed word "Unknown"
};

// One row of the contact state table.
struct StateInfo
{
    qint32 state;          // the client's state value (for the catch-all row: -1)
    const char* logSuffix; // ") MSTATE_..."
    int storedCode;        // the program's own state code written into the contact record
    StatePhrase phrase;
    int text;              // for LanguageText
    bool spoken;           // whether a change into this state is announced
};

// The row of a state value; values outside the table get the "any other" row.
const StateInfo& lookupState(qint32 state);

// Whether a state value means the local user is signed in; logs the check.
bool DetermineState(qint32 state, const DebugLog& log);

// First letter of each word capital, the rest small.
QString properCase(const QString& text);

} // namespace parlavox
