#include "shell/TrayIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <algorithm>
#include <array>

namespace parlavox {

namespace {

// The rendered sizes of the program icon, each decoded only when a size near it is first
// asked for: a start-up that shows nothing but the tray decodes one picture, not eight.
class RenderedSizesIconEngine : public QIconEngine
{
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int wanted = std::max(size.width(), size.height());
        const auto fitting = std::find_if(kSizes.begin(), kSizes.end(), [&](int side) { return side >= wanted; });
        const int side = fitting == kSizes.end() ? kSizes.back() : *fitting;
        QPixmap& picture = m_decoded[side];
        if (picture.isNull())
            picture.load(QStringLiteral(":/icons/parlavox-%1.png").arg(side));
        if (picture.isNull() || picture.size() == size)
            return picture;
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // On X11 every window sends each advertised size to the server as its icon, and
    // the large ones cost milliseconds to decode and send at each window's first show;
    // title bars, task lists and trays use 16 to 64 pixels. Larger pictures are still
    // drawn when a size is asked for.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : kSizes) {
            if (side <= kLargestAdvertised)
                sizes << QSize(side, side);
        }
        return sizes;
    }
    QIconEngine* clone() const override { return new RenderedSizesIconEngine(*this); }
    QString key() const override { return QStringLiteral("parlavox-rendered-sizes"); }

    static constexpr std::array kSizes{16, 22, 24, 32, 48, 64, 128, 256};
    static constexpr int kLargestAdvertised = 64;

private:
    QMap<int, QPixmap> m_decoded;
};

} // namespace

QIcon programIcon()
{
    // The rendered sizes give sharp pictures at the tray's and the title bar's
    // sizes; the vector picture serves only when they are missing.
    QIcon icon = QFile::exists(QStringLiteral(":/icons/parlavox-16.png")) ? QIcon(new RenderedSizesIconEngine)
                                                                        : QIcon(QStringLiteral(":/icons/parlavox.svg"));
    // The installed theme icon carries its name, so a tray that shows icons by name
    // (StatusNotifierItem) and icon themes can restyle it; our pictures serve where there is none.
    return QIcon::fromTheme(QStringLiteral("parlavox"), icon);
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
