// The registry beside another program that holds the database's write lock for a while:
// one that keeps writing (a long import) is waited for, changing nothing needs no lock,
// and one that holds the lock without writing makes a save fail naming the changes not
// saved; then the real program shutting down beside such a writer.
#include "ProgramRunner.h"
#include "core/ProgramError.h"
#include "settings/Registry.h"
#include "settings/RegistryTransaction.h"
#include "settings/cRegistry.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace parlavox;

namespace {

const QString kSection = QStringLiteral("Software\\Parlavox\\User");

// The other program (python3's sqlite3): holds the lock for `seconds`, "busy" or "stuck".
class OtherWriter
{
public:
    OtherWriter(const QString& database, double seconds, const char* mode)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), {QStringLiteral(PARLAVOX_SOURCE_DIR "/tests/settings/registry_writer.py"),
                                                    database, QString::number(seconds), QLatin1String(mode)});
    }
    ~OtherWriter() { m_process.waitForFinished(60000); }
    bool holding()
    {
        return QTest::qWaitFor([&] { return m_process.readAllStandardOutput().contains("holding") ||
                                            m_process.state() == QProcess::NotRunning; },
                               15000) &&
               m_process.state() == QProcess::Running;
    }
    bool finish() { return m_process.waitForFinished(60000) && m_process.exitCode() == 0; }

private:
    QProcess m_process;
};

QString text(cRegistry store, const QString& name)
{
    return GetRegistryValue(store, name, 1, REG_SZ).toString();
}

} // namespace

class TestRegistryBesideAnotherWriter : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RegistryDatabase> m_database;

    cRegistry store() const { return OpenRegistrySection(*m_database, kSection); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_database = std::make_unique<RegistryDatabase>(m_dir->filePath(QStringLiteral("registry.sqlite3")),
                                                        m_dir->filePath(QStringLiteral("autostart")));
        auto values = store();
        SetRegistryValue(QStringLiteral("0"), values, QStringLiteral("Mute"), 1, REG_SZ);
        SetRegistryValue(QStringLiteral("1"), values, QStringLiteral("FinishSentence"), 1, REG_SZ);
    }

    // A writer that goes on writing for longer than a quiet lock is waited for: the save waits
    // for it and writes.
    void saveWaitsForALongWrite()
    {
        OtherWriter other(m_database->path(), 7, "busy");
        QVERIFY(other.holding());
        QElapsedTimer saving;
        saving.start();
        {
            RegistryTransaction transaction(*m_database);
            auto inside = OpenRegistrySection(transaction.database(), kSection);
            SetRegistryValue(QStringLiteral("1"), inside, QStringLiteral("Mute"), 1, REG_SZ);
            transaction.commit();
        }
        QVERIFY2(saving.elapsed() >= 5000, qPrintable(QString::number(saving.elapsed())));
        QVERIFY(other.finish());
        QCOMPARE(text(store(), QStringLiteral("Mute")), QStringLiteral("1"));
        QCOMPARE(text(OpenRegistrySection(*m_database, QStringLiteral("Bulk0")), QStringLiteral("V")).size(), 2000);
    }

    // Writing what is stored already changes nothing, so it needs no lock: done at once even
    // while another program holds it.
    void unchangedValuesNeedNoLock()
    {
        OtherWriter other(m_database->path(), 8, "stuck");
        QVERIFY(other.holding());
        QElapsedTimer saving;
        saving.start();
        RegistryTransaction transaction(*m_database);
        auto inside = OpenRegistrySection(transaction.database(), kSection);
        SetRegistryValue(QStringLiteral("0"), inside, QStringLiteral("Mute"), 1, REG_SZ);
        SetRegistryValue(QStringLiteral("1"), inside, QStringLiteral("FinishSentence"), 1, REG_SZ);
        transaction.commit();
        QVERIFY2(saving.elapsed() < 3000, qPrintable(QString::number(saving.elapsed())));
        QVERIFY(other.finish());
    }

    // A lock held without writing is not waited for past a while: the save fails and says
    // which changes were not saved, and the file keeps what it had.
    void lockHeldStillNamesTheChangesNotSaved()
    {
        OtherWriter other(m_database->path(), 12, "stuck");
        QVERIFY(other.holding());
        QString failure;
        try {
            RegistryTransaction transaction(*m_database);
            auto inside = OpenRegistrySection(transaction.database(), kSection);
            SetRegistryValue(QStringLiteral("1"), inside, QStringLiteral("Mute"), 1, REG_SZ);
            SetRegistryValue(QStringLiteral("1"), inside, QStringLiteral("FinishSentence"), 1, REG_SZ);
            SetRegistryValue(QStringLiteral("ann"), inside, QStringLiteral("Added"), 1, REG_SZ);
            transaction.commit();
        } catch (const ProgramError& error) {
            failure = error.description();
        }
        QVERIFY2(failure.contains(QStringLiteral("locked for 5 s")), qPrintable(failure));
        QVERIFY2(failure.endsWith(QStringLiteral("these changes were not saved: Software\\Parlavox\\User\\Mute, "
                                                 "Software\\Parlavox\\User\\Added")),
                 qPrintable(failure));
        QVERIFY(other.finish());
        QCOMPARE(text(store(), QStringLiteral("Mute")), QStringLiteral("0"));
        QCOMPARE(text(store(), QStringLiteral("Added")), QString());
    }

    // The real program ends while another program writes the registry for a long while: its
    // shutdown waits, saves the changed setting and says that it waited; no false failure.
    void programShutdownBesideALongWrite()
    {
        test::ProgramRunner runner;
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
        QCOMPARE(runner.command({QStringLiteral("--mute")}), 0);
        OtherWriter other(runner.configFolder() + QStringLiteral("/Parlavox/registry.sqlite3"), 8, "busy");
        QVERIFY(other.holding());
        QCOMPARE(runner.terminate(60000), 0);
        QVERIFY(other.finish());
        const QString errors = runner.standardError();
        QVERIFY2(!errors.contains(QLatin1String("could not be saved")), qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("the changes were written after waiting")), qPrintable(errors));
        QCOMPARE(runner.registryValue(QStringLiteral("HKCU\\Software\\Parlavox\\User"), QStringLiteral("Mute")),
                 QStringLiteral("1"));
    }

    // A close whose saves cannot have the file says so and ends with status 1, never 0.
    void programShutdownThatCannotSaveEndsWithStatusOne()
    {
        test::ProgramRunner runner;
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForStartup(), qPrintable(runner.standardError()));
        QCOMPARE(runner.command({QStringLiteral("--mute")}), 0);
        OtherWriter other(runner.configFolder() + QStringLiteral("/Parlavox/registry.sqlite3"), 14, "stuck");
        QVERIFY(other.holding());
        QCOMPARE(runner.terminate(60000), 1);
        QVERIFY(other.finish());
        const QString errors = runner.standardError();
        QVERIFY2(errors.contains(QLatin1String("the settings could not be saved")), qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("these changes were not saved")), qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TestRegistryBesideAnotherWriter)
#include "TestRegistryBesideAnotherWriter.moc"
