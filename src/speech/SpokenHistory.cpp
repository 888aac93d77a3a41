/*
 * Stores the newest text first, shifting from the last slot so nothing is overwritten uncopied.
 */
#include "speech/SpokenHistory.h"

namespace parlavox {

void SpokenHistory::push(const QString& text, const QString& voice)
{
    for (int i = kSize - 1; i > 0; --i)
        m_entries[i] = m_entries[i - 1];
    m_entries[0] = {text, voice};
}

} // namespace parlavox
