// The file-system object's operations that ZarbPatch's units rely on (the
// subfolders of a folder, the drives, existence, file versions, text files),
// over the simulated machine's file functions. Paths are Windows paths,
// relative ones against the current folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarbpatch {

// True for an existing file (a folder is none) / an existing folder.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// The file's version "a.b.c.d" from its version resource; the empty text for
// a file without one, and for a missing file.
std::string GetFileVersion(const std::string& path);

// The object's special folder 1, the Windows system folder
// ("C:\Windows\system32"); its drive is the system drive.
std::string SystemFolder();

// The AvailableSpace of the drive that holds path: the bytes free to the
// caller. A path on no drive raises "Path not found" (76).
uint64_t AvailableSpace(const std::string& path);

// The letters of the machine's drives ("C", "D" ...), in the order the
// object lists them.
std::vector<std::string> DriveLetters();

// Full paths of the folders directly inside a folder, hidden and system ones
// included, in the order the file system keeps them. A folder that does not
// exist raises "Path not found" (76).
std::vector<std::string> SubFolders(const std::string& folder);

// The lines of a text file in the ANSI code page, as UTF-8 (CR LF, LF or CR
// ends a line; a last line without an end counts). A file that cannot be
// read raises the file error ("File not found" ...).
std::vector<std::string> ReadTextLines(const std::string& path);

}  // namespace zarbpatch
