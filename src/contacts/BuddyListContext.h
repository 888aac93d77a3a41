#pragma once

#include <QString>

namespace parlavox {

// What the contact table reads from the main window. The window implements it;
// tests use a plain fake.
class BuddyListContext
{
public:
    virtual ~BuddyListContext() = default;

    // The "Use my own names" check box (chkUseMyNamesInsteadOfBuddyNames) is checked.
    virtual bool useMyNames() const = 0;
    // The default voice is female (optFemale selected).
    virtual bool defaultVoiceFemale() const = 0;
    // The current, untrimmed text of the state box for state code 10 (txtOnline),
    // 11 (txtOffline), 12 (txtAway) or 13 (txtBusy).
    virtual QString stateBoxText(int code) const = 0;
    // Text number `number` of the current language file.
    virtual QString loadText(int number) const = 0;
};

} // namespace parlavox
