#pragma once

#include "localisation/LanguageCodePage.h"

#include <QString>
#include <QStringList>

namespace parlavox {

// What each language file is written in, kept in one table: its language code (ISO 639-1), the
// region its texts are written for, and the code page of the file. The speech service's language,
// the locale matched at the first start, the voices chosen for the texts, Qt's own translations
// and the reading and writing of the files all come from it.
class LanguageCodes
{
public:
    // The code of the named language file ("English" -> "en", "Español" -> "es"); "en" for a
    // file the table does not know.
    static QString codeOf(const QString& languageName);

    // The language and region of the named file as a tag ("Português (Brasil)" -> "pt-BR",
    // "Deutsch" -> "de-DE"); English's, "en-US", for a file the table does not know.
    static QString tagOf(const QString& languageName);

    // The code page the named file is written in; Windows-1252 for a file the table does not know.
    static LanguageCodePage codePageOf(const QString& languageName);

    // The language file to use when none is stored: the first of the user's interface
    // languages (QLocale::uiLanguages(), most wanted first, as "es-ES", "es_ES.UTF-8" or "es")
    // whose code has a file among `languages` (of its region, when there are several); else
    // "English".
    static QString forLocale(const QStringList& uiLanguages, const QStringList& languages);
};

} // namespace parlavox
