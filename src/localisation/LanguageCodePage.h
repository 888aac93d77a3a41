#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace parlavox {

// The single-byte code page a language file is written in: the one of the desktops that speak its
// language, so that every letter of it is one byte and the checksum sums those bytes.
enum class LanguageCodePage
{
    Windows1252, // Western European: English, Spanish, German, French, Portuguese, Italian, Dutch
    Windows1250, // Central European: Polish
};

// "Windows-1252", "Windows-1250", for messages.
QString codePageName(LanguageCodePage page);

// The code of one character in the page, or -1. Codes a page leaves unassigned stand for the C1
// controls of the same number, as Windows reads them, so that every byte reads back as written.
int codePageCode(QChar c, LanguageCodePage page);

QString decodeCodePage(const QByteArray& bytes, LanguageCodePage page);

// Nothing when a character has no code in the page.
std::optional<QByteArray> encodeCodePage(const QString& text, LanguageCodePage page);

} // namespace parlavox
