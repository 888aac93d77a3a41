// The main window started in this process while the client reports the user
// signed out: the caption says so and the introduction is spoken all the same.
#include "NewUserHome.h"
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"
#include "program/Program.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace parlavox;

class TestStartOffline : public QObject
{
    Q_OBJECT

    test::NewUserHome m_home;

private slots:
    void initTestCase()
    {
        // Both settings belong to the process and have to stand before the test function
        // constructs its Program.
        m_home.applyToThisProcess();
        qputenv("PARLAVOX_SIM_STATE", "offline");
    }

    void signedOutCaptionAndIntroduction()
    {
        LanguageFile english;
        DebugLog quiet{QString()};
        quiet.setEnabled(false);
        // The expected texts come from the English language file itself, so the test holds no copy
        // of their wording. The disabled log is there because ReadLanguage takes one.
        english.ReadLanguage(QStringLiteral(PARLAVOX_BINARY_DIR "/data"), QStringLiteral("English"), quiet);

        Program program(StartOptions{true});
        QVERIFY(program.start());
        frmMain& window = program.window();
        QCOMPARE(window.windowTitle(), QStringLiteral("Parlavox, 3.1.0200") + english.LoadText(2));
        // The program runs in this process, so the retry also turns the event loop it needs in
        // order to get as far as speaking.
        QTRY_VERIFY_WITH_TIMEOUT(m_home.spokenList().contains(english.LoadText(11)), 20000);

        // With no log file, value(0) gives an empty QFileInfo, and the open below fails the test.
        QFile log(QDir(m_home.dataFolder() + QStringLiteral("/DebugLogs"))
                      .entryInfoList({QStringLiteral("*.log")})
                      .value(0)
                      .filePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.contains("Form_Load Startup - Messenger state offline"));
        QVERIFY(!lines.contains("Form_Load Startup - Messenger state online"));
        program.shutdown();
    }
};

QTEST_MAIN(TestStartOffline)
#include "TestStartOffline.moc"
