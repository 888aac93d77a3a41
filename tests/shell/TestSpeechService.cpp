// The General page's speech-service box in the running main window: its texts, a switch that
// takes effect at once in both directions, and each engine's voices kept and stored apart.
#include "NewUserHome.h"
#include "SpeechServer.h"
#include "settings/Registry.h"
#include "settings/RegistryConstants.h"
#include "program/Program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace parlavox;

// Drives one Program in this process against a private speech service. initTestCase puts the
// service's address and the new user's home in place before the program starts, and the later
// slots share that one window. Qt Test runs the slots in the order they are declared, and the
// first test needs the box still unticked, because the second leaves it ticked. Speech by the
// built-in engine is read from m_home, speech through the service from m_server's log, and saved
// values from the database file.
class TestSpeechService : public QObject
{
    Q_OBJECT

    test::NewUserHome m_home;
    test::SpeechServer m_server;
    // Declared after m_home and m_server, so if it still exists when the test object goes, it is
    // destroyed before them.
    std::unique_ptr<Program> m_program;
    frmMain* m_window = nullptr;

    QString stored(const QString& key, const QString& name) const
    {
        // Opens the database file anew, so the answer is what was saved and not what the controls
        // show; clickSave() has to come first.
        RegistryDatabase database(m_home.configFolder() + QStringLiteral("/Parlavox/registry.sqlite3"),
                                  m_home.configFolder() + QStringLiteral("/autostart"));
        cRegistry section = OpenRegistrySection(database, QStringLiteral("Software\\Parlavox\\") + key);
        return GetRegistryValue(section, name, 1, REG_SZ).toString();
    }

    // Shows the page that holds the control, as a click in the page menu does.
    void showPageOf(QWidget* control)
    {
        QListWidget* menu = m_window->controls().lstMenu;
        // Stops at once if the control already shows. If no page shows it, the menu is left on its
        // last row, and speedTest() then fails on isVisible().
        for (int row = 0; row < menu->count() && !control->isVisible(); ++row)
            menu->setCurrentRow(row);
    }

    // Speaks the introduction box's text with the male or female voice, as the page's test buttons do.
    void speedTest(const QString& text, bool male)
    {
        MainWindowControls& ui = m_window->controls();
        ui.txtIntroductionText->setText(text);
        QPushButton* button = male ? ui.cmdSpeedTestMale : ui.cmdSpeedTestFemale;
        showPageOf(button);
        // A failed QVERIFY leaves this helper only: the click is skipped and the failure recorded,
        // but the calling test runs on.
        QVERIFY(button->isEnabled() && button->isVisible());
        button->click();
    }

    void clickSave()
    {
        QPushButton* button = m_window->controls().cmdSaveSettings;
        showPageOf(button);
        button->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(test::speechServiceInstalled(), "speech-dispatcher or python3-speechd is missing");
        QVERIFY(m_server.start());
        qputenv("SPEECHD_ADDRESS", m_server.address().toUtf8());
        m_home.applyToThisProcess();
        m_program = std::make_unique<Program>(StartOptions{true});
        QVERIFY(m_program->start());
        m_window = &m_program->window();
    }

    void cleanupTestCase()
    {
        // Qt Test calls this slot even after initTestCase() has failed, when there may be no
        // program yet.
        if (m_program)
            m_program->shutdown();
        m_program.reset();
        m_window = nullptr;
    }

    void theBoxSpeaksOfTheSpeechService()
    {
        QCheckBox* box = m_window->controls().chkUseSapi5;
        QCOMPARE(box->text(), QStringLiteral("Speech Dispatcher"));
        QVERIFY2(box->toolTip().contains(QStringLiteral("desktop's speech service")), qPrintable(box->toolTip()));
        QVERIFY(!box->isChecked());
    }

    void switchingTakesEffectAtOnceAndKeepsEachEnginesVoices()
    {
        MainWindowControls& ui = m_window->controls();
        // Index 3 is the fourth entry, so the list must hold at least four.
        QVERIFY(ui.cmbVoiceFemale->count() > 3);
        ui.cmbVoiceFemale->setCurrentIndex(3);
        const QString builtInFemale = ui.cmbVoiceFemale->currentText();
        speedTest(QStringLiteral("Built-in before the switch"), false);
        QTRY_VERIFY2_WITH_TIMEOUT(m_home.spokenList().contains(QStringLiteral("Built-in before the switch")),
                                  qPrintable(m_home.spokenList()), 20000);

        ui.chkUseSapi5->setChecked(true);
        QCOMPARE(ui.cmbVoiceMale->itemText(0), QStringLiteral("MALE1"));
        QCOMPARE(ui.cmbVoiceMale->currentText(), QStringLiteral("MALE1"));
        QCOMPARE(ui.cmbVoiceFemale->currentText(), QStringLiteral("FEMALE1"));
        speedTest(QStringLiteral("Through the service"), false);
        // The 3 is the priority at which the service must have queued the text.
        QVERIFY2(m_server.waitForQueued(QStringLiteral("Through the service"), 3), qPrintable(m_server.log()));
        QVERIFY(m_server.log().contains(QStringLiteral("SET SELF VOICE_TYPE FEMALE1")));
        QVERIFY(m_server.log().contains(QStringLiteral("SET SELF LANGUAGE en")));

        // The service's named voices of the language arrive on their own; one is chosen.
        QTRY_VERIFY_WITH_TIMEOUT(ui.cmbVoiceFemale->count() > 2, 15000);
        // The named voices that arrived late must not have moved the current choice.
        QCOMPARE(ui.cmbVoiceFemale->currentText(), QStringLiteral("FEMALE1"));
        ui.cmbVoiceFemale->setCurrentIndex(2);
        const QString serviceFemale = ui.cmbVoiceFemale->currentText();

        // Back on the built-in engine, its earlier choice returns and the service's names leave
        // the list.
        ui.chkUseSapi5->setChecked(false);
        QCOMPARE(ui.cmbVoiceFemale->currentText(), builtInFemale);
        QVERIFY(ui.cmbVoiceMale->findText(QStringLiteral("MALE1")) < 0);
        speedTest(QStringLiteral("Built-in after the switch"), false);
        QTRY_VERIFY(m_home.spokenList().contains(QStringLiteral("Built-in after the switch")));
        // Each text must have reached one engine only, so both records are checked for the other's
        // text.
        QVERIFY(!m_home.spokenList().contains(QStringLiteral("Through the service")));
        QVERIFY(!m_server.log().contains(QStringLiteral("Built-in after the switch")));

        clickSave();
        QCOMPARE(stored(QStringLiteral("General"), QStringLiteral("UseSpeechService")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Female Voice")), builtInFemale);
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Service Female Voice")), serviceFemale);
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Service Male Voice")), QStringLiteral("MALE1"));

        // The saved service voice comes back, and the second save leaves the built-in voice's
        // value alone.
        ui.chkUseSapi5->setChecked(true);
        QCOMPARE(ui.cmbVoiceFemale->currentText(), serviceFemale);
        clickSave();
        QCOMPARE(stored(QStringLiteral("General"), QStringLiteral("UseSpeechService")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("Voices"), QStringLiteral("Female Voice")), builtInFemale);
    }
};

QTEST_MAIN(TestSpeechService)
#include "TestSpeechService.moc"
