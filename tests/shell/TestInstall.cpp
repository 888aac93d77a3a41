// Desktop integration: the installed layout, the icon sizes in the program, and
// the program finding its data folder both in the build tree and installed.
#include "shell/TrayIcon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QIcon>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// Installs the built program once into a temporary prefix, which the layout test and the
// "installed" row then share; the icon test looks at the resources linked into the test itself.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installedLayout();
    void iconHasEverySize();
    void findsItsData_data();
    void findsItsData();

private:
    // Deleted with the test object, and the installed tree with it.
    QTemporaryDir m_root;
    // Set by initTestCase, which Qt Test runs before the tests and their data functions.
    QString m_prefix;
};

// Runs CMake's install step on the build tree, so the program must have been built before. When a
// check fails here, Qt Test runs none of the tests below.
void TestInstall::initTestCase()
{
    m_prefix = m_root.filePath(QStringLiteral("prefix"));
    QProcess install;
    install.start(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(PARLAVOX_BINARY_DIR),
                                                  QStringLiteral("--prefix"), m_prefix});
    // Also false when cmake could not be started, not only after a minute without an end.
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
}

void TestInstall::installedLayout()
{
    QStringList expected = {
        QStringLiteral("bin/parlavox"),
        QStringLiteral("share/parlavox/Languages/English.PXL"),
        QString::fromUtf8("share/parlavox/Languages/Español.PXL"),
        QStringLiteral("share/parlavox/OrgLanguages/English.Txt"),
        QStringLiteral("share/parlavox/Parlavox.Txt"),
        QStringLiteral("share/applications/parlavox.desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/parlavox.svg"),
    };
    // One arg call replaces both places of %1: 16 gives "16x16".
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/parlavox.png").arg(size);
    for (const QString& path : expected)
        QVERIFY2(QFile::exists(m_prefix + QLatin1Char('/') + path), qPrintable(path));
    // Only the smallest and the largest picture are decoded. A file that cannot be read gives a
    // null image of size 0 x 0 and fails the comparison.
    for (int size : {16, 256}) {
        const QImage image(m_prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/parlavox.png").arg(size));
        QCOMPARE(image.size(), QSize(size, size));
    }
    QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/parlavox")).isExecutable());
    QProcess validate;
    // The validator has to be installed on the machine running the test; without it the wait below
    // fails.
    validate.start(QStringLiteral("desktop-file-validate"),
                   {m_prefix + QStringLiteral("/share/applications/parlavox.desktop")});
    QVERIFY(validate.waitForFinished(10000));
    QCOMPARE(validate.exitCode(), 0);
}

void TestInstall::iconHasEverySize()
{
    QVERIFY(QFile::exists(QStringLiteral(":/icons/parlavox.svg")));
    const QIcon icon = parlavox::programIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString resource = QStringLiteral(":/icons/parlavox-%1.png").arg(size);
        QVERIFY2(QFile::exists(resource), qPrintable(resource));
        // A window's icon on X11 carries the advertised sizes only: up to 64 pixels.
        QVERIFY2(sizes.contains(QSize(size, size)) == (size <= 64), qPrintable(QString::number(size)));
        // The sizes 128 and 256 are not advertised, yet asking for them must still give a pixmap
        // of just that size.
        QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    }
}

void TestInstall::findsItsData_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("dataFolder");
    QTest::newRow("build tree") << QStringLiteral(PARLAVOX_BINARY_DIR "/bin/parlavox")
                                << QStringLiteral(PARLAVOX_BINARY_DIR "/data");
    // m_prefix is already filled when the rows are built, as initTestCase has run by then.
    QTest::newRow("installed") << m_prefix + QStringLiteral("/bin/parlavox")
                               << m_prefix + QStringLiteral("/share/parlavox");
}

void TestInstall::findsItsData()
{
    QFETCH(QString, program);
    QFETCH(QString, dataFolder);
    // A home of its own keeps the run away from the settings and logs of the user who runs the
    // test.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    // A runtime folder is expected to be open to its owner alone, mode 0700.
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    // With these variables gone, folders follow from HOME, and no inherited setting can tell the
    // program where its data is.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    environment.remove(QStringLiteral("PARLAVOX_DATA_DIR"));
    environment.insert(QStringLiteral("PARLAVOX_MESSENGER"), QStringLiteral("sim"));
    environment.insert(QStringLiteral("PARLAVOX_AUDIO"), QStringLiteral("null"));
    environment.insert(QStringLiteral("PARLAVOX_MSGBOX"), QStringLiteral("auto"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(program, {QStringLiteral("/DEBUG")});
    QVERIFY(run.waitForStarted());
    const QString logFolder = home.filePath(QStringLiteral("Documents/Parlavox/DebugLogs"));
    // Reads the log files anew at each call, so it can be polled; before the folder exists the
    // result is an empty text.
    auto log = [&] {
        QString text;
        for (const QFileInfo& file : QDir(logFolder).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile in(file.filePath());
            if (in.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(in.readAll());
        }
        return text;
    };
    // An early end of the program stops the wait too, so the checks below report it without
    // waiting out the 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        log().contains(QStringLiteral("Startup - Completed")) || run.state() == QProcess::NotRunning, 30000);
    QVERIFY2(log().contains(QStringLiteral("Startup - Building language list from ") + dataFolder +
                            QStringLiteral("/Languages/")),
             qPrintable(log()));
    QVERIFY2(log().contains(QStringLiteral("Startup - Completed")), run.readAllStandardError().constData());
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    // SIGTERM has to lead to an orderly end with status 0. When a check further up returns early
    // instead, the destructor of QProcess kills the program.
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
}

QTEST_MAIN(TestInstall)
#include "TestInstall.moc"
