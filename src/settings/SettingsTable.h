#pragma once

#include <span>

namespace parlavox {

// How a setting's control holds its value.
enum class SettingKind {
    CheckBox,    // "1" checked, "0" unchecked; loads checked only for a stored 1
    Text,        // a text box; empty on load gives language text `defaultText`, saved as a blank when empty
    NumberBox,   // a text box with a default (`emptyValue`) put in when empty, on load and before a save
    OptionGroup, // three options saved as "E", "M" or "C"
    DefaultVoice,// optFemale for "F", else optMale; saved "F"/"M"
    SavedOnly,   // a combo box's text, saved when not empty, never loaded here
    RunEntry,    // the start-at-login entry: loaded into the check box, written by its handler
    Address,     // a text box holding an address; blank gives the product's `emptyValue`, on load and before a save
    ListText,    // a text box with a first-start `emptyValue` when nothing is stored; an emptied box stays empty
    VoiceChoice, // a voice list's choice for one engine (SettingsHost::voiceChoice), saved when not empty, never loaded here
};

struct SettingEntry
{
    const char* key;       // below "Software\Parlavox\" ("" for the start-up list)
    const char* valueName; // registry value name
    const char* control;   // objectName of the holder (for option groups: the E-mail option)
    SettingKind kind;
    const char* emptyValue = ""; // NumberBox and Address default
    int defaultText = 0;         // Text: language text for an empty value
    const char* nameOption = ""; // OptionGroup: the Name option ("M")
    const char* contactOption = ""; // OptionGroup: the Contact option ("C")
};

// Every stored setting, in the order they are loaded.
std::span<const SettingEntry> settingsTable();

// A control value the factory defaults set: a check box state or a language text.
struct DefaultValue
{
    int group;
    const char* control;
    bool checked;    // for check boxes
    int text;        // for text boxes: language text number (0 = a check box or a `value`)
    const char* value = nullptr; // for text boxes whose default is no language text
};

// The three factory-default groups: 0 General, 1 Text, 2 Spoken.
std::span<const DefaultValue> factoryDefaults();

inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kSettingsRoot = "Software\\Parlavox";

} // namespace parlavox
