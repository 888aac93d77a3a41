// The window's texts and small window services, in-process on the real main
// window: the tip cut, the busy pointer's nesting, the texts of every control
// after a language switch, the introduction kept at start-up, and the Disclaimer.
#include "NewUserHome.h"
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"
#include "shell/TrayIcon.h"
#include "shell/WindowTexts.h"
#include "shell/cMousePointer.h"
#include "program/Program.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace parlavox;

namespace {

// Finds the caption by the control's actual type. A control of another type, or null, gives a
// placeholder, so the comparison fails with a readable text.
QString shownText(QObject* control)
{
    if (auto* action = qobject_cast<QAction*>(control))
        return action->text();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->title();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    // The base class covers push buttons and check boxes alike.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    return QStringLiteral("<no caption>");
}

// Builds the text a table entry should lead to, decorated as its role asks: a text "Options"
// becomes " Options " on a frame and "Options:" on a label with a colon, while an accessible name
// loses its outer blanks.
QString expectedText(const WindowText& entry, const LanguageFile& language)
{
    const QString text = language.LoadText(static_cast<qint16>(entry.text));
    switch (entry.role) {
    case TextRole::FrameCaption:
        return QLatin1Char(' ') + text + QLatin1Char(' ');
    case TextRole::LabelColon:
        return text + QLatin1Char(':');
    case TextRole::AccessibleName:
        return text.trimmed();
    default:
        return text;
    }
}

} // namespace

// The test functions share one running Program and depend on their order of declaration. The
// introduction and the unchecked boxes are examined first, because the language switch later
// replaces the introduction text and sets the check boxes to a mixed state.
class TestWindowTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void trayTipIsCut_data();
    void trayTipIsCut();
    void busyPointerNests_data();
    void busyPointerNests();
    void startupKeepsTheIntroduction();
    void controlsFollowTheirUncheckedBoxes();
    void languageSwitchSetsEveryControl();
    void disclaimerCoversTheMenuUntilOK();

private:
    QString registryTool(const QStringList& arguments);

    // Declared before m_program, so it is destroyed after it and outlives the program.
    test::NewUserHome m_home;
    std::unique_ptr<Program> m_program;
    // Borrowed from m_program, which owns the window; valid only between initTestCase and
    // cleanupTestCase.
    frmMain* m_window = nullptr;
    const QString m_ownIntroduction = QStringLiteral("Hello, this is my own introduction");
};

// Runs the tool as a child process and waits up to ten seconds for it, so a stored value is in
// place before the caller goes on. The child inherits this process's environment, which is why
// applyToThisProcess comes before the first call.
QString TestWindowTexts::registryTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(PARLAVOX_BINARY_DIR "/bin/parlavox-reg"), arguments);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput());
}

void TestWindowTexts::initTestCase()
{
    // A new user of the program, on the simulated client, silent.
    m_home.applyToThisProcess();
    qputenv("PARLAVOX_AUDIO", "null");
    // languageSwitchSetsEveryControl relies on this answer: its last checks expect the spoken
    // phrase to survive the switch.
    qputenv("PARLAVOX_MSGBOX_ANSWER", "no");
    // The user's own introduction, stored by an earlier run.
    registryTool({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Parlavox\\General"), QStringLiteral("/v"),
                  QStringLiteral("IntroductionText"), QStringLiteral("/d"), m_ownIntroduction, QStringLiteral("/f")});
    registryTool({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Parlavox\\Text"), QStringLiteral("/v"),
                  QStringLiteral("Online"), QStringLiteral("/d"), QStringLiteral("is here."), QStringLiteral("/f")});

    // Comes after the environment and the stored values, since the tests expect the window to show
    // those values from its start.
    m_program = std::make_unique<Program>(StartOptions{});
    QVERIFY(m_program->start());
    m_window = &m_program->window();
}

void TestWindowTexts::cleanupTestCase()
{
    if (m_program)
        m_program->shutdown();
    m_program.reset();
    m_window = nullptr;
}

