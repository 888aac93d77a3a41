#pragma once

#include <QString>

namespace parlavox {

// The user's documents folder (XDG), as the data folder's parent. Throws
// ProgramError -2147220503 when the folder does not exist and cannot be made.
QString GetUserDocumentsAndSettingsPath();

// The data folder: the program title inside the documents folder.
QString dataFolderPath();
// The same path, worked out without making any folder.
QString dataFolderName();

// Creates the data folder and its DebugLogs and Conversations folders where missing.
void createDataFolders(const QString& dataFolder);

// True when PARLAVOX_DEVELOPMENT=1: the program runs in its development setup.
bool IsDevelopment();

// Two lines: the distribution's name (os-release) ended by "*", then CR LF and
// "Build: " with the kernel release.
QString GetOSVersion();
// The same from given os-release text and kernel release, for tests.
QString formatOSVersion(const QString& osRelease, const QString& kernelRelease);

// The folder with the program's data (Languages, OrgLanguages, the default
// abbreviation list): PARLAVOX_DATA_DIR, else the build tree's data folder
// beside bin/, else the installed share/parlavox (relative to bin/, then at the
// configured prefix).
QString programFolder();

} // namespace parlavox
