// Windows paths on the simulated machine.
//
// C:\ maps to $SIMWIN_ROOT/drive_c/, other letters to drive_<x>/ when the drive
// table lists them, Z:\ to the host root /, \\server\share\... to
// $SIMWIN_ROOT/unc/server/share/... Backslash and slash both separate.
// Components resolve case-insensitively when the exact name does not exist.
// Never hand a Windows path to the C library, wxWidgets or libxml2: map it.
#pragma once

#include <string>

namespace simwin {

// Windows path (absolute or relative to the current folder) -> host path.
// Existing components are matched case-insensitively; the rest is kept as
// written. Returns an empty string when the path has no host form (unknown
// drive letter, empty text).
std::string toHostPath(const std::string& windowsPath);

// Host path (absolute or relative to the host's current folder) -> Windows
// form: under drive_c/ gives C:\..., anything else Z:\... .
std::string toWindowsPath(const std::string& hostPath);

// Stand-in for GetFullPathName: relative paths against the current folder,
// "\x" on the current drive, "X:rel" on drive X, "." and ".." folded,
// slashes turned into backslashes. Empty input gives an empty result.
std::string getFullPathName(const std::string& windowsPath);

// The current folder in Windows form, and changing it (false when the folder
// does not exist). The process's host current folder follows.
std::string getCurrentDirectory();
bool setCurrentDirectory(const std::string& windowsPath);

// The running program's own path in Windows form (GetModuleFileName(NULL)).
std::string getModuleFileName();

// Convenience: does the Windows path name an existing file or folder?
bool pathExists(const std::string& windowsPath);
bool isDirectory(const std::string& windowsPath);

// Creates one folder (CreateDirectory): false when it exists or the parent is
// missing. ownerOnly creates it with mode 0700.
bool createDirectory(const std::string& windowsPath, bool ownerOnly = false);

}  // namespace simwin