void TestWindowTexts::trayTipIsCut_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");
    // The limit is 63 characters: 63 pass unchanged, and a 64th is dropped.
    const QString sixtyThree(63, QLatin1Char('a'));
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("Parlavox, 3.1.0200 - Online")
                           << QStringLiteral("Parlavox, 3.1.0200 - Online");
    QTest::newRow("63 kept") << sixtyThree << sixtyThree;
    QTest::newRow("64 cut") << sixtyThree + QLatin1Char('b') << sixtyThree;
    QTest::newRow("200 cut") << QString(200, QLatin1Char('x')) << QString(63, QLatin1Char('x'));
    // U+00E9 is a single QChar although it takes two bytes in UTF-8. The cut counts QChars, so 70
    // become 63.
    QTest::newRow("accents count once") << QString(70, QChar(0x00E9)) << QString(63, QChar(0x00E9));
    // A character outside the basic plane is not split in half.
    QTest::newRow("surrogate at the cut")
        << QString(62, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QLatin1Char('z')
        << QString(62, QLatin1Char('a'));
}

void TestWindowTexts::trayTipIsCut()
{
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    // In the surrogate row the emoji takes units 63 and 64. A plain cut at 63 would keep half of
    // it, so the tip ends after 62.
    QCOMPARE(trayTip(caption), tip);
}

void TestWindowTexts::busyPointerNests_data()
{
    // Steps: '+' raises, '-' lowers, '0' clears; then the counter and whether the hourglass shows.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hourglass");
    QTest::newRow("created") << QString() << 0 << false;
    QTest::newRow("raise") << QStringLiteral("+") << 1 << true;
    // The counter goes 1, 2, 1: one job is still running, so the hourglass stays.
    QTest::newRow("raise raise lower keeps it") << QStringLiteral("++-") << 1 << true;
    QTest::newRow("second lower restores") << QStringLiteral("++--") << 0 << false;
    QTest::newRow("clear ends every job") << QStringLiteral("+++0") << 0 << false;
    // The counter is not held at zero, so a surplus lower is remembered.
    QTest::newRow("lower below zero") << QStringLiteral("-") << -1 << false;
    // From -1 the raise only gets back to 0, and the hourglass shows only above zero.
    QTest::newRow("below zero then raise") << QStringLiteral("-+") << 0 << false;
    // Clearing sets the counter to 0 whatever it was, so it runs 1, 2, 0, 1 and the next raise
    // shows the hourglass again.
    QTest::newRow("clear then raise") << QStringLiteral("++0+") << 1 << true;
}

void TestWindowTexts::busyPointerNests()
{
    QFETCH(QString, steps);
    QFETCH(int, count);
    QFETCH(bool, hourglass);
    // An override cursor left over from an earlier row would falsify the checks below.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QWidget window;
    // The pointer changes only while some top-level window is visible, so the test shows one of
    // its own.
    window.show();
    {
        // The inner block ends the pointer's life before the check that follows it. That matters
        // for rows such as "+", which leave the counter at 1 and the hourglass showing.
        cMousePointer pointer;
        for (QChar step : steps) {
            if (step == QLatin1Char('+'))
                pointer.SetHourglass(true);
            else if (step == QLatin1Char('-'))
                pointer.SetHourglass(false);
            else
                pointer.ClearHourglass();
        }
        QCOMPARE(pointer.count(), count);
        const QCursor* cursor = QApplication::overrideCursor();
        QCOMPARE(cursor != nullptr && cursor->shape() == Qt::WaitCursor, hourglass);
    }
    // The pointer is normal again once its owner is gone.
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // With no window showing (all in the tray) there is no pointer to change.
    QWidgetList showing;
    // Remembers exactly the windows that were visible, so the same ones can be shown again at the
    // end and the later tests find the program as it was.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            showing << widget;
    }
    for (QWidget* widget : showing)
        widget->hide();
    cMousePointer hidden;
    hidden.SetHourglass(true);
    // The job is counted although no cursor was set.
    QCOMPARE(hidden.count(), 1);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // Lowering must cope with a cursor that was never set: the counter returns to 0 and there is
    // still no override.
    hidden.SetHourglass(false);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    for (QWidget* widget : showing)
        widget->show();
}

void TestWindowTexts::startupKeepsTheIntroduction()
{
    QCOMPARE(m_window->controls().txtIntroductionText->text(), m_ownIntroduction);
}

