// What the main window offers the subsystems through their host interfaces.
#include "contacts/BuddyListFile.h"
#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/Version.h"
#include "localisation/ComboKeyState.h"
#include "localisation/TypeAheadComboFilter.h"
#include "logging/ConversationLog.h"
#include "messenger/MessengerClient.h"
#include "platform/HotKeyControl.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowHints.h"
#include "shell/SmallServices.h"
#include "shell/SpokenWordsList.h"
#include "shell/frmMain.h"
#include "speech/SpeechEngineChoice.h"
#include "shell/VoiceLists.h"
#include "speech/TextNormalisation.h"
#include "update/VersionCheck.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QUrl>

namespace parlavox {

// ---------------------------------------------------------------- SettingsHost

QWidget* frmMain::settingsControls() const
{
    return const_cast<frmMain*>(this);
}

QString frmMain::loadText(int number) const
{
    return m_tables.language.LoadText(static_cast<qint16>(number));
}

void frmMain::showStatusText(const QString& text)
{
    m_status.setText(text);
}

void frmMain::openStatus(const QString& text)
{
    m_status.StatusForm(true, text);
}

void frmMain::closeStatus()
{
    m_status.close();
}

void frmMain::UseRepeatHotKeys()
{
    const bool use = m_ui.chkUseRepeat->isChecked();
    for (HotKeyControl* key : ocxSpeakMsg1)
        key->setEnabled(use);
    for (QLineEdit* box : m_ui.txtSpokenMessages)
        box->setEnabled(use);
}

QString frmMain::contactListPath() const
{
    return BuddyListFile::path(m_dataFolder);
}

void frmMain::readContactList()
{
    const BuddyListFile::ReadResult result =
        BuddyListFile::read(contactListPath(), m_tables.buddies, m_log, [this](const QString& path) {
            return m_options.contactList ? m_options.contactList->read(path) : readUserTextLines(path);
        });
    if (result.damaged) {
        QString text =
            QStringLiteral("The contact list %1 was damaged: its last, incomplete contact could not be read.")
                .arg(contactListPath());
        if (!result.damagedCopy.isEmpty())
            text += QStringLiteral("\r\n\r\nThe damaged file was kept as %1.").arg(result.damagedCopy);
        m_boxes->show(text, MsgBox::Exclamation, QString());
    }
}

QString frmMain::voiceChoice(const QString& valueName) const
{
    return m_voiceLists ? m_voiceLists->choice(valueName) : QString();
}

void frmMain::writeContactList()
{
    BuddyListFile::write(contactListPath(), m_tables.buddies);
}

// ---------------------------------------------------------------- SpeakerView

bool frmMain::muted() const
{
    return m_ui.chkMute->isChecked();
}

bool frmMain::defaultVoiceFemale() const
{
    return m_ui.optFemale->isChecked();
}

void frmMain::appendSpokenLine(const QString& line)
{
    m_ui.lstMessages->appendLine(line);
}

void frmMain::applyVoice(bool male)
{
    if (male)
        SetVoiceMale();
    else
        SetVoiceFemale();
}

void frmMain::showHistory(const SpokenHistory&)
{
    m_historyBoxes.historyChanged();
}

void frmMain::writeConversation(const QString& text)
{
    ConversationWrite(m_dataFolder, text, m_log.now());
}

void frmMain::setBusy(bool busy)
{
    m_pointer.SetHourglass(busy);
}

// ---------------------------------------------------------------- MessengerEventsHost

MessengerOptions frmMain::messengerOptions() const
{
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

void frmMain::showOnlineState(bool online)
{
    Q_UNUSED(online);
    setCaption();
    refreshTrayIcon();
}

int frmMain::messageBox(const QString& text, int style, const QString& title)
{
    return m_boxes->show(text, style, title.isEmpty() ? QLatin1String(kProgramTitle) : title);
}

void frmMain::openAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

// ---------------------------------------------------------------- BuddyListContext, BuddyListView

bool frmMain::useMyNames() const
{
    return m_ui.chkUseMyNamesInsteadOfBuddyNames->isChecked();
}

QString frmMain::stateBoxText(int code) const
{
    switch (code) {
    case 10:
        return m_ui.txtOnline->text();
    case 11:
        return m_ui.txtOffline->text();
    case 12:
        return m_ui.txtAway->text();
    case 13:
        return m_ui.txtBusy->text();
    default:
        return {};
    }
}

void frmMain::lineChanged(const QString& email, int position)
{
    if (m_contactLists)
        m_contactLists->lineChanged(email, position);
}

void frmMain::fillAll()
{
    if (m_contactLists)
        m_contactLists->fillAll();
}

void frmMain::recordChanged(int position)
{
    if (m_contactLists)
        m_contactLists->recordChanged(position);
}

void frmMain::fillEditor(const BuddyRecord& record, const QString& stateText)
{
    if (m_contactLists)
        m_contactLists->fillEditor(record, stateText);
}

void frmMain::selectNewLine(const QString& listCode)
{
    if (m_contactLists)
        m_contactLists->selectNewLine(listCode);
}

void frmMain::connectContactLists()
{
    const BuddyListContext& context = *this;
    m_contactLists = std::make_unique<ContactLists>(
        m_ui.contactListControls(), m_tables.buddies, context,
        [this](const char* procedure, const std::function<void()>& body) { handle(procedure, body); });
}

// ---------------------------------------------------------------- InstanceActions

QString frmMain::takeAction(const InstanceAction& action)
{
    using Kind = InstanceAction::Kind;
    if (m_exiting)
        return action.kind == Kind::Quit ? QString() : QStringLiteral("Parlavox is closing");
    try {
        m_log.DebugWrite(QStringLiteral("CommandLine"),
                         QStringLiteral("Action from the command line: ") + QString::fromLatin1(action.request()));
    } catch (const ProgramError&) {
    }
    switch (action.kind) {
    case Kind::Repeat:
        if (!m_ui.chkUseRepeat->isChecked())
            return QStringLiteral("repeating spoken texts is switched off in Parlavox's options");
        handle("ocxSpeakMsg1_HotkeyPressed", [&] { ocxSpeakMsg1_HotkeyPressed(action.repeatNumber - 1); });
        break;
    case Kind::Stop:
        if (!m_ui.chkScrollLock->isChecked())
            return QStringLiteral("the stop key is switched off in Parlavox's options");
        handle("ocxHotKeySilent_HotkeyPressed", [&] { ocxHotKeySilent_HotkeyPressed(); });
        break;
    case Kind::Show:
        offerActivationToken(action.activationToken);
        handle("mPopRestore_Click", [&] { restoreWindow(); });
        break;
    case Kind::Mute:
    case Kind::Unmute:
        if (m_ui.chkMute->isChecked() != (action.kind == Kind::Mute))
            handle("mnuMute_Click", [&] { mnuMute_Click(); });
        break;
    case Kind::ToggleMute:
        handle("mnuMute_Click", [&] { mnuMute_Click(); });
        break;
    case Kind::Quit:
        shutdown();
        break;
    }
    return {};
}

} // namespace parlavox
