// The voices follow a change of language on the General page until the user chooses one, in-process on
// the real main window of a new user.
#include "NewUserHome.h"
#include "program/Program.h"
#include "shell/frmMain.h"

#include <QComboBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace parlavox;

class TestLanguageVoices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A new user on an English desktop, on the simulated client, silent.
        m_home.applyToThisProcess();
        qputenv("PARLAVOX_AUDIO", "null");
        qputenv("PARLAVOX_MSGBOX_ANSWER", "no"); // the spoken phrases are not reset
        m_program = std::make_unique<Program>(StartOptions{});
        QVERIFY(m_program->start());
        m_window = &m_program->window();
    }
    void cleanupTestCase()
    {
        if (m_program)
            m_program->shutdown();
        m_program.reset();
        m_window = nullptr;
    }

    void voicesFollowTheLanguageUntilChosen()
    {
        MainWindowControls& ui = m_window->controls();
        QCOMPARE(ui.cmbLanguage->currentText(), QStringLiteral("English"));
        QCOMPARE(ui.cmbVoiceMale->currentText(), QStringLiteral("English (America) male"));
        QCOMPARE(ui.cmbVoiceFemale->currentText(), QStringLiteral("English (America) female"));

        // Neither voice chosen: both move.
        applyLanguage(QStringLiteral("Deutsch"));
        QCOMPARE(ui.cmbVoiceMale->currentText(), QStringLiteral("German male"));
        QCOMPARE(ui.cmbVoiceFemale->currentText(), QStringLiteral("German female"));

        // The user chooses the male voice on the Voices page: it stays, the female voice moves.
        ui.cmbVoiceMale->setCurrentIndex(ui.cmbVoiceMale->findText(QStringLiteral("Spanish (Spain) male")));
        applyLanguage(QString::fromUtf8("Français"));
        QCOMPARE(ui.cmbVoiceMale->currentText(), QStringLiteral("Spanish (Spain) male"));
        QCOMPARE(ui.cmbVoiceFemale->currentText(), QStringLiteral("French (France) female"));

        // The female voice was moved, not chosen: it moves again.
        applyLanguage(QString::fromUtf8("Português (Brasil)"));
        QCOMPARE(ui.cmbVoiceMale->currentText(), QStringLiteral("Spanish (Spain) male"));
        QCOMPARE(ui.cmbVoiceFemale->currentText(), QStringLiteral("Portuguese (Brazil) female"));

        applyLanguage(QStringLiteral("English"));
        QCOMPARE(ui.cmbVoiceMale->currentText(), QStringLiteral("Spanish (Spain) male"));
        QCOMPARE(ui.cmbVoiceFemale->currentText(), QStringLiteral("English (America) female"));

        // The voices are stored as the lists show them, and nothing else about them.
        m_program->shutdown();
        m_program.reset();
        m_window = nullptr;
        const QString stored =
            registryTool({QStringLiteral("query"), QStringLiteral("HKCU\\Software\\Parlavox\\Voices")});
        QVERIFY2(stored.contains(QStringLiteral("Male Voice    REG_SZ    Spanish (Spain) male")), qPrintable(stored));
        QVERIFY2(stored.contains(QStringLiteral("Female Voice    REG_SZ    English (America) female")),
                 qPrintable(stored));
        QCOMPARE(stored.count(QStringLiteral("Voice    ")), 3); // male, female and the default voice
    }

private:
    void applyLanguage(const QString& name)
    {
        MainWindowControls& ui = m_window->controls();
        ui.lstMenu->setCurrentRow(0); // the General page, where the language is chosen
        const int index = ui.cmbLanguage->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        ui.cmbLanguage->setCurrentIndex(index);
        ui.cmdLanguage->click();
    }

    QString registryTool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral(PARLAVOX_BINARY_DIR "/bin/parlavox-reg"), arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    test::NewUserHome m_home;
    std::unique_ptr<Program> m_program;
    frmMain* m_window = nullptr;
};

QTEST_MAIN(TestLanguageVoices)
#include "TestLanguageVoices.moc"
