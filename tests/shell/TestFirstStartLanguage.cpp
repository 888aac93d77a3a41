// The language of a first start, and the voices that read it, follow the user's locale; a stored
// language wins over it.
#include "ProgramRunner.h"
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"

#include <QtTest>

using parlavox::test::ProgramRunner;

namespace {

const QString kGeneral = QStringLiteral("HKCU\\Software\\Parlavox\\General");
const QString kVoices = QStringLiteral("HKCU\\Software\\Parlavox\\Voices");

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
    // Each desktop language with a file gets that file and voices that speak it: the desktop's own
    // region of the language where espeak-ng has it, else the region the texts are written for.
    void languageOfTheFirstStart_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("voice"); // espeak-ng's voice of both genders, without " male"/" female"
        auto row = [](const char* name, const char* locale, const char* stored, const char* language,
                      const char* voice) {
            QTest::newRow(name) << locale << stored << QString::fromUtf8(language) << voice;
        };
        row("American desktop", "en_US.UTF-8", "", "English", "English (America)");
        row("British desktop", "en_GB.UTF-8", "", "English", "English (Great Britain)");
        row("Spanish desktop", "es_ES.UTF-8", "", "Español", "Spanish (Spain)");
        row("Mexican desktop", "es_MX.UTF-8", "", "Español", "Spanish (Latin America)");
        row("German desktop", "de_DE.UTF-8", "", "Deutsch", "German");
        row("French desktop", "fr_FR.UTF-8", "", "Français", "French (France)");
        row("Canadian French desktop", "fr_CA.UTF-8", "", "Français", "French (France)");
        row("Italian desktop", "it_IT.UTF-8", "", "Italiano", "Italian");
        row("Dutch desktop", "nl_NL.UTF-8", "", "Nederlands", "Dutch");
        row("Polish desktop", "pl_PL.UTF-8", "", "Polski", "Polish");
        row("Brazilian desktop", "pt_BR.UTF-8", "", "Português (Brasil)", "Portuguese (Brazil)");
        row("Portuguese desktop", "pt_PT.UTF-8", "", "Português (Brasil)", "Portuguese (Portugal)");
        row("Swedish desktop, no Swedish file", "sv_SE.UTF-8", "", "English", "English (America)");
        row("stored English wins", "es_ES.UTF-8", "English", "English", "English (America)");
        row("stored German on an English desktop", "en_GB.UTF-8", "Deutsch", "Deutsch", "German");
    }
    void languageOfTheFirstStart()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QFETCH(QString, voice);
        ProgramRunner runner;
        runner.environment().insert(QStringLiteral("LANG"), locale);
        runner.environment().insert(QStringLiteral("LC_ALL"), locale);
        if (!stored.isEmpty()) {
            int status = 0;
            runner.reg({QStringLiteral("add"), kGeneral, QStringLiteral("/v"), QStringLiteral("Language"),
                        QStringLiteral("/d"), stored, QStringLiteral("/f")},
                       &status);
            QCOMPARE(status, 0);
        }
        QVERIFY(runner.start());
        QVERIFY2(runner.waitForSpoken(1), qPrintable(runner.standardError()));
        QCOMPARE(runner.terminate(), 0);
        // The introduction is spoken in that language, with the (male) default voice of it, and the
        // language and both voices are kept.
        QCOMPARE(runner.spokenTexts().first(), introduction(language));
        QCOMPARE(runner.spokenVoices().first(), voice + QStringLiteral(" male"));
        QCOMPARE(runner.registryValue(kGeneral, QStringLiteral("Language")), language);
        QCOMPARE(runner.registryValue(kVoices, QStringLiteral("Male Voice")), voice + QStringLiteral(" male"));
        QCOMPARE(runner.registryValue(kVoices, QStringLiteral("Female Voice")), voice + QStringLiteral(" female"));
    }
};

QTEST_MAIN(TestFirstStartLanguage)
#include "TestFirstStartLanguage.moc"
