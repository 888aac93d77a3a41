// The main window's handlers of options, buttons, the contacts menu and timers.
#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/Version.h"
#include "localisation/ComboKeyState.h"
#include "localisation/LanguageKey.h"
#include "localisation/TypeAheadComboFilter.h"
#include "logging/DebugLog.h"
#include "platform/MessageBoxes.h"
#include "platform/SystemBeep.h"
#include "settings/Registry.h"
#include "settings/RegistryConstants.h"
#include "settings/Settings.h"
#include "settings/SettingsTable.h"
#include "shell/SmallServices.h"
#include "shell/StatusWindow.h"
#include "shell/VoiceLists.h"
#include "shell/cMousePointer.h"
#include "shell/frmMain.h"
#include "update/VersionFileAddress.h"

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

// ---------------------------------------------------------------- contacts menu

void frmMain::ShowBuddies()
{
    // Enabled by state code; only online (10) carries the check mark.
    static constexpr std::array<bool, 15> kEnabled = {true, true,  false, false, false, false, false, true,
                                                      true, false, true,  false, true,  true,  false};
    // Refills the menu in place. List positions count from 1 and menu indexes from 0, so position
    // 1 is item 0 and a click at index i belongs to position i + 1.
    m_log.DebugWrite(QStringLiteral("ShowBuddies"), QStringLiteral("Creating buddy-popup menu"));
    for (int position = 1; position <= m_tables.buddies.BuddyCount(); ++position) {
        const int index = position - 1;
        // Items are created once and reused for the rest of the run.
        while (index >= mnuBuddiesOnLine.size()) {
            QAction* created = m_ui.mnuBuddies->addAction(QString());
            // Qt ignores setChecked on an action that is not checkable, so this must come before
            // the mark is set further down.
            created->setCheckable(true);
            mnuBuddiesOnLine.append(created);
        }
        QAction* item = mnuBuddiesOnLine[index];
        // The property marks an item whose click is already wired. Items survive from one fill to
        // the next, so without it each refill would add a connection and one click would run the
        // handler several times.
        if (item->property("clickConnected").isNull()) {
            item->setProperty("clickConnected", true);
            // The index is captured by value and the contact is looked up at click time, so the
            // connection stays right when a later fill puts another contact at this position.
            connect(item, &QAction::triggered, this,
                    [this, index] { handle("mnuBuddiesOnLine_Click", [&] { mnuBuddiesOnLine_Click(index); }); });
        }
        const BuddyRecord record = m_tables.buddies.record(position);
        item->setVisible(true);
        item->setText(m_tables.buddies.ListGet(record.Email, u"A") + QLatin1Char(' ') +
                      m_tables.buddies.stateDisplayText(record.State) + QStringLiteral("  (") + record.Email +
                      QLatin1Char(')'));
        // The record above is a copy, so a state stored here does not show in it; that is why the
        // next line fetches the record again. State 9 leaves the entry disabled, since kEnabled[9]
        // is false.
        if (record.State.isEmpty())
            m_tables.buddies.setState(position, QStringLiteral("9"));
        const int code = BuddyList::stateCode(m_tables.buddies.record(position).State);
        // The table has entries 0 to 14 only. For a code outside that range the item keeps the
        // enabled state, mark and data it already had.
        if (code < 0 || code > 14)
            continue;
        item->setEnabled(kEnabled[code]);
        item->setChecked(code == 10);
        // The mark is stored a second time as data because Qt flips the checked state before the
        // click handler runs; mnuBuddiesOnLine_Click reads this copy.
        item->setData(code == 10);
    }
}

void frmMain::mnuBuddiesOnLine_Click(int index)
{
    QAction* item = mnuBuddiesOnLine.value(index);
    if (!item)
        return;
    // A click toggles a checkable item; the mark the menu showed is the one ShowBuddies set.
    const bool marked = item->data().toBool();
    item->setChecked(marked);
    if (marked && index + 1 <= m_tables.buddies.BuddyCount())
        emit conversationRequested(m_tables.buddies.record(index + 1).Email);
    else
        systemBeep();
}

// ---------------------------------------------------------------- option handlers

