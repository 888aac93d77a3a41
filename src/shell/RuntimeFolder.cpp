#include "shell/RuntimeFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace parlavox {

namespace {

// A folder anyone could have made beforehand (in /tmp) is only ours when it is a
// real folder, owned by us and closed to everyone else.
bool isPrivateFolder(const QString& path, QString* why)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        if (why)
            *why = QStringLiteral("%1 is not a folder of this user's alone").arg(path);
        return false;
    }
    return true;
}

} // namespace

QString privateRuntimeFolder(QString* why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return isPrivateFolder(runtime, why) ? runtime : QString();
    const QString fallback = QStringLiteral("/tmp/parlavox-%1").arg(::geteuid());
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("cannot create %1: %2").arg(fallback, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return isPrivateFolder(fallback, why) ? fallback : QString();
}

} // namespace parlavox
