#include "shell/cMousePointer.h"

#include <QApplication>
#include <QCursor>

namespace parlavox {

cMousePointer::~cMousePointer()
{
    ClearHourglass();
}

void cMousePointer::SetHourglass(bool busy)
{
    m_count = static_cast<short>(m_count + (busy ? 1 : -1));
    apply();
}

void cMousePointer::ClearHourglass()
{
    m_count = 0;
    apply();
}

void cMousePointer::apply()
{
    const bool wanted = m_count >= 1;
    if (wanted == m_shown || !qApp)
        return;
    if (wanted)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    m_shown = wanted;
}

} // namespace parlavox
