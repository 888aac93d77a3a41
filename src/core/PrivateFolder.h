#pragma once

#include <QString>
#include <optional>

namespace parlavox {

// Folders and files, such as sockets, that only the user may use. Each check
// gives nothing when all is well, else the reason in a sentence that names the
// path.

// $XDG_RUNTIME_DIR when it names a folder by its absolute path, else
// privateCacheFolder() (no runtime folder, or the session's has been removed).
QString userRuntimeFolder();

// The folder for the user's sockets when there is no runtime folder:
// parlavox-runtime in the user's cache folder ($XDG_CACHE_HOME when it is an
// absolute path, else ~/.cache). Unlike a folder in the temporary folder, no
// other user can make it first.
QString privateCacheFolder();

// Makes `folder` (mode 0700) when it is missing; an existing one must be a
// folder, not a link, owned by the user; access for others is taken away.
std::optional<QString> makePrivateFolder(const QString& folder);

// makePrivateFolder() for a folder that holds sockets; for privateCacheFolder()
// a missing cache folder is made first (mode 0700, as the desktop makes it).
std::optional<QString> makeSocketFolder(const QString& folder);

// Nothing at `path`, or something the user owns (a link counts as itself).
std::optional<QString> checkOwnedByUser(const QString& path);

// The longest path a local socket can have, in bytes (the address holds 108 with the final NUL).
inline constexpr qsizetype MaxSocketPathBytes = 107;

// Why `path` cannot name a local socket (too long), else nothing.
std::optional<QString> socketPathProblem(const QString& path);

} // namespace parlavox