void frmMain::chkDebug_Click()
{
    const bool on = m_ui.chkDebug->isChecked();
    emit debugLogChosen(on);
    m_ui.chkLogDebugCleanUp->setEnabled(on);
    m_ui.lblLogDebugDaysToKeep->setEnabled(on);
    m_ui.txtLogDebugDaysToKeep->setEnabled(on);
    m_ui.txtWebSite->setVisible(on);
    m_ui.txtDocumentsAndSettings->setVisible(on);
}

void frmMain::chkStartWithWindows_Click()
{
    const bool on = m_ui.chkStartWithWindows->isChecked();
    m_log.DebugWrite(QStringLiteral("StartWithWindows"),
                     QStringLiteral("Current setting = ") +
                         (on ? QStringLiteral("Start with Windows") : QStringLiteral("Do not start with Windows")));
    cRegistry store = OpenRegistrySection(m_parts.registry, QLatin1String(kRunKey));
    const QString name = QLatin1String(kProgramTitle);
    if (on) {
        SetRegistryValue(QCoreApplication::applicationFilePath(), store, name, 1, REG_SZ);
    } else if (!GetRegistryValue(store, name, 1, REG_SZ).toString().isEmpty()) {
        // An entry removed from outside counts as removed already.
        DeleteRegistryValue(store, name);
    }
}

void frmMain::chkFinishSentence_Click()
{
    // The two values differ only in the bit worth 2: 9 is 1001 in binary and 11 is 1011. Ticking
    // the box therefore drops that one bit and keeps the rest.
    m_tables.speaking.speakFlags = m_ui.chkFinishSentence->isChecked() ? 9 : 11;
}

void frmMain::chkMute_Click()
{
    const bool on = m_ui.chkMute->isChecked();
    try {
        m_log.DebugWrite(QStringLiteral("Mute"), QStringLiteral("Current setting = ") +
                                                     (on ? QStringLiteral("Silent") : QStringLiteral("Speaking")));
        m_ui.mnuMute->setChecked(on);
        if (on) {
            m_log.DebugWrite(QStringLiteral("Mute"), QStringLiteral("Flushing buffer"));
            emit stopSpeechRequested();
        }
    } catch (const std::exception&) {
    }
}

void frmMain::mnuMute_Click()
{
    // The check box holds the real setting. The new value comes from it and not from the menu
    // item, whose own mark may already have been flipped by the click; the next line then brings
    // the item into step.
    m_ui.chkMute->setChecked(!m_ui.chkMute->isChecked());
    m_ui.mnuMute->setChecked(m_ui.chkMute->isChecked());
}

void frmMain::chkIntroduce_Click()
{
    m_ui.txtIntroductionText->setEnabled(m_ui.chkIntroduce->isChecked());
}

void frmMain::chkIntroduceUser_Click()
{
    m_ui.chkFirstName->setEnabled(m_ui.chkIntroduceUser->isChecked());
}

void frmMain::chkSaveConversations_Click()
{
    const bool on = m_ui.chkSaveConversations->isChecked();
    m_tables.speaking.saveConversations = on;
    m_ui.chkLogConversationsCleanUp->setEnabled(on);
    m_ui.lblLogConversationsDaysToKeep->setEnabled(on);
    m_ui.txtLogConversationsDaysToKeep->setEnabled(on);
}

void frmMain::chkLogConversationsCleanUp_Click()
{
    const bool on = m_ui.chkLogConversationsCleanUp->isChecked();
    m_ui.lblLogConversationsDaysToKeep->setEnabled(on);
    m_ui.txtLogConversationsDaysToKeep->setEnabled(on);
    SetLogCleanTimer();
}

void frmMain::chkLogDebugCleanUp_Click()
{
    const bool on = m_ui.chkLogDebugCleanUp->isChecked();
    m_ui.lblLogDebugDaysToKeep->setEnabled(on);
    m_ui.txtLogDebugDaysToKeep->setEnabled(on);
    SetLogCleanTimer();
}

void frmMain::chkUseRepeat_Click()
{
    UseRepeatHotKeys();
    emit repeatKeysChosen(m_ui.chkUseRepeat->isChecked());
    if (m_ui.chkUseRepeat->isChecked()) {
        m_tables.history.clear();
        m_historyBoxes.clear();
    }
}

