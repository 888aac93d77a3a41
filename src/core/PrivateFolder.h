#pragma once

#include <QString>
#include <optional>

namespace parlavox {

// Folders and files, such as sockets, that only the user may use. Each check
// gives nothing when all is well, else the reason in a sentence that names the
// path.

// $XDG_RUNTIME_DIR when it is set, else a folder of the user's own in the
// temporary folder (parlavox-UID), which makePrivateFolder() prepares.
QString userRuntimeFolder();

// Makes `folder` (mode 0700) when it is missing; an existing one must be a
// folder, not a link, owned by the user; access for others is taken away.
std::optional<QString> makePrivateFolder(const QString& folder);

// Nothing at `path`, or something the user owns (a link counts as itself).
std::optional<QString> checkOwnedByUser(const QString& path);

} // namespace parlavox