void TestWindowTexts::controlsFollowTheirUncheckedBoxes()
{
    // Debug and conversation saving are off after a first start: what hangs on
    // them is off too, and the version check's boxes wait for a check.
    MainWindowControls& ui = m_window->controls();
    // The page itself is disabled while another one shows.
    QWidget* logPage = ui.Frame[11];
    QVERIFY(!ui.chkDebug->isChecked());
    QVERIFY(!ui.chkSaveConversations->isChecked());
    // isEnabledTo looks only at the widgets below the log page, so the page's own disabled state
    // does not hide the answer.
    QVERIFY(!ui.chkLogDebugCleanUp->isEnabledTo(logPage));
    QVERIFY(!ui.txtLogDebugDaysToKeep->isEnabledTo(logPage));
    QVERIFY(!ui.chkLogConversationsCleanUp->isEnabledTo(logPage));
    QVERIFY(!ui.txtLogConversationsDaysToKeep->isEnabledTo(logPage));
    // isHidden tells whether the box itself was hidden; isVisible would also be false merely
    // because its page is not showing.
    QVERIFY(ui.txtWebSite->isHidden());
    QVERIFY(ui.txtDocumentsAndSettings->isHidden());
    QVERIFY(ui.txtWebVersion->isHidden());
    QVERIFY(ui.txtWinSockStatus->isHidden());
    ui.chkDebug->setChecked(true);
    QVERIFY(ui.chkLogDebugCleanUp->isEnabledTo(logPage));
    QVERIFY(!ui.txtWebSite->isHidden());
    // Puts the box back as it was found and shows that the dependent controls follow in both
    // directions.
    ui.chkDebug->setChecked(false);
    QVERIFY(ui.txtWebSite->isHidden());
}

