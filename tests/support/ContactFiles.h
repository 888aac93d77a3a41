#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// The contact list file of a data folder, as tests write and read it: seven lines per
// contact (Email, FriendlyName, MyName, Gender, Ignore, State, UseMyName), CR LF after each.
namespace contactfiles {

inline QString path(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/Parlavox.Lst");
}

// False when the file cannot be written.
inline bool write(const QString& dataFolder, const QStringList& lines)
{
    QDir().mkpath(dataFolder);
    QFile file(path(dataFolder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& line : lines)
        file.write(line.toUtf8() + "\r\n");
    return true;
}

// The file's lines without the empty one after the last CR LF; none when there is no file.
inline QStringList read(const QString& dataFolder)
{
    QFile file(path(dataFolder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace contactfiles
