#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace parlavox::test {

// The X display of a test, seen through xdotool.

struct WindowBox
{
    QString id;
    QRect rect;
};

// Runs xdotool with the arguments; its standard output, trimmed.
QString xdotool(const QStringList& arguments);
// A window's geometry as xdotool reports it.
QRect geometryOf(const QString& id);
// The program's mapped windows: all of them, or those whose title matches the pattern.
QList<WindowBox> visibleProgramWindows(const QString& name = QString());

} // namespace parlavox::test
