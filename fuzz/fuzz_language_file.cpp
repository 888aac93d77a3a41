// Language files: a file is read or refused with a reason (and a refusal leaves
// the texts as they were); the texts read code back to the file's lines, and
// a file written from them with its checksum reads back whole and unchanged.

#include "FuzzSupport.h"
#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "localisation/LanguageCoding.h"
#include "localisation/LanguageFile.h"
#include "logging/DebugLog.h"

#include <QDir>
#include <QFile>

using namespace parlavox;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The QFile is destroyed on return, which flushes and closes it, so a ReadLanguage that
    // follows sees all the bytes.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzz::fail("the language file can be written", file.errorString());
}

} // namespace

// Each input goes through two passes over one path: the raw bytes are read and checked, then a
// file rebuilt from the resulting texts replaces them and must read back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = fuzz::scratchFolder() + QStringLiteral("/program");
    QDir().mkpath(folder + QStringLiteral("/Languages"));
    DebugLog log(folder);
    log.setEnabled(false);
    const QString path = LanguageFile::languageFilePath(folder, QStringLiteral("Fuzz"));
    const QByteArray input = fuzz::bytes(data, size);
    writeFile(path, input);

    LanguageFile language;
    // Not compared with Ok, since arbitrary input may be accepted with a wrong checksum; the
    // checks below hold either way.
    LanguageFile::ReadResult result;
    try {
        result = language.ReadLanguage(folder, QStringLiteral("Fuzz"), log);
    } catch (const ProgramError& error) {
        fuzz::check(!error.description().trimmed().isEmpty(), "a refused language file says why");
        // The object is fresh, so unchanged here means empty.
        fuzz::check(language.LanguageStrings().isEmpty(), "a refused file leaves the texts as they were");
        return 0;
    }

    QStringList lines = splitTextLines(decodeWindows1252(input));
    // Blank lines take no text number, so they must go before lines and texts are matched by
    // index.
    lines.removeIf(isBlankLanguageLine);
    const QStringList& strings = language.LanguageStrings();
    fuzz::check(strings.size() == lines.size() + 1, "N lines give texts 0 to N");
    fuzz::check(strings.first().isEmpty() && strings.last().isEmpty(), "texts 0 and N are empty");
    for (qsizetype k = 1; k + 1 < strings.size(); ++k)
        fuzz::check(GetCodedString(strings.at(k)) == lines.at(k - 1), "a text codes back to its line", lines.at(k - 1));
    try {
        language.LoadText(-1);
        fuzz::fail("text -1 is refused");
    } catch (const ProgramError&) {
    }
    // LoadText takes a qint16; a size of 32768 would wrap to a negative number and test another
    // case.
    if (strings.size() <= 32767) {
        try {
            language.LoadText(static_cast<qint16>(strings.size()));
            fuzz::fail("a text beyond the last is refused");
        } catch (const ProgramError& error) {
            fuzz::check(!error.description().isEmpty(), "a missing text says which");
        }
    }

    // The same texts written as the generator writes them.
    QByteArray rewritten;
    // The dereference relies on characters decoded from Windows-1252 being encodable again.
    for (qsizetype k = 1; k + 1 < strings.size(); ++k)
        rewritten += *encodeWindows1252(GetCodedString(strings.at(k))) + "\r\n";
    // The sum must come last, as the reader gives the last line an empty text.
    rewritten += QByteArray::number(languageCodeSum(strings)) + "\r\n";
    writeFile(path, rewritten);
    LanguageFile again;
    fuzz::check(again.ReadLanguage(folder, QStringLiteral("Fuzz"), log) == LanguageFile::ReadResult::Ok,
                "a file written with its checksum is not damaged");
    fuzz::check(again.LanguageStrings() == strings, "a written file reads back the same texts");
    (void)result;
    return 0;
}
