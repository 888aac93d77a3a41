/*
 * Finds, reads and serves the texts of a language file. ReadLanguage turns the file's bytes into
 * lines with the language's code page, drops blank lines, decodes the texts and compares their sum
 * with the last line; LoadText then hands out single texts by number from the stored list. The
 * static functions need no loaded file: they list the languages in a folder and choose one of
 * them, whose name can then be passed to ReadLanguage. Errors are thrown as ProgramError, while a
 * wrong checksum is a return value, because the texts are usable by then.
 */
#include "localisation/LanguageFile.h"

#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "core/UserTextFile.h"
#include "localisation/LanguageCodes.h"
#include "localisation/LanguageCoding.h"
#include "logging/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace parlavox {

namespace {
// The module its procedures report their own errors under.
const QString kModFunctions = QStringLiteral("modFunctions");
} // namespace

namespace {

constexpr qint32 LanguageFileMissing = 65534;
constexpr qint32 LanguageStringMissing = 65535;

// An empty name stands for English in the path of a language file; sourceFilePath does not apply
// this default.
QString languageName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("English") : trimmed;
}

// Names up to the first "." of the files in `folder` whose name ends in `suffix` (any case), in file-name
// order, sorted case-insensitively and stable, each name once.
QStringList namesIn(const QString& folder, const QString& suffix, QStringList* fileNames)
{
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().endsWith(suffix, Qt::CaseInsensitive))
            files.append(entry.fileName());
    }
    // Compares the part before the first "." alone. Being stable, the sort leaves files with equal
    // names in the directory's order, so the loop below keeps the first of them.
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('.'), 0, 0).compare(b.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive) < 0;
    });
    QStringList names;
    for (const QString& file : files) {
        const QString name = file.section(QLatin1Char('.'), 0, 0);
        // This test is case-sensitive, unlike the sort: "Deutsch" and "deutsch" would both be
        // listed. A file such as ".pxl" has an empty name and is passed over.
        if (name.isEmpty() || names.contains(name))
            continue;
        names.append(name);
        // Appended together with its name, so that both lists match index by index.
        if (fileNames)
            fileNames->append(file);
    }
    return names;
}

} // namespace

QString LanguageFile::languageFilePath(const QString& programFolder, const QString& name)
{
    return programFolder + QStringLiteral("/Languages/") + languageName(name) + QStringLiteral(".PXL");
}

QString LanguageFile::sourceFilePath(const QString& programFolder, const QString& name)
{
    return programFolder + QStringLiteral("/OrgLanguages/") + name.trimmed() + QStringLiteral(".Txt");
}

LanguageFile::ReadResult LanguageFile::ReadLanguage(const QString& programFolder, const QString& name,
                                                    const DebugLog& log, const StatusText& status)
{
    if (status)
        status(QStringLiteral("Reading language file"));
    const QString path = languageFilePath(programFolder, name);
    log.DebugWrite(QStringLiteral("ReadLanguage"), QStringLiteral("Opening languagefile :") + path);

    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw ProgramError(LanguageFileMissing,
                           QStringLiteral("Languagefile (") + path + QStringLiteral(") does not exist"),
                           QStringLiteral("ReadLanguage"))
            .raisedIn(kModFunctions, QStringLiteral("ReadLanguage"));
    if (!file.open(QIODevice::ReadOnly))
        throw ProgramError(RuntimeError::PathFileAccessError,
                           QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()),
                           QStringLiteral("ReadLanguage"))
            .raisedIn(kModFunctions, QStringLiteral("ReadLanguage"));
    // Takes the name as given: an empty one is not in the table and gets Windows-1252, which is
    // also the page of the English file that the path then points to.
    const LanguageCodePage codePage = LanguageCodes::codePageOf(name);
    QStringList lines = splitTextLines(decodeCodePage(file.readAll(), codePage));
    file.close();
    // Must come before the counting, since a text's number is its place among the non-blank lines.
    lines.removeIf(isBlankLanguageLine);

    const qsizetype count = lines.size();
    log.DebugWrite(QStringLiteral("ReadLanguage"), QStringLiteral("Found %1 strings").arg(count));

    // Texts 1 to N-1, then the checksum line N.
    QStringList strings(count + 1);
    for (qsizetype k = 1; k < count; ++k)
        strings[k] = GetDeCodedString(lines.at(k - 1), codePage);
    // Summed over the decoded texts, as GenerateLaguageKey sums the plain ones. The empty entries
    // add nothing.
    const qint64 sum = languageCodeSum(strings, codePage);

    // The count is tested first because last() must not be called on an empty list; such a file
    // ends in the same type mismatch as a last line that is not a number.
    const std::optional<double> checksum = count > 0 ? strictNumber(lines.last()) : std::nullopt;
    if (!checksum)
        throw ProgramError(RuntimeError::TypeMismatch, QStringLiteral("Type mismatch"), QStringLiteral("ReadLanguage"))
            .raisedIn(kModFunctions, QStringLiteral("ReadLanguage"));
    // Keeps the conversion to qint64 below in range, whose limit is about 9.22e18.
    if (std::fabs(*checksum) > 9.0e18)
        throw ProgramError(RuntimeError::Overflow, QStringLiteral("Overflow"), QStringLiteral("ReadLanguage"))
            .raisedIn(kModFunctions, QStringLiteral("ReadLanguage"));

    // Stored after the last possible throw, so an error leaves the former texts in place, but
    // before the comparison, so a wrong checksum still replaces them.
    m_languageStrings = strings;
    if (static_cast<qint64>(std::nearbyint(*checksum)) != sum) {
        log.DebugWrite(QStringLiteral("ReadLanguage"), QStringLiteral("Checksum wrong"));
        return ReadResult::ChecksumWrong;
    }
    return ReadResult::Ok;
}

