// The baseline of the start-up benchmark: a Qt Widgets program that shows one
// window with a line of text and a tray icon, lets them be painted, and quits.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Parlavox"));
    window.resize(640, 480);
    window.show();
    QPixmap picture(22, 22);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
