#pragma once

#include <QString>
#include <QStringList>

namespace parlavox {

// The language code (ISO 639-1) each language file speaks, kept in one table: the speech
// service's language, the locale matched at the first start and Qt's own translations
// all come from it.
class LanguageCodes
{
public:
    // The code of the named language file ("English" -> "en", "Español" -> "es"); "en" for a
    // file the table does not know.
    static QString codeOf(const QString& languageName);

    // The language file to use when none is stored: the first of the user's interface
    // languages (QLocale::uiLanguages(), most wanted first, as "es-ES", "es_ES.UTF-8" or "es")
    // whose code has a file among `languages`; else "English".
    static QString forLocale(const QStringList& uiLanguages, const QStringList& languages);
};

} // namespace parlavox
