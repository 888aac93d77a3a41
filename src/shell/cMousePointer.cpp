#include "shell/cMousePointer.h"

#include <QApplication>
#include <QCursor>
#include <QWindow>
#include <algorithm>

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

namespace {

// A pointer over none of our windows shows no hourglass, and on X11 each change costs
// requests to the server for every window, several times a message while the
// window waits in the tray.
bool anyWindowShowing()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* window) { return window->isVisible(); });
}

} // namespace

void cMousePointer::apply()
{
    if (!qApp)
        return;
    const bool wanted = m_count >= 1 && anyWindowShowing();
    if (wanted == m_shown)
        return;
    if (wanted)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    m_shown = wanted;
}

} // namespace parlavox
