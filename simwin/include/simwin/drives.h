// The simulated machine's drives: the drive table, drive types and free space.
//
// The table (in machine.db) lists each drive letter with its type and, when
// set, the free space it reports; its files live in $SIMWIN_ROOT/drive_<l>/.
// C: is always there and always fixed. Z: (the host's root, a path form
// only) is never a drive of the table, so a walk over the drives never
// reaches the host. Without a free space of its own a drive reports the
// free space of the host file system that holds its folder.
#pragma once

#include "simwin/registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simwin {

using UINT = uint32_t;

// GetDriveType's answers.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

struct DriveInfo {
    char letter = 'C';  // upper case
    UINT type = DRIVE_FIXED;
    std::optional<uint64_t> freeBytes;  // empty: the host's free space
};

// The drive table in letter order.
std::vector<DriveInfo> listDrives();
// True when the letter (either case) is a drive of the table.
bool isDriveListed(char letter);
// GetLogicalDrives: bit 0 for A:, bit 2 for C: ...
DWORD getLogicalDrives();

// GetDriveTypeA: root is "L:\" (the trailing backslash is needed, as on
// Windows), a UNC share "\\server\share\" (remote when it exists), or empty
// for the current folder's drive. Anything else, Z:\ included, gives
// DRIVE_NO_ROOT_DIR.
UINT getDriveType(const std::string& root);

// GetDiskFreeSpaceEx for any path on a drive of the table (or a UNC path):
// free bytes available to the caller, total bytes, total free bytes. False
// (error in *error when given) for a path on no drive.
bool getDiskFreeSpaceEx(const std::string& path, uint64_t* freeToCaller, uint64_t* totalBytes, uint64_t* totalFree,
                        DWORD* error = nullptr);

// Whether a write of `bytes` bytes fits on the drive of a path (absolute or
// relative). Only a drive whose free space the table sets can be full: a
// larger write there fails with ERROR_DISK_FULL, as on a full disk, so a
// test can fill a disk without filling the host's. The set space stays
// what the table says while files grow; drives without one, UNC shares and
// Z: take whatever the host takes.
bool fitsOnDrive(const std::string& path, uint64_t bytes);

// Changes to the table (the `simwin drive` verb). addDrive creates the
// drive's folder; removeDrive keeps it, so a medium taken out and put back
// holds its files again. C: cannot be added or removed, Z: never.
// Each returns an empty text or the reason it refused.
std::string addDrive(char letter, UINT type, std::optional<uint64_t> freeBytes);
std::string setDriveFreeSpace(char letter, std::optional<uint64_t> freeBytes);
std::string removeDrive(char letter);

// "fixed", "removable", "cdrom", "remote", "ramdisk" <-> DRIVE_*.
std::optional<UINT> driveTypeFromName(const std::string& name);
std::string driveTypeName(UINT type);

}  // namespace simwin
