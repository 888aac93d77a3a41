#include "shell/TrayIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace parlavox {

QIcon programIcon()
{
    // The rendered sizes give sharp pictures at the tray's and the title bar's
    // sizes; the vector picture serves only when they are missing.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/parlavox-%1.png").arg(size), QSize(size, size));
    if (icon.availableSizes().isEmpty())
        icon = QIcon(QStringLiteral(":/icons/parlavox.svg"));
    return icon;
}

QSystemTrayIcon* createTrayIcon(QWidget* owner, QMenu* menu)
{
    auto* tray = new QSystemTrayIcon(programIcon(), owner);
    tray->setContextMenu(menu);
    return tray;
}

void showTrayIcon(QSystemTrayIcon* tray)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb") || QSystemTrayIcon::isSystemTrayAvailable())
        tray->show();
}

QString trayTip(const QString& caption)
{
    // Never end on half of a surrogate pair.
    QString tip = caption.left(63);
    if (!tip.isEmpty() && tip.back().isHighSurrogate())
        tip.chop(1);
    return tip;
}

} // namespace parlavox
