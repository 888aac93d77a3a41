// The voices chosen for the language of the texts: the matching on its own, on espeak-ng's real
// voices, on the speech service's symbolic voices, and after a change of language.
#include "speech/EspeakSpeechEngine.h"
#include "speech/NullAudioSink.h"
#include "speech/SpeechdSpeechEngine.h"
#include "speech/VoiceLanguages.h"

#include <QtTest>
#include <map>

using namespace parlavox;

namespace {

// One row of a made-up voice list. The voice choice sees only the traits; the name lets a test
// state its expectation in words instead of an index.
struct NamedVoice
{
    const char* name;
    VoiceTraits traits;
};

VoiceTraits male(QStringList languages)
{
    return {std::move(languages), true, false};
}

VoiceTraits female(QStringList languages)
{
    return {std::move(languages), false, true};
}

// Shaped as espeak-ng lists its voices: English first, then by name; a male and a female voice
// per language, each with the languages espeak gives, its own first.
const QList<NamedVoice>& espeakLike()
{
    // The order matters, because expected voices depend on which match comes first: Belgium stands
    // before France, and Latin America before Spain. Inserting or moving a row can change the
    // results of the tables below.
    static const QList<NamedVoice> voices = {
        {"America male", male({"en-us", "en"})},
        {"America female", female({"en-us", "en"})},
        {"Great Britain male", male({"en-gb", "en"})},
        {"Great Britain female", female({"en-gb", "en"})},
        {"Belgium male", male({"fr-be", "fr"})},
        {"Belgium female", female({"fr-be", "fr"})},
        {"France male", male({"fr-fr", "fr"})},
        {"France female", female({"fr-fr", "fr"})},
        {"Brazil male", male({"pt-br", "pt"})},
        {"Brazil female", female({"pt-br", "pt"})},
        {"Portugal male", male({"pt", "pt-pt"})},
        {"Portugal female", female({"pt", "pt-pt"})},
        {"Latin America male", male({"es-419", "es-mx", "es"})},
        {"Latin America female", female({"es-419", "es-mx", "es"})},
        {"Spain male", male({"es"})},
        {"Spain female", female({"es"})},
    };
    return voices;
}

// The speech service: the symbolic voices speak the language sent, its own voices have no gender.
const QList<NamedVoice>& speechService()
{
    // The voice with pt-br matches a Brazilian request exactly, yet with both gender flags off it
    // is not expected to take the place of MALE1 or FEMALE1.
    static const QList<NamedVoice> voices = {
        {"MALE1", male({"pt"})},
        {"FEMALE1", female({"pt"})},
        {"Portuguese (Brazil)", {{"pt-br"}, false, false}},
        {"Portuguese (Portugal)", {{"pt-pt"}, false, false}},
    };
    return voices;
}

// Neither the language nor English: only the genders tell.
const QList<NamedVoice>& germanOnlyFemaleFirst()
{
    // Female is at 0 and male at 1, so a choice that took 0 for male and 1 for female without
    // reading the flags would fail.
    static const QList<NamedVoice> voices = {
        {"German female", female({"de"})},
        {"German male", male({"de"})},
    };
    return voices;
}

// An engine that names no languages.
const QList<NamedVoice>& noLanguages()
{
    // The second female voice is there to show that the first match wins: index 1 is expected, not
    // 2.
    static const QList<NamedVoice> voices = {
        {"first male", male({})},
        {"first female", female({})},
        {"second female", female({})},
    };
    return voices;
}

// Turns the name in a data row into its list, since the rows carry text. A name that is not in the
// map makes at() throw std::out_of_range. The returned reference stays valid because the lists are
// static.
const QList<NamedVoice>& voiceSet(const QString& name)
{
    static const QList<NamedVoice> none;
    static const std::map<QString, const QList<NamedVoice>*> sets = {
        {QStringLiteral("espeak"), &espeakLike()},
        {QStringLiteral("service"), &speechService()},
        {QStringLiteral("german"), &germanOnlyFemaleFirst()},
        {QStringLiteral("no languages"), &noLanguages()},
        {QStringLiteral("none"), &none},
    };
    return *sets.at(name);
}

// Keeps the order and length, so an index chosen from the traits also finds the voice in the
// original list.
QList<VoiceTraits> traitsOf(const QList<NamedVoice>& voices)
{
    QList<VoiceTraits> traits;
    for (const NamedVoice& voice : voices)
        traits.append(voice.traits);
    return traits;
}

int indexOf(const QList<NamedVoice>& voices, const QString& name)
{
    for (int index = 0; index < voices.size(); ++index) {
        if (name == QLatin1String(voices.at(index).name))
            return index;
    }
    return -1;
}

QString nameOf(const QList<NamedVoice>& voices, int index)
{
    return index >= 0 && index < voices.size() ? QString::fromLatin1(voices.at(index).name) : QStringLiteral("none");
}

} // namespace

