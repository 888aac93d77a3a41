// Text normalisation with a user's abbreviation file. The input is the file,
// a NUL byte, then the text. ReplaceEmoticons makes at most one replacement,
// RemoveRepeatedCharacters only drops blanks and repeated punctuation (and
// doing it twice changes nothing more), ConvertUserCapitals only adds blanks.

#include "FuzzSupport.h"
#include "logging/DebugLog.h"
#include "speech/Abbreviations.h"
#include "speech/TextNormalisation.h"

#include <QFile>

using namespace parlavox;

namespace {

QString without(QString text, QChar c)
{
    text.remove(c);
    return text;
}

// Works on single UTF-16 units, so a letter outside the basic plane, stored as two surrogates, is
// left out on both sides of the comparison.
QString lettersAndDigits(const QString& text)
{
    QString kept;
    for (QChar c : text)
        if (c.isLetterOrNumber())
            kept += c;
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    // The first NUL divides the input, and later ones stay in the text. "ab\0cd" gives the file
    // "ab" and the text "cd"; without a NUL everything is the file and the text is empty.
    const qsizetype split = input.indexOf('\0');
    const QByteArray file = split < 0 ? input : input.left(split);
    const QString text = QString::fromUtf8(split < 0 ? QByteArray() : input.mid(split + 1));

    const QString folder = fuzz::scratchFolder();
    DebugLog log(folder);
    log.setEnabled(false);
    {
        // The inner block destroys the QFile, which flushes and closes it before EmoticonRead gets
        // the folder. Truncate matters because the folder is used again: a shorter file would
        // otherwise keep the tail of the last one.
        QFile out(Abbreviations::userFilePath(folder));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            fuzz::fail("the abbreviation file can be written", out.errorString());
    }
    Abbreviations abbreviations;
    abbreviations.EmoticonRead(folder, log);

    // The largest gain one entry can bring. It starts at 0, so a list whose entries all shorten
    // the text still allows a text that stays unchanged.
    qsizetype growth = 0;
    for (const Abbreviations::Entry& entry : abbreviations.entries()) {
        fuzz::check(!entry.key.contains(QLatin1Char('\n')) && !entry.replacement.contains(QLatin1Char('\n')),
                    "an entry is one line", entry.key);
        growth = std::max(growth, entry.replacement.size() - entry.key.size());
    }

    QString replaced = text;
    abbreviations.ReplaceEmoticons(replaced);
    fuzz::check(replaced.size() <= text.size() + growth, "one replacement at most",
                QStringLiteral("%1 -> %2").arg(text, replaced));
    if (replaced != text) {
        // The first key in list order that the text holds, at its first place.
        bool explained = false;
        for (const Abbreviations::Entry& entry : abbreviations.entries()) {
            // An empty key is found at place 0 of any text, which makes its replacement an
            // insertion at the front. For an empty text such an entry is passed over, and the
            // search goes on with the next one.
            if (entry.key.isEmpty() && text.isEmpty())
                continue;
            const qsizetype at = text.indexOf(entry.key);
            if (at < 0)
                continue;
            // Rebuilds the expected result from the untouched text. The loop ends at the first key
            // found, whether it explains the result or not, so a replacement by a later key fails
            // the check.
            explained = replaced == QString(text).replace(at, entry.key.size(), entry.replacement);
            break;
        }
        fuzz::check(explained, "the replacement is the first key's", QStringLiteral("%1 -> %2").arg(text, replaced));
    }

    const QString collapsed = RemoveRepeatedCharacters(replaced, log);
    fuzz::check(collapsed.size() <= replaced.size(), "collapsing never adds", replaced);
    fuzz::check(lettersAndDigits(collapsed) == lettersAndDigits(replaced), "letters and digits are never dropped",
                replaced);
    fuzz::check(RemoveRepeatedCharacters(collapsed, log) == collapsed, "collapsing twice changes nothing more",
                replaced);

    // Takes the original text, not the replaced one, so the result does not depend on the
    // abbreviation file.
    const QString spaced = ConvertUserCapitals(text, log);
    fuzz::check(spaced.size() <= 2 * text.size(), "splitting capitals at most doubles", text);
    // With the blanks taken out of both, the remaining characters must be the same and in the same
    // order.
    fuzz::check(without(spaced, QLatin1Char(' ')) == without(text, QLatin1Char(' ')), "splitting capitals adds blanks only",
                QStringLiteral("%1 -> %2").arg(text, spaced));
    return 0;
}
