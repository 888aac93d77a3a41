/*
 * Passes the request straight to Qt's application-wide beep.
 */
#include "platform/SystemBeep.h"

#include <QApplication>

namespace parlavox {

void systemBeep()
{
    QApplication::beep();
}

} // namespace parlavox
