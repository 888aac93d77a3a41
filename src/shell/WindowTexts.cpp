/*
 * Puts numbered texts on the window's controls. kTexts pairs a control's object name with a role
 * and a text number; applyWindowTexts walks it from top to bottom, finds the control, fetches the
 * text through the loadText callback and sets it as the role asks, with setCaption choosing the
 * property that fits the control's type. The repeat boxes and two fixed labels follow outside the
 * table. The controls in the table must exist beforehand, since a missing one throws. The setters
 * overwrite what was there, so the function can run again with other texts.
 */
#include "shell/WindowTexts.h"

#include "core/ProgramError.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <array>

namespace parlavox {

namespace {

using R = TextRole;

// Order matters where a control has both a FrameCaption and an AccessibleName row: both set the
// accessible name, and the later one wins. fraVoiceMale first gets text 116 as title and name,
// then text 204 as name, so the AccessibleName rows must stay below. A control may have several
// rows for different properties, and a text may serve several controls: 155 is a label with a
// colon, the caption of three sort buttons and the name of txtBuddyNamesName. The names must match
// the controls' object names exactly, case included.
constexpr std::array kTexts = {
    WindowText{"mnuMute", R::Caption, 13},
    WindowText{"mPopExit", R::Caption, 103},
    WindowText{"mPopRestore", R::Caption, 104},
    WindowText{"txtTalkSpeedFemale", R::ToolTip, 123},
    WindowText{"txtTalkSpeedMale", R::ToolTip, 123},
    WindowText{"txtTalkVolumeFemale", R::ToolTip, 124},
    WindowText{"txtTalkVolumeMale", R::ToolTip, 124},
    WindowText{"Frame_0", R::FrameCaption, 17},
    WindowText{"Frame_1", R::FrameCaption, 18},
    WindowText{"Frame_3", R::FrameCaption, 115},
    WindowText{"Frame_6", R::FrameCaption, 120},
    WindowText{"Frame_2", R::FrameCaption, 19},
    WindowText{"Frame_5", R::FrameCaption, 34},
    WindowText{"Frame_14", R::FrameCaption, 6},
    WindowText{"Frame_8", R::FrameCaption, 7},
    WindowText{"Frame_13", R::FrameCaption, 143},
    WindowText{"Frame_9", R::FrameCaption, 153},
    WindowText{"Frame_10", R::FrameCaption, 142},
    WindowText{"Frame_11", R::FrameCaption, 146},
    WindowText{"Frame_12", R::FrameCaption, 152},
    WindowText{"Frame_4", R::FrameCaption, 154},
    WindowText{"fraVoiceFemale", R::FrameCaption, 117},
    WindowText{"fraVoiceMale", R::FrameCaption, 116},
    WindowText{"fraDefaultVoice", R::FrameCaption, 15},
    WindowText{"lblUserState", R::LabelColon, 20},
    WindowText{"lblAway", R::LabelColon, 23},
    WindowText{"lblBusy", R::LabelColon, 24},
    WindowText{"lblOffline", R::LabelColon, 22},
    WindowText{"lblOnline", R::LabelColon, 21},
    WindowText{"lblSays", R::LabelColon, 28},
    // Each voice's speed and volume box has a label of its own.
    WindowText{"lblSpeedMale", R::Caption, 236},
    WindowText{"lblVolumeMale", R::Caption, 237},
    WindowText{"lblSpeedFemale", R::Caption, 236},
    WindowText{"lblVolumeFemale", R::Caption, 237},
    WindowText{"lblLanguage", R::LabelColon, 101},
    WindowText{"lblLogConversationsDaysToKeep", R::LabelColon, 145},
    WindowText{"lblLogDebugDaysToKeep", R::LabelColon, 145},
    WindowText{"lblBuddyNamesName", R::LabelColon, 155},
    WindowText{"lblBuddyNamesFriendlyName", R::LabelColon, 169},
    WindowText{"lblBuddyNamesEmail", R::LabelColon, 166},
    WindowText{"lblBuddyNamesStatus", R::LabelColon, 164},
    WindowText{"lblWhenConnected", R::LabelColon, 173},
    WindowText{"chkDebug", R::Caption, 118},
    WindowText{"chkSaveConversations", R::Caption, 119},
    WindowText{"chkIntroduce", R::Caption, 12},
    WindowText{"chkSpeakNotifications", R::Caption, 177},
    WindowText{"txtNotificationApps", R::ToolTip, 178},
    WindowText{"chkMute", R::Caption, 13},
    WindowText{"chkNotifyNewEmail", R::Caption, 16},
    WindowText{"chkFirstName", R::Caption, 27},
    WindowText{"chkIntroduceUser", R::Caption, 25},
    WindowText{"chkNotifyUserState", R::Caption, 26},
    WindowText{"chkShowStartupScreen", R::Caption, 77},
    WindowText{"chkStartWithWindows", R::Caption, 76},
    WindowText{"chkDoNotSpeakMessage", R::Caption, 98},
    WindowText{"chkDoNotSpeakMessage", R::ToolTip, 99},
    WindowText{"chkScrollLock", R::Caption, 139},
    WindowText{"chkLogConversationsCleanUp", R::Caption, 147},
    WindowText{"chkLogDebugCleanUp", R::Caption, 147},
    WindowText{"chkFinishSentence", R::Caption, 150},
    WindowText{"chkUseMyNamesInsteadOfBuddyNames", R::Caption, 160},
    WindowText{"chkNewVersionMessenger", R::Caption, 161},
    WindowText{"chkNewVersionParlavox", R::Caption, 162},
    WindowText{"chkBuddyNamesIgnore", R::Caption, 42},
    WindowText{"chkUseRepeat", R::Caption, 151},
    WindowText{"chkUseSapi5", R::Caption, 175},
    WindowText{"chkUseSapi5", R::ToolTip, 176},
    WindowText{"cmdDefaults_0", R::Caption, 15},
    WindowText{"cmdDefaults_1", R::Caption, 15},
    WindowText{"cmdDefaults_2", R::Caption, 15},
    WindowText{"cmdClearAll", R::Caption, 36},
    WindowText{"cmdSelectAll", R::Caption, 35},
    WindowText{"cmdSpeedTestMale", R::Caption, 65},
    WindowText{"cmdSpeedTestFemale", R::Caption, 65},
    WindowText{"cmdEmoticons", R::Caption, 66},
    WindowText{"cmdWebSite", R::Caption, 142},
    WindowText{"cmdSaveSettings", R::Caption, 144},
    WindowText{"cmdOK", R::Caption, 157},
    WindowText{"cmdBuddyNamesOK", R::Caption, 157},
    WindowText{"cmdBuddyNamesCancel", R::Caption, 158},
    WindowText{"cmdBuddyNamesDelete", R::Caption, 159},
    WindowText{"optGenderSortEmail", R::Caption, 166},
    WindowText{"optIgnoreSortEmail", R::Caption, 166},
    WindowText{"optBuddyNamesSortEmail", R::Caption, 166},
    WindowText{"optGenderSortName", R::Caption, 169},
    WindowText{"optIgnoreSortName", R::Caption, 169},
    WindowText{"optBuddyNamesSortName", R::Caption, 169},
    WindowText{"optBuddyNamesSortContact", R::Caption, 155},
    WindowText{"optGenderSortContact", R::Caption, 155},
    WindowText{"optIgnoreSortContact", R::Caption, 155},
    WindowText{"optBuddyNamesFemale", R::Caption, 117},
    WindowText{"optBuddyNamesMale", R::Caption, 116},
    WindowText{"optFemale", R::Caption, 117},
    WindowText{"optMale", R::Caption, 116},
    // Names for screen readers where the caption alone does not tell one control from another.
    WindowText{"lstMenu", R::AccessibleName, 195},
    WindowText{"cmbLanguage", R::AccessibleName, 101},
    WindowText{"cmbOrgLanguage", R::AccessibleName, 196},
    WindowText{"txtIntroductionText", R::AccessibleName, 197},
    WindowText{"txtOnline", R::AccessibleName, 198},
    WindowText{"txtOffline", R::AccessibleName, 199},
    WindowText{"txtAway", R::AccessibleName, 200},
    WindowText{"txtBusy", R::AccessibleName, 201},
    WindowText{"txtSays", R::AccessibleName, 202},
    WindowText{"fraDefaultVoice", R::AccessibleName, 203},
    WindowText{"fraVoiceMale", R::AccessibleName, 204},
    WindowText{"fraVoiceFemale", R::AccessibleName, 205},
    WindowText{"cmbVoiceMale", R::AccessibleName, 206},
    WindowText{"cmbVoiceFemale", R::AccessibleName, 207},
    WindowText{"txtTalkSpeedMale", R::AccessibleName, 208},
    WindowText{"txtTalkVolumeMale", R::AccessibleName, 209},
    WindowText{"txtTalkSpeedFemale", R::AccessibleName, 210},
    WindowText{"txtTalkVolumeFemale", R::AccessibleName, 211},
    WindowText{"cmdSpeedTestMale", R::AccessibleName, 212},
    WindowText{"cmdSpeedTestFemale", R::AccessibleName, 213},
    WindowText{"fraLogConversations", R::AccessibleName, 214},
    WindowText{"fraLogDebug", R::AccessibleName, 215},
    WindowText{"chkLogConversationsCleanUp", R::AccessibleName, 216},
    WindowText{"chkLogDebugCleanUp", R::AccessibleName, 217},
    WindowText{"txtLogConversationsDaysToKeep", R::AccessibleName, 218},
    WindowText{"txtLogDebugDaysToKeep", R::AccessibleName, 219},
    WindowText{"txtDocumentsAndSettings", R::AccessibleName, 221},
    WindowText{"txtWebVersion", R::AccessibleName, 222},
    WindowText{"txtWinSockStatus", R::AccessibleName, 223},
    WindowText{"txtWebSite", R::AccessibleName, 224},
    WindowText{"txtVersionFileAddress", R::AccessibleName, 225},
    WindowText{"txtAbout", R::AccessibleName, 226},
    WindowText{"txtDisclaimer", R::AccessibleName, 227},
    WindowText{"lstGender", R::AccessibleName, 228},
    WindowText{"lstIgnore", R::AccessibleName, 229},
    WindowText{"lstBuddyNames", R::AccessibleName, 230},
    WindowText{"lstMessages", R::AccessibleName, 231},
    WindowText{"txtBuddyNamesEmail", R::AccessibleName, 166},
    WindowText{"txtBuddyNamesName", R::AccessibleName, 155},
    WindowText{"txtBuddyNamesFriendlyName", R::AccessibleName, 169},
    WindowText{"txtBuddyNamesStatus", R::AccessibleName, 164},
    WindowText{"cmdWebSite", R::AccessibleName, 232},
    WindowText{"txtNotificationApps", R::AccessibleName, 179},
};

// The repeat texts are named "Repeat text N (Ctrl+Shift+N)" after the key that speaks them again.
constexpr int kRepeatTextName = 220;
// Covers the boxes txtSpokenMessages_0 to txtSpokenMessages_3.
constexpr int kRepeatTexts = 4;

// Takes a QObject because an action is not a widget, and tries the types in turn because the
// caption is the title of a group box but the text of the others. Check boxes, radio buttons and
// push buttons come in through QAbstractButton. A target of another type, such as a line edit, is
// left as it is without an error, so a new kind of captioned control needs a branch here.
void setCaption(QObject* target, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(target))
        action->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(target))
        group->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
}

} // namespace

