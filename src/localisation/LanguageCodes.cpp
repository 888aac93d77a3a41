/*
 * Answers questions about a language file from one fixed table: its language code, its tag, its
 * code page and the file that suits the user's locale. The lookups by name go through entryOf and
 * put a default in place of a missing entry, so an unknown name raises no error. Choosing by
 * locale works the other way round: partsOf reduces a locale to language and region, which are
 * then matched against the table.
 */
#include "localisation/LanguageCodes.h"

#include <array>

namespace parlavox {

namespace {

struct LanguageCode
{
    const char* name; // the language file's name, UTF-8
    const char* code;
    const char* region; // ISO 3166-1
    LanguageCodePage codePage = LanguageCodePage::Windows1252;
};

// The first entry doubles as the default of codeOf and tagOf for an unknown name, so English must
// stay in front.
constexpr std::array kLanguageCodes = {
    LanguageCode{"English", "en", "US"},
    LanguageCode{"Deutsch", "de", "DE"},
    LanguageCode{"Español", "es", "ES"},
    LanguageCode{"Français", "fr", "FR"},
    LanguageCode{"Italiano", "it", "IT"},
    LanguageCode{"Nederlands", "nl", "NL"},
    LanguageCode{"Polski", "pl", "PL", LanguageCodePage::Windows1250},
    LanguageCode{"Português (Brasil)", "pt", "BR"},
};

const QString kFallbackLanguage = QStringLiteral("English");

// "es_ES.UTF-8", "es-ES" and "es" all give language "es"; the region is "ES", "ES" and "".
struct LocaleParts
{
    QString language;
    QString region;
};

LocaleParts partsOf(const QString& locale)
{
    // Drops the encoding and the modifier first: "de_DE.UTF-8@euro" leaves "de_DE", which then
    // splits into "de" and "DE".
    const QString tag = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QStringList subtags = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    LocaleParts parts{subtags.value(0).toLower(), QString()};
    // "zh-Hant-TW": the script comes before the region.
    for (qsizetype i = 1; i < subtags.size() && parts.region.isEmpty(); ++i) {
        if (subtags.at(i).size() == 2)
            parts.region = subtags.at(i).toUpper();
    }
    return parts;
}

const LanguageCode* entryOf(const QString& languageName)
{
    const QString wanted = languageName.trimmed();
    for (const LanguageCode& entry : kLanguageCodes) {
        if (QString::fromUtf8(entry.name).compare(wanted, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString LanguageCodes::codeOf(const QString& languageName)
{
    const LanguageCode* entry = entryOf(languageName);
    return QLatin1String(entry ? entry->code : kLanguageCodes.front().code);
}

QString LanguageCodes::tagOf(const QString& languageName)
{
    const LanguageCode* entry = entryOf(languageName);
    if (!entry)
        entry = &kLanguageCodes.front();
    return QLatin1String(entry->code) + QLatin1Char('-') + QLatin1String(entry->region);
}

LanguageCodePage LanguageCodes::codePageOf(const QString& languageName)
{
    const LanguageCode* entry = entryOf(languageName);
    return entry ? entry->codePage : LanguageCodePage::Windows1252;
}

QString LanguageCodes::forLocale(const QStringList& uiLanguages, const QStringList& languages)
{
    for (const QString& locale : uiLanguages) {
        const LocaleParts wanted = partsOf(locale);
        if (wanted.language.isEmpty())
            continue;
        QString ofTheLanguage;
        for (const LanguageCode& entry : kLanguageCodes) {
            const QString name = QString::fromUtf8(entry.name);
            if (wanted.language != QLatin1String(entry.code) || !languages.contains(name))
                continue;
            if (wanted.region == QLatin1String(entry.region))
                return name;
            // Second choice, held while a later entry may still match the region: "pt-PT" matches
            // no region here and ends as "Português (Brasil)".
            if (ofTheLanguage.isEmpty())
                ofTheLanguage = name;
        }
        // The right language for another region wins over the next locale in the user's list.
        if (!ofTheLanguage.isEmpty())
            return ofTheLanguage;
    }
    // Returned even when `languages` does not hold it; LanguageFile::chooseLanguage then takes the
    // first of its list.
    return kFallbackLanguage;
}

} // namespace parlavox
