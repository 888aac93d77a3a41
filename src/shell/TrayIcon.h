#pragma once

#include <QString>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace parlavox {

// The program's icon, for the window and the tray.
QIcon programIcon();

// The tray icon with its menu, owned by the window.
QSystemTrayIcon* createTrayIcon(QWidget* owner, QMenu* menu);

// Shows the icon where a tray can take it. On X11 Qt docks it whenever a tray
// host appears; on other platforms only a tray that is there now can, and Qt's
// attempt to watch for one there fails with a warning, so none is made.
void showTrayIcon(QSystemTrayIcon* tray);

// The tip shown over the tray icon: the caption cut to 63 characters.
QString trayTip(const QString& caption);

} // namespace parlavox
