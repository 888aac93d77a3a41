/*
 * Maps language file names to language codes and back through one table. codeOf looks a name up,
 * while forLocale cuts each locale down to its code and looks for a table entry that also has a
 * file.
 */
#include "localisation/LanguageCodes.h"

#include <array>

namespace parlavox {

namespace {

struct LanguageCode
{
    const char* name; // the language file's name, UTF-8
    const char* code;
};

constexpr std::array kLanguageCodes = {
    LanguageCode{"English", "en"},
    LanguageCode{"Español", "es"},
};

const QString kFallbackLanguage = QStringLiteral("English");

// "es_ES.UTF-8", "es-ES" and "ES" all give "es".
QString primaryCode(const QString& locale)
{
    QString code = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    code = code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return code.toLower();
}

} // namespace

QString LanguageCodes::codeOf(const QString& languageName)
{
    const QString wanted = languageName.trimmed();
    for (const LanguageCode& entry : kLanguageCodes) {
        if (QString::fromUtf8(entry.name).compare(wanted, Qt::CaseInsensitive) == 0)
            return QLatin1String(entry.code);
    }
    return QStringLiteral("en");
}

QString LanguageCodes::forLocale(const QStringList& uiLanguages, const QStringList& languages)
{
    // The user's order decides, not the table's: "de-DE", "es-ES" gives "Español" when that file
    // is listed, as the table has no "de".
    for (const QString& locale : uiLanguages) {
        const QString code = primaryCode(locale);
        if (code.isEmpty())
            continue;
        for (const LanguageCode& entry : kLanguageCodes) {
            const QString name = QString::fromUtf8(entry.name);
            if (code == QLatin1String(entry.code) && languages.contains(name))
                return name;
        }
    }
    // Returned even when `languages` does not hold it, so the caller has to check, as
    // LanguageFile::chooseLanguage does.
    return kFallbackLanguage;
}

} // namespace parlavox
