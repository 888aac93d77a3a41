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

// The tip shown over the tray icon: the caption cut to 63 characters.
QString trayTip(const QString& caption);

} // namespace parlavox
