// The language of a first start follows the user's locale; a stored language wins over it.
#include "ProgramRunner.h"
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"

#include <QtTest>

using parlavox::test::ProgramRunner;

namespace {

const QString kGeneral = QStringLiteral("HKCU\\Software\\Parlavox\\General");

// Reads the expected text straight from the built language files, so the test holds no copy of the
// wording. Text 11 is what the program must speak first; the log is switched off for the reading.
QString introduction(const QString& language)
{
    parlavox::LanguageFile file;
    parlavox::DebugLog quiet{QString()};
    quiet.setEnabled(false);
    file.ReadLanguage(QStringLiteral(PARLAVOX_BINARY_DIR "/data"), language, quiet);
    return file.LoadText(11);
}

} // namespace

class TestFirstStartLanguage : public QObject
{
    Q_OBJECT

private slots:
    void languageOfTheFirstStart_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("language");
        const QString spanish = QString::fromUtf8("Español");
        QTest::newRow("Spanish desktop") << "es_ES.UTF-8"
                                         << "" << spanish;
        // Same language with another territory: es_MX must find Español just as es_ES does.
        QTest::newRow("Mexican desktop") << "es_MX.UTF-8"
                                         << "" << spanish;
        QTest::newRow("German desktop, no German file") << "de_DE.UTF-8"
                                                        << ""
                                                        << "English";
        QTest::newRow("stored English wins") << "es_ES.UTF-8"
                                             << "English"
                                             << "English";
    }
    void languageOfTheFirstStart()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(QString, language);
        ProgramRunner runner;
        runner.environment().insert(QStringLiteral("LANG"), locale);
        // LC_ALL overrides LANG, so both are set; a value inherited from the caller would
        // otherwise decide the language.
        runner.environment().insert(QStringLiteral("LC_ALL"), locale);
        // The value must be in the registry before the program starts, since the choice is made at
        // the first start.
        if (!stored.isEmpty()) {
            int status = 0;
            runner.reg({QStringLiteral("add"), kGeneral, QStringLiteral("/v"), QStringLiteral("Language"),
                        QStringLiteral("/d"), stored, QStringLiteral("/f")},
                       &status);
            QCOMPARE(status, 0);
        }
        QVERIFY(runner.start());
        // Waits for the first spoken text before ending the program, so there is an introduction
        // to compare.
        QVERIFY2(runner.waitForSpoken(1), qPrintable(runner.standardError()));
        QCOMPARE(runner.terminate(), 0);
        // The introduction is spoken in that language, and the language is kept.
        QCOMPARE(runner.spokenTexts().first(), introduction(language));
        // The fallback is stored as well: after the German start the value must read English.
        QCOMPARE(runner.registryValue(kGeneral, QStringLiteral("Language")), language);
    }
};

QTEST_MAIN(TestFirstStartLanguage)
#include "TestFirstStartLanguage.moc"
