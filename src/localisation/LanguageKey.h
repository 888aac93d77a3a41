#pragma once

#include <QString>
#include <functional>

namespace parlavox {

// Turns a language source (one text per non-blank line, UTF-8 or Windows-1252) into a language file: the texts
// coded, then their checksum, in the code page of the target's language (LanguageCodes::codePageOf the target's
// name, Windows-1252 for most) with CR LF line ends. The target is replaced in one step, so a failure leaves an
// existing target untouched. `showLine` receives each plain text as it is written. Returns the number of texts.
// Throws ProgramError when the source is missing or unreadable, a text holds a character without a code in that
// page or one that the coding would push past 255, or the target cannot be written.
int GenerateLaguageKey(const QString& sourcePath, const QString& targetPath,
                       const std::function<void(const QString&)>& showLine = {});

} // namespace parlavox
