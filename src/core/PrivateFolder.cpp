/*
 * Chooses a folder for the user's runtime files and checks that folders and paths belong to that
 * user. Both checking functions return nothing on success and a message for the user otherwise.
 */
#include "core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlavox {

namespace {

// Reads errno, so it belongs directly after the failed call.
QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString userRuntimeFolder()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty variable counts as unset; the user id then keeps the folders of different users
    // apart.
    if (!runtimeDir.isEmpty())
        return QDir::cleanPath(runtimeDir);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("parlavox-%1").arg(::getuid()));
}

std::optional<QString> makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is accepted here, and the checks below decide about it.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("The folder %1 cannot be made: %2").arg(folder, reason());
    // Checked on an open handle, so that the folder cannot be swapped between the checks.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Also fails when the last part of the path is a symbolic link or a plain file.
    if (fd < 0)
        return QStringLiteral("%1 is not a folder of your own: %2").arg(folder, reason());
    struct stat info
    {
    };
    // Kept instead of returned at once, so that the handle is closed on each path.
    std::optional<QString> problem;
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("The folder %1 cannot be checked: %2").arg(folder, reason());
    else if (info.st_uid != ::geteuid())
        problem =
            QStringLiteral("The folder %1 belongs to another user (%2); it is not used").arg(folder).arg(info.st_uid);
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0)
        problem = QStringLiteral("The folder %1 cannot be closed to other users: %2").arg(folder, reason());
    ::close(fd);
    return problem;
}

std::optional<QString> checkOwnedByUser(const QString& path)
{
    struct stat info
    {
    };
    // lstat examines a link itself, not its target. A path that does not exist passes.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? std::nullopt
                               : std::optional<QString>(QStringLiteral("%1 cannot be checked: %2").arg(path, reason()));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (%2); it is not used").arg(path).arg(info.st_uid);
    return std::nullopt;
}

} // namespace parlavox
