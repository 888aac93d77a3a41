/*
 * Picks a folder for the user's sockets from the environment, then makes and checks it through
 * direct system calls. The choice of folder only reads the environment and the disk;
 * makeSocketFolder does the making, and hands over to makePrivateFolder for the ownership and mode
 * checks. No state is kept between calls, so a changed environment variable shows at the next
 * call.
 */
#include "core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parlavox {

namespace {

// Reads errno, so it has to run before another system call can overwrite the failed one's code.
QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString userRuntimeFolder()
{
    // The system makes the runtime folder at login and removes it at the end of the
    // last session; one that is gone is not made again here.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir())
        return QDir::cleanPath(runtimeDir);
    return privateCacheFolder();
}

QString privateCacheFolder()
{
    const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString cache = !configured.isEmpty() && QDir::isAbsolutePath(configured)
                              ? QDir::cleanPath(configured)
                              : QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/parlavox-runtime");
}

std::optional<QString> makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is no failure here: whatever has the name already is judged by the checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("The folder %1 cannot be made: %2").arg(folder, reason());
    // Checked on an open handle, so that the folder cannot be swapped between the checks.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("%1 is not a folder of your own: %2").arg(folder, reason());
    struct stat info
    {
    };
    // Held rather than returned at once, so that the handle is closed on every path.
    std::optional<QString> problem;
    // The order matters: the mode is changed only once the owner is known to be the user. A folder
    // with mode 0755 has 055 left under the mask 077 and is set to 0700; one with 0700 is left
    // alone.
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

std::optional<QString> makeSocketFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // Compared in cleaned form, so a trailing slash does not hide the match. mkdir makes one level
    // only, hence the separate step for the parent.
    if (clean == privateCacheFolder()) {
        const QByteArray cache = QFile::encodeName(QFileInfo(clean).absolutePath());
        if (::mkdir(cache.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("The folder %1 cannot be made: %2").arg(QFile::decodeName(cache), reason());
    }
    return makePrivateFolder(clean);
}

std::optional<QString> socketPathProblem(const QString& path)
{
    // Counted after encoding, since one character can take several bytes; 107 bytes pass, 108 do
    // not.
    const qsizetype length = QFile::encodeName(path).size();
    if (length > MaxSocketPathBytes)
        return QStringLiteral("The socket path %1 is %2 bytes long, longer than a socket's path can be (%3)")
            .arg(path)
            .arg(length)
            .arg(MaxSocketPathBytes);
    return std::nullopt;
}

std::optional<QString> checkOwnedByUser(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? std::nullopt
                               : std::optional<QString>(QStringLiteral("%1 cannot be checked: %2").arg(path, reason()));
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (%2); it is not used").arg(path).arg(info.st_uid);
    return std::nullopt;
}

} // namespace parlavox
