#pragma once

#include "contacts/BuddyList.h"
#include "core/SpeakingState.h"
#include "localisation/LanguageFile.h"
#include "speech/Abbreviations.h"
#include "speech/SpokenHistory.h"

namespace parlavox {

// The tables that live for the whole run and that the parts of the program
// share: the main window owns one and hands its parts to the subsystems.
struct ProgramTables
{
    ProgramTables(const BuddyListContext& context, MessageBoxes& boxes, BuddyListView* view)
        : buddies(context, boxes, view)
    {}

    LanguageFile language;       // the texts of the current language
    SpeakingState speaking;      // online flag, conversation saving, speaking flags
    SpokenHistory history;       // the last four spoken texts for the repeat keys
    Abbreviations abbreviations; // abbreviations and emoticons with their words
    BuddyList buddies;           // the contact table
};

} // namespace parlavox