void frmMain::chkUseMyNamesInsteadOfBuddyNames_Click()
{
    const bool on = m_ui.chkUseMyNamesInsteadOfBuddyNames->isChecked();
    // Each pair holds the choice that needs the user's own names first, and the one that works
    // without them second.
    const std::array<std::pair<QRadioButton*, QRadioButton*>, 3> groups = {{
        {m_ui.optGenderSortName, m_ui.optGenderSortContact},
        {m_ui.optIgnoreSortName, m_ui.optIgnoreSortContact},
        {m_ui.optBuddyNamesSortName, m_ui.optBuddyNamesSortContact},
    }};
    for (const auto& [name, contact] : groups) {
        name->setEnabled(on);
        // A disabled radio button can stay chosen, so the choice moves to the contact option when
        // own names are switched off. Switching them on again enables the name option but does not
        // bring the earlier choice back.
        if (!on && name->isChecked())
            contact->setChecked(true);
    }
}

void frmMain::cmdDefaults_Click(int index)
{
    static constexpr std::array<int, 3> kPageNames = {17, 19, 18};
    const QString question =
        loadText(10) + QLatin1Char(' ') + loadText(kPageNames[index]).toLower() + QStringLiteral(" ?");
    if (m_boxes.show(question, MsgBox::YesNo | MsgBox::Question, QString()) == MsgBox::AnswerYes)
        m_parts.settings.Application_Defaults(index);
}

void frmMain::cmdEmoticons_Click()
{
    if (m_boxes.show(loadText(97), MsgBox::YesNo | MsgBox::Question, QString()) == MsgBox::AnswerYes)
        EmoticonRead(false);
}

void frmMain::cmdLanguage_Click()
{
    if (m_ui.cmbLanguage->currentText().toLower() == QString::fromUtf8("español"))
        m_boxes.show(QStringLiteral("Translation by:\r\n\r\nThe Parlavox translators"), MsgBox::Information,
                     QStringLiteral("Spanish"));
    SetAllText(false);
    setCaption();
    refreshTrayIcon();
    cmdDefaults_Click(1);
}

void frmMain::cmdOrgLanguage_Click()
{
    const QString name = m_ui.cmbOrgLanguage->currentText().trimmed();
    m_status.StatusForm(true, QStringLiteral("Writing language"));
    GenerateLaguageKey(LanguageFile::sourceFilePath(m_parts.programFolder, name),
                       LanguageFile::languageFilePath(m_parts.programFolder, name), [this](const QString& line) {
                           m_status.setText(line);
                           QCoreApplication::processEvents();
                       });
    m_status.close();
}

void frmMain::cmdWebSite_Click()
{
    // Only web addresses are handed to the desktop, never files or programs.
    if (const auto url = webSiteUrl(m_ui.txtWebSite->text()))
        QDesktopServices::openUrl(*url);
    else
        m_log.DebugWrite(QStringLiteral("cmdWebSite_Click"),
                         QStringLiteral("The web site address is not an http address"));
}

