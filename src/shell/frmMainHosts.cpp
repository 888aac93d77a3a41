// What the main window shows for the speaker and the values it reads from its controls.
#include "shell/SpokenWordsList.h"
#include "shell/cMousePointer.h"
#include "shell/frmMain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace parlavox {

// ---------------------------------------------------------------- values of the controls

MessengerOptions frmMain::messengerOptions() const
{
    // The result is a snapshot of the controls. A change the user makes afterwards shows up only
    // in the next call, so callers that need current settings must ask again.
    MessengerOptions options;
    options.notifyNewEmail = m_ui.chkNotifyNewEmail->isChecked();
    options.doNotSpeakMessage = m_ui.chkDoNotSpeakMessage->isChecked();
    options.introduceUser = m_ui.chkIntroduceUser->isChecked();
    options.useMyNames = m_ui.chkUseMyNamesInsteadOfBuddyNames->isChecked();
    options.firstName = m_ui.chkFirstName->isChecked();
    options.notifyUserState = m_ui.chkNotifyUserState->isChecked();
    options.newVersionMessenger = m_ui.chkNewVersionMessenger->isChecked();
    options.newVersionParlavox = m_ui.chkNewVersionParlavox->isChecked();
    options.says = m_ui.txtSays->text();
    options.online = m_ui.txtOnline->text();
    options.offline = m_ui.txtOffline->text();
    options.away = m_ui.txtAway->text();
    options.busy = m_ui.txtBusy->text();
    options.speakNotifications = m_ui.chkSpeakNotifications->isChecked();
    options.notificationApps = m_ui.txtNotificationApps->text();
    return options;
}

bool frmMain::muted() const
{
    return m_ui.chkMute->isChecked();
}

bool frmMain::defaultVoiceFemale() const
{
    return m_ui.optFemale->isChecked();
}

void frmMain::UseRepeatHotKeys()
{
    const bool use = m_ui.chkUseRepeat->isChecked();
    for (QLineEdit* box : m_ui.txtSpokenMessages)
        box->setEnabled(use);
}

// ---------------------------------------------------------------- SpeakerView

void frmMain::appendSpokenLine(const QString& line)
{
    m_ui.lstMessages->appendLine(line);
}

void frmMain::showHistory(const SpokenHistory&)
{
    // The history passed in is not used; the boxes are only told that something changed.
    m_historyBoxes.historyChanged();
}

void frmMain::setBusy(bool busy)
{
    m_pointer.SetHourglass(busy);
}

} // namespace parlavox
