#pragma once

#include <QString>

namespace parlavox {

// A folder for the user's sockets that no other user can enter: XDG_RUNTIME_DIR,
// or without it /tmp/parlavox-UID, made with mode 0700 and checked to be the
// user's own real folder (not a link) that only the user can enter. Empty when
// there is no such folder, with the reason in `why`.
QString privateRuntimeFolder(QString* why = nullptr);

} // namespace parlavox
