/*
 * Fills the first "%a" of a text; later ones stay.
 */
#include "core/GetText.h"

namespace parlavox {

QString GetText(const QString& textTemplate, const QString& value)
{
    const qsizetype index = textTemplate.indexOf(QLatin1String("%a"));
    if (index < 0)
        return textTemplate;
    const QString trimmed = textTemplate.trimmed();
    // For "Hi %a, ok " index is 3, position 4 and tail 9 - 4 - 1 = 4, giving ", ok".
    const qsizetype position = index + 1; // counted from 1
    const qsizetype tail = trimmed.size() - position - 1;
    return textTemplate.left(index) + value + (tail > 0 ? trimmed.right(tail) : QString());
}

} // namespace parlavox
