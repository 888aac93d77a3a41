/*
 * Describes, as two constant tables, where each setting is stored, which control shows it and
 * which value a reset gives it. A row of the first table joins a registry key and value name to a
 * control name and a kind that says how the value is loaded and saved; the second lists factory
 * values by group. The tables meet in the control names: every control in the defaults also has a
 * row among the settings.
 */
#include "settings/SettingsTable.h"

#include <array>

namespace parlavox {

namespace {

using K = SettingKind;

// Both tables use this one list, so a first start with nothing stored and a reset of the General
// group give the same apps. Semicolons separate the names.
constexpr const char* kDefaultNotificationApps = "Signal;Element;Telegram Desktop;Slack;Thunderbird";

// Fields are filled by position, so a Text row passes "" to reach its language text number, and an
// OptionGroup row passes "" and 0 to reach its other two options. A changed value name no longer
// finds what was stored under the old one. A control may occur twice: cmbVoiceMale serves "Male
// Voice" and "Service Male Voice", and only the value name tells them apart.
constexpr std::array kSettings = {
    SettingEntry{"General", "Introduce", "chkIntroduce", K::CheckBox},
    SettingEntry{"General", "ShowStartupScreen", "chkShowStartupScreen", K::CheckBox},
    SettingEntry{"General", "Debug", "chkDebug", K::CheckBox},
    SettingEntry{"General", "IntroductionText", "txtIntroductionText", K::Text, "", 11},
    SettingEntry{"General", "CheckNewVersionsMessenger", "chkNewVersionMessenger", K::CheckBox},
    SettingEntry{"General", "CheckNewVersionsParlavox", "chkNewVersionParlavox", K::CheckBox},
    SettingEntry{"General", "VersionFileAddress", "txtVersionFileAddress", K::Address,
                 "http://parlavox.example.org/download/version.txt"},
    SettingEntry{"General", "WebSite", "txtWebSite", K::Address, "https://parlavox.example.org/"},
    SettingEntry{"General", "Language", "cmbLanguage", K::SavedOnly},
    SettingEntry{"General", "UseSpeechService", "chkUseSapi5", K::CheckBox},
    SettingEntry{"General", "SpeakNotifications", "chkSpeakNotifications", K::CheckBox},
    SettingEntry{"General", "NotificationApps", "txtNotificationApps", K::ListText, kDefaultNotificationApps},
    SettingEntry{"", "Parlavox", "chkStartWithWindows", K::RunEntry},
    SettingEntry{"User", "IntroduceUser", "chkIntroduceUser", K::CheckBox},
    SettingEntry{"User", "NoMessageOnlyUserState", "chkDoNotSpeakMessage", K::CheckBox},
    SettingEntry{"User", "NotifyUserState", "chkNotifyUserState", K::CheckBox},
    SettingEntry{"User", "FirstName", "chkFirstName", K::CheckBox},
    SettingEntry{"User", "NotifyNewEmail", "chkNotifyNewEmail", K::CheckBox},
    SettingEntry{"User", "Mute", "chkMute", K::CheckBox},
    SettingEntry{"User", "SaveConversations", "chkSaveConversations", K::CheckBox},
    SettingEntry{"User", "ScrollLock", "chkScrollLock", K::CheckBox},
    SettingEntry{"User", "ConversationCleanUp", "chkLogConversationsCleanUp", K::CheckBox},
    SettingEntry{"User", "DebugCleanUp", "chkLogDebugCleanUp", K::CheckBox},
    SettingEntry{"User", "FinishSentence", "chkFinishSentence", K::CheckBox},
    SettingEntry{"User", "ConversationsDaysToKeep", "txtLogConversationsDaysToKeep", K::NumberBox, "7"},
    SettingEntry{"User", "UseRepeatHotkeys", "chkUseRepeat", K::CheckBox},
    SettingEntry{"User", "UseMyNames", "chkUseMyNamesInsteadOfBuddyNames", K::CheckBox},
    SettingEntry{"User", "DebugDaysToKeep", "txtLogDebugDaysToKeep", K::NumberBox, "7"},
    SettingEntry{"Grids", "GenderSort", "optGenderSortEmail", K::OptionGroup, "", 0, "optGenderSortName",
                 "optGenderSortContact"},
    SettingEntry{"Grids", "IgnoreSort", "optIgnoreSortEmail", K::OptionGroup, "", 0, "optIgnoreSortName",
                 "optIgnoreSortContact"},
    SettingEntry{"Grids", "BuddyNamesSort", "optBuddyNamesSortEmail", K::OptionGroup, "", 0,
                 "optBuddyNamesSortName", "optBuddyNamesSortContact"},
    SettingEntry{"Voices", "Female Speed", "txtTalkSpeedFemale", K::NumberBox, "0"},
    SettingEntry{"Voices", "Male Speed", "txtTalkSpeedMale", K::NumberBox, "0"},
    SettingEntry{"Voices", "Female Volume", "txtTalkVolumeFemale", K::NumberBox, "100"},
    SettingEntry{"Voices", "Male Volume", "txtTalkVolumeMale", K::NumberBox, "100"},
    SettingEntry{"Voices", "Default Voice", "optFemale", K::DefaultVoice},
    SettingEntry{"Voices", "Male Voice", "cmbVoiceMale", K::VoiceChoice},
    SettingEntry{"Voices", "Female Voice", "cmbVoiceFemale", K::VoiceChoice},
    SettingEntry{"Voices", "Service Male Voice", "cmbVoiceMale", K::VoiceChoice},
    SettingEntry{"Voices", "Service Female Voice", "cmbVoiceFemale", K::VoiceChoice},
    SettingEntry{"Text", "Online", "txtOnline", K::Text, "", 30},
    SettingEntry{"Text", "Offline", "txtOffline", K::Text, "", 31},
    SettingEntry{"Text", "Away", "txtAway", K::Text, "", 32},
    SettingEntry{"Text", "Busy", "txtBusy", K::Text, "", 33},
    SettingEntry{"Text", "Says", "txtSays", K::Text, "", 29},
};

// A text number repeats the one in the control's settings row, for example 11 for
// txtIntroductionText; change both together, or an empty stored value and a reset give different
// texts. txtNotificationApps has text 0 and carries its own value instead.
constexpr std::array kDefaults = {
    DefaultValue{0, "txtIntroductionText", false, 11},
    DefaultValue{0, "chkIntroduce", true, 0},
    DefaultValue{0, "chkShowStartupScreen", true, 0},
    DefaultValue{0, "chkStartWithWindows", true, 0},
    DefaultValue{0, "chkDebug", false, 0},
    DefaultValue{0, "chkUseSapi5", false, 0},
    DefaultValue{0, "chkSpeakNotifications", false, 0},
    DefaultValue{0, "txtNotificationApps", false, 0, kDefaultNotificationApps},
    DefaultValue{1, "txtOnline", false, 30},
    DefaultValue{1, "txtOffline", false, 31},
    DefaultValue{1, "txtAway", false, 32},
    DefaultValue{1, "txtBusy", false, 33},
    DefaultValue{1, "txtSays", false, 29},
    DefaultValue{2, "chkNotifyUserState", true, 0},
    DefaultValue{2, "chkDoNotSpeakMessage", false, 0},
    DefaultValue{2, "chkNotifyNewEmail", true, 0},
    DefaultValue{2, "chkIntroduceUser", true, 0},
    DefaultValue{2, "chkUseMyNamesInsteadOfBuddyNames", false, 0},
    DefaultValue{2, "chkFirstName", true, 0},
    DefaultValue{2, "chkScrollLock", true, 0},
    DefaultValue{2, "chkFinishSentence", true, 0},
    DefaultValue{2, "chkMute", false, 0},
};

} // namespace

// The span views a constant with static storage, so it stays valid for the whole run and callers
// may keep pointers to its rows.
std::span<const SettingEntry> settingsTable()
{
    return kSettings;
}

// The rows of all three groups come back together; a caller that wants one group has to filter on
// `group`.
std::span<const DefaultValue> factoryDefaults()
{
    return kDefaults;
}

} // namespace parlavox
