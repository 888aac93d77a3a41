/*
 * Puts the version constants into text; versionNumberText pads the revision to four digits, so 7
 * reads 0007, and plainVersionText leaves it unpadded.
 */
#include "core/Version.h"

namespace parlavox {

QString versionNumberText()
{
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision, 4, 10, QChar('0'));
}

QString versionText()
{
    return QStringLiteral("%1, %2").arg(QLatin1String(kProgramTitle), versionNumberText());
}

QString plainVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

} // namespace parlavox
