/*
 * Asks xdotool about windows by running it once per question and reading its text output.
 * visibleProgramWindows() searches for ids first, then calls geometryOf() for each one. A tool
 * that can't run yields empty text, which ends up as an empty list or a null rectangle, not as an
 * error.
 */
#include "XDesktop.h"

#include <QProcess>

namespace parlavox::test {

QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QRect geometryOf(const QString& id)
{
    QRect rect;
    for (const QString& line :
         xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split('\n')) {
        const QStringList pair = line.split('=');
        // Lines that are not KEY=value are skipped, the empty last one among them.
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        // Moving keeps the size and resizing keeps the corner, so the order of the lines doesn't
        // matter.
        if (pair[0] == QLatin1String("X"))
            rect.moveLeft(value);
        else if (pair[0] == QLatin1String("Y"))
            rect.moveTop(value);
        else if (pair[0] == QLatin1String("WIDTH"))
            rect.setWidth(value);
        else if (pair[0] == QLatin1String("HEIGHT"))
            rect.setHeight(value);
    }
    return rect;
}

QList<WindowBox> visibleProgramWindows(const QString& name)
{
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible")};
    if (name.isEmpty())
        arguments << QStringLiteral("--classname") << QStringLiteral("parlavox");
    else
        arguments << QStringLiteral("--name") << name;
    QList<WindowBox> boxes;
    for (const QString& id : xdotool(arguments).split('\n', Qt::SkipEmptyParts))
        boxes.append({id, geometryOf(id)});
    return boxes;
}

} // namespace parlavox::test
