#include "shell/TrayIcon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace parlavox {

QIcon programIcon()
{
    QIcon icon(QStringLiteral(":/icons/parlavox.svg"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/parlavox-%1.png").arg(size), QSize(size, size));
    return icon;
}

QSystemTrayIcon* createTrayIcon(QWidget* owner, QMenu* menu)
{
    auto* tray = new QSystemTrayIcon(programIcon(), owner);
    tray->setContextMenu(menu);
    return tray;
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
