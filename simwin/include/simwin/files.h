// Files and folders of the simulated machine, by Windows path.
//
// The one set of file functions every tool uses: whole files (read, write
// atomically, append), deleting, renaming, copying, folders, existence,
// attributes, sizes and find-first listings. Paths are Windows paths
// (absolute, or relative to the current folder: see paths.h), mapped to the
// host by toHostPath; nothing above simwin touches a host path.
//
// Results are Windows error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND ... of
// registry.h, and those below); fileErrorText gives the system's text.
//
// Attributes as Windows keeps them: a file without any write permission on
// the host is read-only (and the functions here refuse to change it, also for
// root); hidden and system are kept with the host file itself (an extended
// attribute, so they follow a rename and vanish with the file); a file is
// always reported with the archive attribute, a folder with the directory
// attribute. Short (8.3) names are not simulated.
#pragma once

#include "simwin/clock.h"
#include "simwin/registry.h"
#include "simwin/text.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace simwin {

constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The system's message for a Windows error ("The system cannot find the file
// specified."), or "Error N." for one it does not know.
std::string fileErrorText(DWORD error);

// --- whole files ------------------------------------------------------------
// Every write below fails with ERROR_DISK_FULL (112) when it does not fit on
// its drive (fitsOnDrive in drives.h: a free space the drive table sets).
//
// Reads a whole regular file of at most limit bytes (readWholeFile). Missing:
// 2 (its folder missing: 3); a folder or no access: 5; larger than limit:
// 223. *bytes is changed only on success. *failure (when given) tells the reader's refusals apart (not a
// regular file, larger than limit, ...), None on success.
DWORD readFile(const std::string& path, std::string* bytes, ReadFailure* failure, size_t limit);
// Replaces (or creates) a file with bytes: written to a temporary file in the
// same folder, flushed, renamed over it, so readers see the old or the new
// file, never a part. Read-only or a folder: 5; folder missing: 3; a name
// Windows forbids (< > : " | ? * or control characters): 123.
DWORD writeFile(const std::string& path, std::string_view bytes);
// Appends bytes at the end of a file in one write, creating it when missing.
DWORD appendFile(const std::string& path, std::string_view bytes);
// Removes what writes of the file at path that were killed half-way left
// behind (writeFile's temporaries that no live writer holds); returns how
// many went.
int removeAtomicWriteLeftoversOf(const std::string& path);
// DeleteFile: regular files only (a folder: 5); read-only: 5.
// Test hook: SIMWIN_TEST_CRASH_AT_DELETE="PATH" kills the program (SIGKILL)
// right before it deletes PATH (case and kind of slash do not count);
// "N:PATH" at its Nth call for PATH, counted in the process whether the file
// was there or not. Tests put crashes at exact steps of a clean-up with it.
DWORD deleteFile(const std::string& path);
// MoveFileEx: a file or folder; an existing target is replaced only with
// replaceExisting (files only), else 183. Across drives a file is copied.
DWORD moveFile(const std::string& from, const std::string& to, bool replaceExisting);
// CopyFile: the content, read-only, hidden and system, and the host's run
// bits (a copied program still runs). An existing target:
// 80 with failIfExists, else replaced (5 when it is read-only).
DWORD copyFile(const std::string& from, const std::string& to, bool failIfExists);

// --- folders ----------------------------------------------------------------
// CreateDirectory: exists: 183; parent missing: 3. ownerOnly: mode 0700.
DWORD createFolder(const std::string& path, bool ownerOnly = false);
// Creates every missing folder of the path (SHCreateDirectoryEx); an
// existing folder is success. A file in the way: 183.
DWORD createFolders(const std::string& path, bool ownerOnly = false);
// RemoveDirectory: empty folders only (145 otherwise; a file: 267).
DWORD removeFolder(const std::string& path);

// Who owns the folder at path (GetNamedSecurityInfo's owner, compared with
// the user of the process). A link to a folder is this user's only when the
// link and the folder both are: whoever owns a link can point it elsewhere
// later.
enum class FolderOwner {
    None,         // nothing has the name
    CurrentUser,  // a folder of this user
    OtherUser,    // a folder (or a link to one) another user owns
    NotAFolder,   // something else has the name (a file, a dangling link)
};
FolderOwner folderOwner(const std::string& path);
// Closes a folder to everyone but its owner (a protected DACL granting the
// owner alone): mode 0700. Missing: 2 or 3; not a folder: 267; refused: 5.
DWORD restrictFolderToOwner(const std::string& path);

// --- facts ------------------------------------------------------------------
// True for an existing regular file (not a folder).
bool fileExists(const std::string& path);
// GetFileAttributes / SetFileAttributes. Only read-only, hidden and system
// can be changed (NORMAL or 0 clears them); the others are ignored.
DWORD getFileAttributes(const std::string& path, DWORD* attributes);
DWORD setFileAttributes(const std::string& path, DWORD attributes);
DWORD getFileSize(const std::string& path, uint64_t* size);

// --- listings ---------------------------------------------------------------
struct FindData {
    std::string name;
    DWORD attributes = 0;
    uint64_t size = 0;
    SystemTime lastWriteTime;  // local time
};

// What a listing returns. Hidden and system entries are left out unless
// asked for; "." and ".." come only with FIND_DOT_ENTRIES (never in a root).
constexpr unsigned FIND_FILES = 0x01;
constexpr unsigned FIND_FOLDERS = 0x02;
constexpr unsigned FIND_HIDDEN = 0x04;
constexpr unsigned FIND_SYSTEM = 0x08;
constexpr unsigned FIND_DOT_ENTRIES = 0x10;
constexpr unsigned FIND_EVERYTHING = 0x1F;  // what FindFirstFile itself returns

// FindFirstFile/FindNextFile over "folder\pattern": the entries whose names
// match the pattern (matchesWildcard), in the order NTFS keeps them
// (compareFileNames), "." and ".." first. Success with an empty list when
// nothing matches; folder missing: 3; unreadable: 5.
DWORD findFiles(const std::string& pattern, unsigned what, std::vector<FindData>* found);

// Walks the tree below folder depth first, in listing order: visit gets each
// entry that `what` selects (full path and data), a folder before its
// content; returning false stops the walk. Folders that `what` leaves out
// (hidden, system) are not entered; a link to a folder that encloses the one
// being walked is not entered either, so a walk always ends.
void walkFolder(const std::string& folder, unsigned what,
                const std::function<bool(const std::string& path, const FindData& entry)>& visit);

// The file system's wildcard rules, ignoring case: '*' any run, '?' any one
// character (or none at a dot or at the end), "*.*" every name, "*." the
// names without a dot, a '*' before a dot stopping at the last dot.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// NTFS's order of names: compared character by character after upper-casing
// (ASCII and Latin-1 letters), so "_a" sorts after "B". <0, 0, >0.
int compareFileNames(std::string_view a, std::string_view b);

}  // namespace simwin
