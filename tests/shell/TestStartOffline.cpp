// The main window started in this process while the client reports the user
// signed out: the caption says so and the introduction is spoken all the same.
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"
#include "shell/frmMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace parlavox;

class TestStartOffline : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    QString spoken() const
    {
        QFile file(m_root.filePath(QStringLiteral("wav/spoken.tsv")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        for (const char* folder : {"home", "run", "wav"})
            QVERIFY(QDir(m_root.path()).mkpath(QLatin1String(folder)));
        QFile::setPermissions(m_root.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", m_root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_root.filePath(QStringLiteral("run")).toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        qunsetenv("PARLAVOX_SIM_SOCKET");
        qputenv("PARLAVOX_MESSENGER", "sim");
        qputenv("PARLAVOX_SIM_STATE", "offline");
        qputenv("PARLAVOX_AUDIO", ("wav:" + m_root.filePath(QStringLiteral("wav"))).toUtf8());
        qputenv("PARLAVOX_MSGBOX", "auto");
        qputenv("PARLAVOX_DATA_DIR", PARLAVOX_BINARY_DIR "/data");
    }

    void signedOutCaptionAndIntroduction()
    {
        LanguageFile english;
        DebugLog quiet{QString()};
        quiet.setEnabled(false);
        english.ReadLanguage(QStringLiteral(PARLAVOX_BINARY_DIR "/data"), QStringLiteral("English"), quiet);

        frmMain window(StartOptions{true});
        QVERIFY(window.Form_Load());
        QCOMPARE(window.windowTitle(), QStringLiteral("Parlavox, 3.1.0200") + english.LoadText(2));
        QTRY_VERIFY_WITH_TIMEOUT(spoken().contains(english.LoadText(11)), 20000);

        QFile log(QDir(m_root.filePath(QStringLiteral("home/Documents/Parlavox/DebugLogs")))
                      .entryInfoList({QStringLiteral("*.log")})
                      .value(0)
                      .filePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.contains("Form_Load Startup - Messenger state offline"));
        QVERIFY(!lines.contains("Form_Load Startup - Messenger state online"));
        window.shutdown();
    }
};

QTEST_MAIN(TestStartOffline)
#include "TestStartOffline.moc"
