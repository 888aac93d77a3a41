// parlavox-icons: renders an SVG icon to square PNG files, one per size.
//   parlavox-icons SOURCE.svg OUTPUT_FOLDER SIZE...
// writes OUTPUT_FOLDER/parlavox-SIZE.png for each size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Rendering needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable has to be set before this object exists, because Qt chooses its
    // platform plugin here. A value the user has set is kept.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: parlavox-icons SOURCE.svg OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "parlavox-icons: %s is not a valid SVG file\n", qPrintable(args.at(1)));
        return 1;
    }
    const QDir folder(args.at(2));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "parlavox-icons: cannot create the folder %s\n", qPrintable(folder.path()));
        return 1;
    }
    // The file names follow the source's name up to its last dot: my.icon.svg at size 48 gives
    // my.icon-48.png.
    const QString base = QFileInfo(args.at(1)).completeBaseName();
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        // Sizes are checked one at a time, so with "48 abc" the 48 pixel file is already written
        // when the tool returns 2.
        if (!ok || size < 1 || size > 4096) {
            std::fprintf(stderr, "parlavox-icons: %s is not a size in pixels\n", qPrintable(args.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without this, places the SVG leaves unpainted would
        // show them.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
        }
        const QString path = folder.filePath(QStringLiteral("%1-%2.png").arg(base).arg(size));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "parlavox-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