// Slots come in pairs: the one ending in _data builds a table, and QtTest runs its partner once
// per row. The made-up lists pin down the matching rules; the last two tests ask real engines and
// need m_espeak.
class TestVoiceLanguages : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before the first test and cleanupTestCase() after the last, so one engine
    // serves the whole run.
    void initTestCase() { m_espeak = std::make_unique<EspeakSpeechEngine>(std::make_unique<NullAudioSink>()); }
    void cleanupTestCase() { m_espeak.reset(); }

    void languageTags_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("tag");
        QTest::newRow("locale") << "es_MX.UTF-8"
                                << "es-mx";
        QTest::newRow("tag") << "es-MX"
                             << "es-mx";
        QTest::newRow("with a script") << "es-Latn-MX"
                                       << "es-mx";
        QTest::newRow("region of digits") << "es-419"
                                          << "es-419";
        QTest::newRow("with a modifier") << "sr_RS@latin"
                                         << "sr-rs";
        QTest::newRow("script before the region") << "zh-Hant-TW"
                                                  << "zh-tw";
        QTest::newRow("language only") << "es"
                                       << "es";
        // C and POSIX name no language, so they give an empty tag, even with an encoding behind
        // the name.
        QTest::newRow("C locale") << "C.UTF-8"
                                  << "";
        QTest::newRow("POSIX") << "POSIX"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void languageTags()
    {
        QFETCH(QString, locale);
        QFETCH(QString, tag);
        QCOMPARE(voiceLanguageTag(locale), tag);
    }

    // Together the rows fix an order of preference: the user's region, the texts' region, the
    // language itself, English, and last the first voice of each gender.
    void voicesForTheLanguage_data()
    {
        QTest::addColumn<QString>("voices");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("male");
        QTest::addColumn<QString>("female");
        // A braced list cannot follow the stream operator, so the lambda takes it as a QStringList
        // parameter. The values must be streamed in the order of the addColumn() calls above.
        auto row = [](const char* name, const char* voices, const QStringList& ui, const char* language,
                      const char* male,
                      const char* female) { QTest::newRow(name) << voices << ui << language << male << female; };
        row("the user's region", "espeak", {"en-GB", "en"}, "en-US", "Great Britain male", "Great Britain female");
        row("the texts' region where no voice has the user's", "espeak", {"en-AU"}, "en-US", "America male",
            "America female");
        row("the texts' region on a desktop of another language", "espeak", {"de-DE"}, "pt-BR", "Brazil male",
            "Brazil female");
        // Brazil at index 8 matches the texts exactly and comes first, but Portugal at 10 lists
        // pt-pt as its second language and wins through the user's region.
        row("the user's region before the texts'", "espeak", {"pt-PT"}, "pt-BR", "Portugal male", "Portugal female");
        row("a voice that lists the user's region among its languages", "espeak", {"es-MX"}, "es-ES",
            "Latin America male", "Latin America female");
        // No voice lists es-ar, so the next entry, es-mx, decides.
        row("the later of the user's languages that has a voice", "espeak", {"es-AR", "es-MX"}, "es-ES",
            "Latin America male", "Latin America female");
        row("locale spelling", "espeak", {"es_MX.UTF-8"}, "es-ES", "Latin America male", "Latin America female");
        // No voice lists es-es, which leaves es: Latin America at index 12 has it third, Spain at
        // 14 has it first and is preferred despite its later place.
        row("the voice whose own language it is, before an earlier one that also speaks it", "espeak", {"es-ES"},
            "es-ES", "Spain male", "Spain female");
        row("no region anywhere", "espeak", {"C"}, "es", "Spain male", "Spain female");
        // No voice has fr as its first language, so list order decides between Belgium at 4 and
        // France at 6.
        row("else the first voice that speaks the language", "espeak", {}, "fr", "Belgium male", "Belgium female");
        row("another region of the language", "espeak", {"fr-CA"}, "fr-CA", "Belgium male", "Belgium female");
        // Here the first English voice is taken; in the next row en-GB among the user's languages
        // picks Great Britain instead.
        row("no voice of the language: English", "espeak", {"pl-PL"}, "pl-PL", "America male", "America female");
        row("no voice of the language: the user's English", "espeak", {"pl-PL", "en-GB"}, "pl-PL", "Great Britain male",
            "Great Britain female");
        row("the service's MALE1 and FEMALE1 before its named voices", "service", {"pt-BR"}, "pt-BR", "MALE1",
            "FEMALE1");
        row("neither the language nor English: the first voice of each gender", "german", {"fr-FR"}, "fr-FR",
            "German male", "German female");
        row("an engine that names no languages: the first of each gender", "no languages", {"es-ES"}, "es-ES",
            "first male", "first female");
        row("no voices at all", "none", {"es-ES"}, "es-ES", "none", "none");
    }
    void voicesForTheLanguage()
    {
        QFETCH(QString, voices);
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, language);
        QFETCH(QString, male);
        QFETCH(QString, female);
        const QList<NamedVoice>& set = voiceSet(voices);
        const VoicePair chosen = voicesForLanguage(traitsOf(set), uiLanguages, language);
        // With an empty list nameOf() says "none" for whatever index was chosen, so the pair
        // itself is checked: 0 and 0, not -1.
        if (set.isEmpty()) {
            QCOMPARE(chosen, (VoicePair{0, 0}));
            return;
        }
        QCOMPARE(nameOf(set, chosen.male), male);
        QCOMPARE(nameOf(set, chosen.female), female);
    }

    // The rows treat a voice as never chosen when it equals the one voicesForLanguage() picks for
    // the language before; such a voice moves to the pick for the new language. Male and female
    // are judged separately.
    void afterALanguageChange_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("currentMale");
        QTest::addColumn<QString>("currentFemale");
        QTest::addColumn<QString>("male");
        QTest::addColumn<QString>("female");
        auto row = [](const char* name, const QStringList& ui, const char* before, const char* after,
                      const char* currentMale, const char* currentFemale, const char* male, const char* female) {
            QTest::newRow(name) << ui << before << after << currentMale << currentFemale << male << female;
        };
        row("voices never chosen move", {"C"}, "en-US", "fr-FR", "America male", "America female", "France male",
            "France female");
        row("a chosen male voice stays", {"C"}, "en-US", "fr-FR", "Spain male", "America female", "Spain male",
            "France female");
        row("a chosen female voice stays", {"C"}, "en-US", "fr-FR", "America male", "Brazil female", "France male",
            "Brazil female");
        // With C as the locale, en-US gives America at 0 and 1. Great Britain at 2 and 3 therefore
        // counts as chosen and stays, although the texts are now Spanish.
        row("another region of the language before is a choice", {"C"}, "en-US", "es-ES", "Great Britain male",
            "Great Britain female", "Great Britain male", "Great Britain female");
        // With en-GB, the pick for en-US is Great Britain, so that male voice moves to Brazil at
        // 8. America female at 1 differs from the pick at 3 and stays.
        row("the choice before follows the user's region", {"en-GB"}, "en-US", "pt-BR", "Great Britain male",
            "America female", "Brazil male", "America female");
        row("back to the language of the start", {"es-MX"}, "pt-BR", "es-ES", "Brazil male", "Brazil female",
            "Latin America male", "Latin America female");
        row("the same language", {"C"}, "es-ES", "es-ES", "Spain male", "Spain female", "Spain male", "Spain female");
    }
    void afterALanguageChange()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, currentMale);
        QFETCH(QString, currentFemale);
        QFETCH(QString, male);
        QFETCH(QString, female);
        const QList<NamedVoice>& set = espeakLike();
        const VoicePair current{indexOf(set, currentMale), indexOf(set, currentFemale)};
        const VoicePair moved = voicesAfterLanguageChange(traitsOf(set), uiLanguages, before, after, current);
        QCOMPARE(nameOf(set, moved.male), male);
        QCOMPARE(nameOf(set, moved.female), female);
    }

    // espeak-ng's own voices speak every shipped language, in the user's region where it has one.
    void espeakVoicesOfEachLanguage_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("voice"); // without " male" / " female"
        auto row = [](const char* name, const QStringList& ui, const char* language, const char* voice) {
            QTest::newRow(name) << ui << language << voice;
        };
        row("English", {"en-US"}, "en-US", "English (America)");
        row("British English", {"en-GB"}, "en-US", "English (Great Britain)");
        row("German", {"de-DE"}, "de-DE", "German");
        row("Austrian German", {"de-AT"}, "de-DE", "German");
        row("Spanish", {"es-ES"}, "es-ES", "Spanish (Spain)");
        row("Mexican Spanish", {"es-MX"}, "es-ES", "Spanish (Latin America)");
        row("French", {"fr-FR"}, "fr-FR", "French (France)");
        // The texts' region fr-fr picks France here; in the made-up list above, texts in fr-CA
        // fall back to the first French voice, Belgium.
        row("Canadian French", {"fr-CA"}, "fr-FR", "French (France)");
        row("Belgian French", {"fr-BE"}, "fr-FR", "French (Belgium)");
        row("Italian", {"it-IT"}, "it-IT", "Italian");
        row("Dutch", {"nl-NL"}, "nl-NL", "Dutch");
        row("Polish", {"pl-PL"}, "pl-PL", "Polish");
        row("Brazilian Portuguese", {"pt-BR"}, "pt-BR", "Portuguese (Brazil)");
        row("Brazilian texts on a Portuguese desktop", {"pt-PT"}, "pt-BR", "Portuguese (Portugal)");
        row("Brazilian texts on an English desktop", {"en-US"}, "pt-BR", "Portuguese (Brazil)");
    }
    void espeakVoicesOfEachLanguage()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, language);
        QFETCH(QString, voice);
        const QStringList descriptions = m_espeak->voiceDescriptions();
        // The chosen indexes are used on the descriptions, so both lists must have the same order.
        // value() gives an empty string for an index outside the list, so a bad choice fails the
        // comparison instead of stopping the run.
        const VoicePair chosen = voicesForLanguage(voiceTraitsOf(*m_espeak), uiLanguages, language);
        QCOMPARE(descriptions.value(chosen.male), voice + QStringLiteral(" male"));
        QCOMPARE(descriptions.value(chosen.female), voice + QStringLiteral(" female"));
    }

    // The speech service gets MALE1 and FEMALE1 for every language, with the language code.
    void serviceVoicesOfALanguage()
    {
        SpeechdSpeechEngine service(*m_espeak);
        // The region is dropped: pt-BR is kept as pt, and that code then appears as the language
        // in the voice traits.
        service.setLanguage(QStringLiteral("pt-BR"));
        QCOMPARE(service.language(), QStringLiteral("pt"));
        const QList<VoiceTraits> traits = voiceTraitsOf(service);
        QCOMPARE(traits.size(), qsizetype(SpeechdSpeechEngine::SymbolicVoices));
        QCOMPARE(traits.at(0).languages, QStringList{"pt"});
        QVERIFY(traits.at(0).male && !traits.at(0).female);
        QVERIFY(traits.at(1).female && !traits.at(1).male);
        QCOMPARE(voicesForLanguage(traits, {"pt-BR"}, "pt-BR"), (VoicePair{0, 1}));
        // The traits were read while the language was pt and are not read again for de-DE. The
        // pair 0 and 1 is the pick for pt-BR, as the line above shows, so it may move, yet the
        // first voice of each gender is again 0 and 1.
        QCOMPARE(voicesAfterLanguageChange(traits, {"pt-BR"}, "pt-BR", "de-DE", {0, 1}), (VoicePair{0, 1}));
    }

private:
    std::unique_ptr<EspeakSpeechEngine> m_espeak;
};

QTEST_GUILESS_MAIN(TestVoiceLanguages)
#include "TestVoiceLanguages.moc"
