#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace parlavox {

class DebugLog;

// The texts of one language: LanguageStrings holds indexes 0 to N for a file of N non-blank lines; index k from
// 1 to N-1 is text k, indexes 0 and N stay empty. Language files live in <program folder>/Languages/NAME.PXL,
// their sources in <program folder>/OrgLanguages/NAME.Txt.
class LanguageFile
{
public:
    enum class ReadResult
    {
        Ok,
        ChecksumWrong, // the texts were read, but the file is damaged: the caller shows damagedMessage()
    };
    using StatusText = std::function<void(const QString&)>;

    // <program folder>/Languages/NAME.PXL, the name trimmed and "English" when empty.
    static QString languageFilePath(const QString& programFolder, const QString& languageName);
    // <program folder>/OrgLanguages/NAME.Txt, the name trimmed.
    static QString sourceFilePath(const QString& programFolder, const QString& languageName);

    // Reads the file of the named language and replaces LanguageStrings. `status` receives the status-window
    // text. Throws ProgramError 65534 when the file does not exist, 13 when the checksum line is not a number or
    // the file has no non-blank line, 5 for a character whose decoded code leaves 0..255. The strings stay as
    // they were when an error is thrown.
    ReadResult ReadLanguage(const QString& programFolder, const QString& languageName, const DebugLog& log,
                            const StatusText& status = {});

    // Text n. Throws ProgramError 65535 when n is above the highest index, 9 when n is negative.
    QString LoadText(qint16 n) const;

    const QStringList& LanguageStrings() const { return m_languageStrings; }

    // Names (up to the first ".") of the language files in <program folder>/Languages, sorted, without
    // repeats. Logs "Found language : FILE" per file and the total as LanguageRead does.
    static QStringList listLanguages(const QString& programFolder, const DebugLog& log);
    // Names of the language sources in <program folder>/OrgLanguages, sorted, without repeats.
    static QStringList listOrgLanguages(const QString& programFolder);
    // The language to select: the stored one when it is in the list; when nothing is stored, the one
    // that matches the user's interface languages (LanguageCodes::forLocale, "English" when none does);
    // otherwise the first; empty when the list is.
    static QString chooseLanguage(const QStringList& languages, const QString& storedLanguage,
                                  const QStringList& uiLanguages = {});

    // "Languagefile for NAME is damaged." and the reinstall hint.
    static QString damagedMessage(const QString& languageName);
    // "No language files available in FOLDER/Languages/." and the reinstall hint.
    static QString noLanguageFilesMessage(const QString& programFolder);

private:
    QStringList m_languageStrings;
};

} // namespace parlavox