void TestWindowTexts::languageSwitchSetsEveryControl()
{
    MainWindowControls& ui = m_window->controls();
    ui.lstMenu->setCurrentRow(0); // the General page, where the language is chosen
    QVERIFY(ui.cmdLanguage->isEnabled());
    QCOMPARE(ui.cmbLanguage->currentText(), QStringLiteral("English"));
    // Check boxes in a mixed state that the switch must keep.
    QList<QCheckBox*> boxes = m_window->findChildren<QCheckBox*>();
    // Guards the mixed state below: with only a few boxes found, the comparison after the switch
    // would say little.
    QVERIFY(boxes.size() > 10);
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(i % 3 == 0);
    // The states are read back after the whole loop and not taken from i % 3, so a box that
    // changed because of another one is recorded as it ended up.
    QList<bool> before;
    for (QCheckBox* box : boxes)
        before.append(box->isChecked());
    const QString phraseBefore = ui.txtOnline->text();

    const int spanish = ui.cmbLanguage->findText(QString::fromUtf8("Español"));
    QVERIFY(spanish >= 0);
    ui.cmbLanguage->setCurrentIndex(spanish);
    // Choosing an entry is not enough; the button carries out the switch. The checks below do not
    // wait, so everything must be set by the time click() returns.
    ui.cmdLanguage->click();

    LanguageFile language;
    DebugLog quiet{QString()};
    quiet.setEnabled(false);
    language.ReadLanguage(QStringLiteral(PARLAVOX_BINARY_DIR "/data"), QString::fromUtf8("Español"), quiet);
    // Needed only to count the texts that differ between the two languages.
    LanguageFile english;
    english.ReadLanguage(QStringLiteral(PARLAVOX_BINARY_DIR "/data"), QStringLiteral("English"), quiet);
    int changed = 0;
    // Controls are found by object name, and a name without a control fails with that name. An
    // entry for a tool tip or an accessible name must belong to a widget, because the result of
    // the cast is used directly.
    for (const WindowText& entry : windowTextTable()) {
        QObject* control = m_window->findChild<QObject*>(QLatin1String(entry.control));
        QVERIFY2(control, entry.control);
        const QString shown = entry.role == TextRole::ToolTip        ? qobject_cast<QWidget*>(control)->toolTip()
                              : entry.role == TextRole::AccessibleName ? qobject_cast<QWidget*>(control)->accessibleName()
                                                                       : shownText(control);
        QCOMPARE(shown, expectedText(entry, language));
        if (expectedText(entry, language) != expectedText(entry, english))
            ++changed;
        if (entry.role == TextRole::LabelColon)
            QVERIFY2(shown.endsWith(QLatin1Char(':')), entry.control);
    }
    // If both files held the same texts, the comparisons above would pass without any switch. More
    // than half of the entries must therefore differ: 51 or more out of 100, for example.
    QVERIFY2(changed > static_cast<int>(windowTextTable().size()) / 2, "the languages differ in most texts");
    for (int i = 0; i < boxes.size(); ++i)
        QCOMPARE(boxes[i]->isChecked(), before[i]);

    // Each voice's speed and volume box has a visible label of its own, linked to it.
    for (const auto& [label, box] : {std::pair{ui.lblSpeedMale, ui.txtTalkSpeedMale},
                                     {ui.lblVolumeMale, ui.txtTalkVolumeMale},
                                     {ui.lblSpeedFemale, ui.txtTalkSpeedFemale},
                                     {ui.lblVolumeFemale, ui.txtTalkVolumeFemale}}) {
        QCOMPARE(label->buddy(), box);
        // The object name picks the expected text: 236 for the two speed labels, 237 for the two
        // volume labels.
        QCOMPARE(label->text(), language.LoadText(label->objectName().startsWith(QLatin1String("lblSpeed")) ? 236 : 237));
    }

    // Texts outside the table that the switch sets as well.
    QCOMPARE(ui.txtIntroductionText->text(), language.LoadText(11));
    QCOMPARE(ui.mnuBuddies->title(), language.LoadText(112));
    QCOMPARE(ui.lstMenu->item(0)->text(), language.LoadText(3));
    QCOMPARE(ui.lstMenu->item(13)->text(), language.LoadText(6));
    QCOMPARE(ui.cmdLanguage->toolTip(), language.LoadText(101));
    // Each repeat text is named after the key that speaks it again.
    QCOMPARE(ui.txtSpokenMessages[2]->accessibleName(), language.LoadText(220) + QStringLiteral(" 3 (Ctrl+Shift+3)"));
    // A frame is read by its title, without the blanks that keep it off the frame line.
    QCOMPARE(ui.Frame[0]->accessibleName(), language.LoadText(17));
    QVERIFY(ui.txtAbout->toPlainText().contains(language.LoadText(125)));
    QVERIFY(!ui.txtDisclaimer->toPlainText().isEmpty());
    QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("Parlavox, ")));
    for (QLabel* label : ui.lblPX)
        QCOMPARE(label->text(), QStringLiteral("Parlavox"));
    // The user declined to reset the spoken phrases.
    QCOMPARE(ui.txtOnline->text(), phraseBefore);
    // The designed captions outside the table stay.
    QCOMPARE(ui.Frame[MainWindowControls::ContactEditorPage]->title(), QStringLiteral(" Contact info "));
}

void TestWindowTexts::disclaimerCoversTheMenuUntilOK()
{
    MainWindowControls& ui = m_window->controls();
    ui.lstMenu->setCurrentRow(12);
    QGroupBox* disclaimer = ui.Frame[MainWindowControls::DisclaimerPage];
    // isVisibleTo asks whether the page would show if the main window did, so the result does not
    // depend on the window being on screen.
    QVERIFY(disclaimer->isVisibleTo(m_window));
    QVERIFY(ui.cmdOK->isEnabled());
    // The page lies over the middle of the menu, so while it shows the OK button is the way back.
    QVERIFY(disclaimer->geometry().contains(ui.lstMenu->geometry().center()));
    for (int page = 0; page < MainWindowControls::PageCount; ++page) {
        // Entries of Frame can be null, so each is tested before use.
        if (ui.Frame[page] && page != MainWindowControls::DisclaimerPage)
            QVERIFY(!ui.Frame[page]->isVisibleTo(m_window));
    }
    ui.cmdOK->click();
    QCOMPARE(ui.lstMenu->currentRow(), 0);
    QVERIFY(!disclaimer->isVisibleTo(m_window));
    QVERIFY(ui.Frame[0]->isVisibleTo(m_window));
    // The button is enabled only for the Disclaimer: it was enabled when the page opened and is
    // off again after the return to row 0.
    QVERIFY(!ui.cmdOK->isEnabled());
}

QTEST_MAIN(TestWindowTexts)
#include "TestWindowTexts.moc"
