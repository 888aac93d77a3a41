#pragma once

#include <QString>

namespace parlavox {

struct BuddyRecord;

// Where the contact table reports changes that the window must show. All calls
// concern the contact list of the page that is showing (Gender, Ignore or own
// names, tested in that order); with none showing the window does nothing.
class BuddyListView
{
public:
    virtual ~BuddyListView() = default;

    // The record at `position` (1-based) changed: remove the line ending in
    // "(" + email + ")" and add the record's current line at its sorted place,
    // remembering the new line's position. `email` is the address before the
    // change; a record that is now a free slot gets no new line.
    virtual void lineChanged(const QString& email, int position) = 0;
    // The table changed in a way that needs the visible list filled in full.
    virtual void fillAll() = 0;
    // The record at `position` was added or changed by a state change: the
    // visible list must show what a full fill would.
    virtual void recordChanged(int position)
    {
        (void)position;
        fillAll();
    }
    // Show the record in the contact editor; `stateText` is its state display text.
    virtual void fillEditor(const BuddyRecord& record, const QString& stateText) = 0;
    // After a toggle: select the line last added in the list of `listCode` ("G" or "I").
    virtual void selectNewLine(const QString& listCode) = 0;
};

} // namespace parlavox
