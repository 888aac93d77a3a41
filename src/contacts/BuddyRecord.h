#pragma once

#include <QString>

namespace parlavox {

// One contact of the contact table. Every field is text, compared exactly;
// the order of the fields is also their order in the contact list file.
struct BuddyRecord
{
    QString Email;        // sign-in address, the key; empty marks a free slot
    QString FriendlyName; // display name last reported by the messenger client
    QString MyName;       // the user's own name for the contact, may be empty
    QString Gender;       // "M", "F" or "?" (the default voice)
    QString Ignore;       // "True" when the contact is not spoken
    QString State;        // state code 0..14 as decimal text, empty when none is known
    QString UseMyName;    // "True" when MyName is to be used

    bool isFree() const { return Email.isEmpty(); }
    friend bool operator==(const BuddyRecord&, const BuddyRecord&) = default;
};

} // namespace parlavox