QString LanguageFile::LoadText(qint16 n) const
{
    if (n < 0)
        throw ProgramError(RuntimeError::SubscriptOutOfRange, QStringLiteral("Subscript out of range"),
                           QStringLiteral("LoadText"))
            .raisedIn(kModFunctions, QStringLiteral("LoadText"));
    // Until a file has been read the list is empty, and even text 0 ends here. Afterwards 0 and
    // the highest index return an empty string.
    if (n >= m_languageStrings.size())
        throw ProgramError(LanguageStringMissing,
                           QStringLiteral("Language string ") + QString::number(n) + QStringLiteral(" is not found..."),
                           QStringLiteral("LoadText"))
            .raisedIn(kModFunctions, QStringLiteral("LoadText"));
    return m_languageStrings.at(n);
}

QStringList LanguageFile::listLanguages(const QString& programFolder, const DebugLog& log)
{
    QStringList files;
    const QStringList names = namesIn(programFolder + QStringLiteral("/Languages"), QStringLiteral(".pxl"), &files);
    for (const QString& file : files)
        log.DebugWrite(QStringLiteral("LanguageRead"), QStringLiteral("Found language : ") + file);
    log.DebugWrite(QStringLiteral("LanguageRead"), QStringLiteral("Total languages : %1 files").arg(names.size()));
    return names;
}

QStringList LanguageFile::listOrgLanguages(const QString& programFolder)
{
    return namesIn(programFolder + QStringLiteral("/OrgLanguages"), QStringLiteral(".txt"), nullptr);
}

QString LanguageFile::chooseLanguage(const QStringList& languages, const QString& storedLanguage,
                                     const QStringList& uiLanguages)
{
    const QString wanted =
        storedLanguage.isEmpty() ? LanguageCodes::forLocale(uiLanguages, languages) : storedLanguage;
    // The match is exact, including case. A stored language that is not in the list does not fall
    // back on the locale: "Polski" with only "Deutsch" and "English" present gives "Deutsch",
    // whatever the interface languages are.
    if (languages.contains(wanted))
        return wanted;
    return languages.isEmpty() ? QString() : languages.first();
}

QString LanguageFile::damagedMessage(const QString& name)
{
    return QStringLiteral("Languagefile for ") + name.trimmed() +
           QStringLiteral(" is damaged.\r\n\r\nPlease reinstall this product.");
}

QString LanguageFile::noLanguageFilesMessage(const QString& programFolder)
{
    return QStringLiteral("No language files available in ") + programFolder +
           QStringLiteral("/Languages/.\r\n\r\nPlease reinstall");
}

} // namespace parlavox