// The span points into kTexts, which lives as long as the program, so a caller may keep it.
std::span<const WindowText> windowTextTable()
{
    return kTexts;
}

// Stops at the first missing control: the rows above it are then already set, while the rows below
// and the repeat boxes are not. loadText is called once per row, so a text shared by several
// controls is fetched again for each.
void applyWindowTexts(QWidget* window, const std::function<QString(int)>& loadText)
{
    for (const WindowText& entry : kTexts) {
        // Searched as QObject rather than QWidget so that actions are found too. The search goes
        // through nested children, so a control may sit at any depth inside the window.
        QObject* target = window->findChild<QObject*>(QLatin1String(entry.control));
        if (!target)
            throw ProgramError(RuntimeError::SubscriptOutOfRange,
                               QStringLiteral("The control %1 is missing").arg(QLatin1String(entry.control)),
                               QStringLiteral("SetAllText"));
        const QString text = loadText(entry.text);
        // A role without a case here would change nothing and raise no error.
        switch (entry.role) {
        case TextRole::Caption:
            setCaption(target, text);
            break;
        // A text "Mail" gives the title " Mail " and the accessible name "Mail".
        case TextRole::FrameCaption:
            setCaption(target, QLatin1Char(' ') + text + QLatin1Char(' '));
            // A screen reader reads the title without the blanks that keep it off the frame line.
            if (auto* widget = qobject_cast<QWidget*>(target))
                widget->setAccessibleName(text.trimmed());
            break;
        // The colon is added here so that the text itself stays free of it and can serve
        // elsewhere: text 101 is shown with a colon on lblLanguage and read without one as the
        // name of cmbLanguage.
        case TextRole::LabelColon:
            setCaption(target, text + QLatin1Char(':'));
            break;
        case TextRole::ToolTip:
            if (auto* widget = qobject_cast<QWidget*>(target))
                widget->setToolTip(text);
            break;
        // Changes what a screen reader reads and leaves the visible caption alone:
        // cmdSpeedTestMale and cmdSpeedTestFemale both show text 65 but are read as texts 212 and
        // 213.
        case TextRole::AccessibleName:
            if (auto* widget = qobject_cast<QWidget*>(target))
                widget->setAccessibleName(text.trimmed());
            break;
        }
    }
    // Fetched and trimmed once, ahead of the loop, since the names differ in their number alone.
    const QString repeatText = loadText(kRepeatTextName).trimmed();
    // The boxes count from 0 and the keys from 1: n = 1 gives txtSpokenMessages_0 the text
    // followed by "1 (Ctrl+Shift+1)", and n = 4 names txtSpokenMessages_3. The single arg(n) fills
    // both places marked %2. Unlike a control in the table, a missing box is skipped.
    for (int n = 1; n <= kRepeatTexts; ++n) {
        const QString control = QStringLiteral("txtSpokenMessages_%1").arg(n - 1);
        if (auto* box = window->findChild<QWidget*>(control))
            box->setAccessibleName(QStringLiteral("%1 %2 (Ctrl+Shift+%2)").arg(repeatText).arg(n));
    }
    // These labels show a fixed name that does not come from loadText, so they have no row in the
    // table; a missing one is passed over.
    for (const char* name : {"lblPX_0", "lblPX_1"}) {
        if (auto* label = window->findChild<QLabel*>(QLatin1String(name)))
            label->setText(QStringLiteral("Parlavox"));
    }
}

} // namespace parlavox