void frmMain::showLineInMessageBox(const QString& text)
{
    m_boxes.show(text, MsgBox::Information, QLatin1String(kProgramTitle));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Null for a watched object that is not a line edit; both tests below then fail and the event
    // takes its normal way.
    auto* box = qobject_cast<QLineEdit*>(watched);
    // Switching to another program or opening a menu is no leaving of the box; nor is
    // the focus going back to a box that was just found bad.
    const auto leftBox = [event, this] {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        return !m_refocusing && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    };
    // The order of the tests matters: leftBox casts the event to a focus event, which is valid
    // only once the type has been checked. The event is not swallowed here, so the box still
    // handles its own loss of focus.
    if (box && event->type() == QEvent::FocusOut && !m_exiting && leftBox()) {
        // Days boxes and spoken message boxes are picked out by name, and every other watched line
        // edit falls through to the voice check. A new box given this filter would be tested as a
        // speed or volume unless it gets its own branch.
        if (box == m_ui.txtLogConversationsDaysToKeep || box == m_ui.txtLogDebugDaysToKeep)
            handle("txtLogDaysToKeep_LostFocus", [&] { validateDaysBox(box); });
        else if (std::find(m_ui.txtSpokenMessages.begin(), m_ui.txtSpokenMessages.end(), box) ==
                 m_ui.txtSpokenMessages.end())
            handle("txtTalk_LostFocus", [&] { validateVoiceBox(box); });
    }
    if (box && event->type() == QEvent::MouseButtonDblClick &&
        std::find(m_ui.txtSpokenMessages.begin(), m_ui.txtSpokenMessages.end(), box) != m_ui.txtSpokenMessages.end()) {
        handle("txtSpokenMessages_DblClick", [&] { showLineInMessageBox(box->text()); });
        // Returning true keeps the double click from the box, which would otherwise select a word.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::validateVoiceBox(QLineEdit* box)
{
    // A box that is not one of the two speed boxes is checked as a volume.
    const bool speed = box == m_ui.txtTalkSpeedMale || box == m_ui.txtTalkSpeedFemale;
    const bool valid = speed ? isValidSpeed(box->text()) : isValidVolume(box->text());
    if (valid)
        return;
    // The bad text stays in the box for the user to correct, whereas validateDaysBox replaces it
    // with the default.
    systemBeep();
    refocusBox(box);
}

void frmMain::validateDaysBox(QLineEdit* box)
{
    if (LogCleanUp::isValidDaysToKeep(box->text()))
        return;
    systemBeep();
    box->setText(QString::number(LogCleanUp::kDefaultDays));
    refocusBox(box);
}

void frmMain::refocusBox(QLineEdit* box)
{
    // After the focus has moved on; the box it moved to is not checked for this move.
    QTimer::singleShot(0, box, [this, box] {
        // setFocus sends the focus events before it returns, so the flag has to cover just this
        // call. Without it, two boxes with bad entries could keep pulling the focus from each
        // other, with a beep each time.
        m_refocusing = true;
        box->setFocus();
        m_refocusing = false;
        box->selectAll();
    });
}

// ---------------------------------------------------------------- timers and hot keys

void frmMain::SetLogCleanTimer()
{
    // One timer serves both kinds of log, so it stops only when both boxes are clear. Clearing the
    // conversation box while the debug box is ticked leaves it running.
    const bool on = m_ui.chkLogConversationsCleanUp->isChecked() || m_ui.chkLogDebugCleanUp->isChecked();
    if (on)
        tmrOnceADay.start();
    else
        tmrOnceADay.stop();
    m_log.DebugWrite(QStringLiteral("SetLogCleantTimer"),
                     on ? QStringLiteral("Timer on") : QStringLiteral("Timer off"));
}

void frmMain::tmrOnceADay_Timer()
{
    handle("tmrOnceADay_Timer", [&] {
        auto job = [this](QCheckBox* check, QLineEdit* days, const QString& folder, const char* logText, int text) {
            LogCleanUp::Job j;
            j.enabled = check->isChecked();
            j.daysText = days->text();
            j.folder = m_parts.dataFolder + folder;
            j.logText = QLatin1String(logText);
            j.statusText = text;
            j.badEntry = [days] {
                systemBeep();
                days->setText(QString::number(LogCleanUp::kDefaultDays));
            };
            return j;
        };
        const std::array<LogCleanUp::Job, 2> jobs = {
            job(m_ui.chkLogConversationsCleanUp, m_ui.txtLogConversationsDaysToKeep, QStringLiteral("/Conversations/"),
                "Deleting conversation logs older then ", 148),
            job(m_ui.chkLogDebugCleanUp, m_ui.txtLogDebugDaysToKeep, QStringLiteral("/DebugLogs/"),
                "Deleting debug logs older then ", 149),
        };
        LogCleanUp::Status status;
        status.open = [this](int text, int days) {
            m_status.StatusForm(true, GetText(loadText(text), QString::number(days)));
        };
        status.close = [this] { m_status.close(); };
        m_cleanUp.tick(jobs, status);
    });
}

void frmMain::tmrSayStateAgain_Timer()
{
    ++m_sayStateAgainTicks;
    // Ticks one and two only count; the third makes 3 > 2, stops the timer and sets the count back
    // to 0 for the next key press.
    if (m_sayStateAgainTicks > 2) {
        tmrSayStateAgain.stop();
        m_sayStateAgainTicks = 0;
    }
}

void frmMain::ocxHotKeyActivatePX_HotkeyPressed()
{
    if (!tmrSayStateAgain.isActive()) {
        tmrSayStateAgain.start();
        restoreWindow();
    } else if (m_sayStateAgainTicks < 5) {
        emit sayStateAgainRequested();
    }
}

} // namespace parlavox
