/*
 * Answers small questions about the surroundings of the program: where the user's data goes, where
 * the program's own data lies, and which system it runs on. The path functions for user data come
 * in two kinds, those that create the documents folder and throw a ProgramError with the reason
 * when they cannot, and one that only works out the name. The texts about the system are read in
 * one function and put together in another, which depends on nothing but its arguments.
 */
#include "shell/SmallServices.h"

#include "core/ProgramError.h"
#include "core/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace parlavox {

namespace {

// Makes the folder and any missing one above it; nothing when it is there
// afterwards, else why not (a plain file in the way, no space, no permission).
std::optional<QString> makeFolder(const QString& folder)
{
    // A relative folder counts from the current directory, and cleaning removes any ".." before
    // the path is cut up. For /a/b/c the loop then makes /a, /a/b and /a/b/c in turn.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    QString path;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            continue;
        // Saved at once, because the calls below may change errno.
        int error = errno;
        if (error == EEXIST) {
            // isDir follows links, so a link to a folder will do.
            if (QFileInfo(path).isDir())
                continue;
            // Something other than a folder has the name; "not a directory" explains that better
            // than "file exists".
            error = ENOTDIR;
        }
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    return std::nullopt;
}

QString documentsFolderName()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return path.isEmpty() ? QDir::home().filePath(QStringLiteral("Documents")) : path;
}

} // namespace

// Makes the folder if needed, so a returned path existed at that moment.
QString GetUserDocumentsAndSettingsPath()
{
    const QString path = documentsFolderName();
    if (const auto why = makeFolder(path))
        throw ProgramError(-2147220503,
                           QStringLiteral("The folder ") + path +
                               QStringLiteral(" does not exist and cannot be made (") + *why + QStringLiteral(")"),
                           QStringLiteral("GetUserDocumentsAndSettingsPath"));
    return QDir::cleanPath(path);
}

QString dataFolderPath()
{
    return GetUserDocumentsAndSettingsPath() + QLatin1Char('/') + QLatin1String(kProgramTitle);
}

// Gives the same path as dataFolderPath but touches no disk and does not throw for a folder that
// cannot be made.
QString dataFolderName()
{
    return QDir::cleanPath(documentsFolderName()) + QLatin1Char('/') + QLatin1String(kProgramTitle);
}

void createDataFolders(const QString& dataFolder)
{
    // The first round is the data folder itself, so it gets the owner-only permissions too.
    for (const QString& sub : {QString(), QStringLiteral("/DebugLogs"), QStringLiteral("/Conversations")}) {
        const QString path = dataFolder + sub;
        if (const auto why = makeFolder(path))
            throw ProgramError(RuntimeError::PathNotFound,
                               QStringLiteral("The folder ") + path + QStringLiteral(" cannot be made (") + *why +
                                   QStringLiteral(")"),
                               QStringLiteral("Form_Load"));
        // Logs hold private texts: keep the folders to their owner.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

bool IsDevelopment()
{
    return qEnvironmentVariable("PARLAVOX_DEVELOPMENT") == QLatin1String("1");
}

// PRETTY_NAME wins over NAME wherever they stand in the text, and "Linux" serves when both are
// missing or empty. With PRETTY_NAME="Some Linux" and kernel 6.1 the result is "Some Linux*", a
// line break and "Build: 6.1".
QString formatOSVersion(const QString& osRelease, const QString& kernelRelease)
{
    QString name;
    QString fallback;
    for (const QString& line : osRelease.split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The length test keeps a lone quote from counting as both opening and closing one.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
            value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("PRETTY_NAME"))
            name = value;
        else if (key == QLatin1String("NAME"))
            fallback = value;
    }
    if (name.isEmpty())
        name = fallback.isEmpty() ? QStringLiteral("Linux") : fallback;
    return name + QStringLiteral("*\r\nBuild: ") + kernelRelease;
}

QString GetOSVersion()
{
    QString osRelease;
    // The first file that opens is used, and the second is not read then.
    for (const QString& path : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            osRelease = QString::fromUtf8(file.readAll());
            break;
        }
    }
    utsname uts{};
    const QString kernel = ::uname(&uts) == 0 ? QString::fromLocal8Bit(uts.release) : QString();
    return formatOSVersion(osRelease, kernel);
}

// The environment variable is taken as it is, without a look at the disk. Otherwise the first
// candidate with a Languages entry wins.
QString programFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("PARLAVOX_DATA_DIR");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    // The build tree has bin/ beside data/; an installation has the data at the
    // same place relative to bin/ whatever its prefix, else where it was meant to go.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString installed = bin.filePath(QStringLiteral(PARLAVOX_BIN_TO_DATA));
    for (const QString& candidate :
         {bin.filePath(QStringLiteral("../data")), installed, QStringLiteral(PARLAVOX_INSTALLED_DATA_DIR)}) {
        if (QDir(candidate).exists(QStringLiteral("Languages")))
            return QDir::cleanPath(candidate);
    }
    // With no match the caller still gets a path, though nothing was found there.
    return QDir::cleanPath(installed);
}

} // namespace parlavox
