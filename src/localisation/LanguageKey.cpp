/*
 * Builds a language file from its plain source in one pass: each non-blank line is coded and added
 * to a buffer while its plain codes are summed, and the sum becomes the last line. The buffer is
 * written once all texts have passed, so a text that cannot be coded stops the work before the
 * target is touched.
 */
#include "localisation/LanguageKey.h"

#include "core/ProgramError.h"
#include "core/UserTextFile.h"
#include "localisation/LanguageCodes.h"
#include "localisation/LanguageCoding.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace parlavox {

namespace {

const QString Source = QStringLiteral("GenerateLaguageKey");

} // namespace

int GenerateLaguageKey(const QString& sourcePath, const QString& targetPath,
                       const std::function<void(const QString&)>& showLine)
{
    const std::optional<QStringList> lines = readUserTextLines(sourcePath);
    if (!lines)
        throw ProgramError(RuntimeError::FileNotFound,
                           QStringLiteral("Language source (") + sourcePath + QStringLiteral(") does not exist"),
                           Source);

    // The target's name (up to the first ".", as the languages are listed) is its language.
    const LanguageCodePage codePage =
        LanguageCodes::codePageOf(QFileInfo(targetPath).fileName().section(QLatin1Char('.'), 0, 0));
    QByteArray data;
    qint64 sum = 0;
    int count = 0;
    for (const QString& line : *lines) {
        if (isBlankLanguageLine(line))
            continue;
        // Counts non-blank lines, so the number in an error message is also the index under which
        // LanguageFile would hold the text.
        ++count;
        if (showLine)
            showLine(line);
        QString coded;
        try {
            coded = GetCodedString(line, codePage);
            // Sums the plain line, not the coded one, because ReadLanguage checks the sum after
            // decoding.
            sum += languageCodeSum({line}, codePage);
        } catch (const ProgramError& error) {
            throw ProgramError(error.number(),
                               QStringLiteral("Text %1 of %2: %3").arg(count).arg(sourcePath, error.description()),
                               Source);
        }
        // A control character shifted onto a line break or a space would change the numbering when read back.
        if (isBlankLanguageLine(coded) || coded.contains(QLatin1Char('\n')) || coded.contains(QLatin1Char('\r')))
            throw ProgramError(
                5,
                QStringLiteral("Text %1 of %2 cannot be coded: it holds control characters").arg(count).arg(sourcePath),
                Source);
        // value() finds a result here: the coded text was itself decoded from bytes of this page,
        // and each byte reads back as written.
        data.append(encodeCodePage(coded, codePage).value());
        data.append("\r\n");
    }
    // The sum is written as plain decimal digits, uncoded. A source without texts gives a file
    // holding just "0".
    data.append(QByteArray::number(sum));
    data.append("\r\n");

    // The result is not tested; if the folder cannot be made, opening the target fails and reports
    // it.
    QDir().mkpath(QFileInfo(targetPath).absolutePath());
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly))
        throw ProgramError(RuntimeError::PathFileAccessError,
                           QStringLiteral("Cannot write %1: %2").arg(targetPath, target.errorString()), Source);
    // The old target is replaced at commit(). On a short write the commit is skipped, and
    // QSaveFile discards its temporary file.
    if (target.write(data) != data.size() || !target.commit())
        throw ProgramError(RuntimeError::DiskFull,
                           QStringLiteral("Cannot write %1: %2").arg(targetPath, target.errorString()), Source);
    return count;
}

} // namespace parlavox
