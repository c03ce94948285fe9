// The drive table, drive types and free space.
#include "simwin/drives.h"

#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/text.h"
#include "sql_statement.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <cctype>
#include <climits>

namespace simwin {
namespace {

using detail::Statement;

struct TypeName {
    UINT type;
    const char* name;
};
const TypeName kTypeNames[] = {{DRIVE_FIXED, "fixed"},
                               {DRIVE_REMOVABLE, "removable"},
                               {DRIVE_CDROM, "cdrom"},
                               {DRIVE_REMOTE, "remote"},
                               {DRIVE_RAMDISK, "ramdisk"}};

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<DriveInfo> findDrive(char letter) {
    Statement st(machineDb(), "SELECT type, free_bytes FROM drives WHERE letter = ?");
    st.bind(1, std::string(1, upper(letter)));
    if (!st.step()) return std::nullopt;
    DriveInfo d;
    d.letter = upper(letter);
    d.type = static_cast<UINT>(st.columnInt(0));
    if (!st.columnIsNull(1)) d.freeBytes = static_cast<uint64_t>(st.columnInt(1));
    return d;
}

std::string driveFolder(char letter) {
    return machineRoot() + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

// Why a letter cannot be changed through the table ("" when it can).
std::string refusedLetter(char letter, bool systemDriveAllowed) {
    if (!isLetter(letter)) return "a drive is a letter from A: to Y:";
    if (upper(letter) == 'Z') return "Z: is the host's root, a path form only, never a drive of the machine";
    if (upper(letter) == 'C' && !systemDriveAllowed)
        return "C: is the machine's system drive: always there, always fixed";
    return "";
}

bool hostSpace(const std::string& hostFolder, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree) {
    struct statvfs vfs {};
    if (::statvfs(hostFolder.c_str(), &vfs) != 0) return false;
    *freeToCaller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    *totalFree = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    return true;
}

// Free space is kept as SQLite's signed 64-bit integer.
constexpr uint64_t kMaxFree = static_cast<uint64_t>(LLONG_MAX);

}  // namespace

std::vector<DriveInfo> listDrives() {
    std::vector<DriveInfo> drives;
    Statement st(machineDb(), "SELECT letter, type, free_bytes FROM drives ORDER BY letter");
    while (st.step()) {
        DriveInfo d;
        d.letter = upper(st.columnText(0).c_str()[0]);
        d.type = static_cast<UINT>(st.columnInt(1));
        if (!st.columnIsNull(2)) d.freeBytes = static_cast<uint64_t>(st.columnInt(2));
        drives.push_back(d);
    }
    return drives;
}

bool isDriveListed(char letter) {
    if (upper(letter) == 'C') return true;
    return isLetter(letter) && upper(letter) != 'Z' && findDrive(letter).has_value();
}

DWORD getLogicalDrives() {
    DWORD mask = 0;
    for (const auto& d : listDrives()) mask |= 1u << (d.letter - 'A');
    return mask;
}

UINT getDriveType(const std::string& root) {
    std::string r = root;
    for (auto& c : r) {
        if (c == '/') c = '\\';
    }
    if (r.empty()) {
        const std::string cwd = getCurrentDirectory();
        r = cwd.rfind("\\\\", 0) == 0 ? cwd : cwd.substr(0, 3);
        if (r.rfind("\\\\", 0) == 0) {
            // The share of the current folder: "\\server\share\".
            const size_t server = r.find('\\', 2);
            const size_t share = server == std::string::npos ? std::string::npos : r.find('\\', server + 1);
            r = (share == std::string::npos ? r : r.substr(0, share)) + "\\";
        }
    }
    if (r.size() == 3 && isLetter(r[0]) && r[1] == ':' && r[2] == '\\') {
        if (upper(r[0]) == 'C') return DRIVE_FIXED;
        const auto d = findDrive(r[0]);
        return d ? d->type : DRIVE_NO_ROOT_DIR;
    }
    if (r.rfind("\\\\", 0) == 0 && r.back() == '\\') {
        const std::string share = r.substr(0, r.size() - 1);
        const size_t server = share.find('\\', 2);
        const bool shareForm = server != std::string::npos && server > 2 &&
                               share.find('\\', server + 1) == std::string::npos && server + 1 < share.size();
        if (shareForm && isDirectory(share)) return DRIVE_REMOTE;
    }
    return DRIVE_NO_ROOT_DIR;
}

bool getDiskFreeSpaceEx(const std::string& path, uint64_t* freeToCaller, uint64_t* totalBytes, uint64_t* totalFree,
                        DWORD* error) {
    auto fail = [&](DWORD code) {
        if (error) *error = code;
        return false;
    };
    const std::string full = getFullPathName(path.empty() ? std::string(".") : path);
    if (full.rfind("\\\\", 0) == 0) {
        const std::string host = toHostPath(full);
        if (host.empty() || !isDirectory(full)) return fail(ERROR_PATH_NOT_FOUND);
        if (!hostSpace(host, freeToCaller, totalBytes, totalFree)) return fail(ERROR_NOT_READY);
        return true;
    }
    if (full.size() < 3 || full[1] != ':' || !isDriveListed(full[0])) return fail(ERROR_PATH_NOT_FOUND);
    const auto d = findDrive(full[0]);
    const std::string folder = driveFolder(full[0]);
    uint64_t hostFree = 0, hostTotal = 0, hostTotalFree = 0;
    if (!hostSpace(folder, &hostFree, &hostTotal, &hostTotalFree)) return fail(ERROR_NOT_READY);
    if (d && d->freeBytes) {
        *freeToCaller = *d->freeBytes;
        *totalFree = *d->freeBytes;
        *totalBytes = hostTotal > *d->freeBytes ? hostTotal : *d->freeBytes;
    } else {
        *freeToCaller = hostFree;
        *totalFree = hostTotalFree;
        *totalBytes = hostTotal;
    }
    if (error) *error = ERROR_SUCCESS;
    return true;
}

bool fitsOnDrive(const std::string& path, uint64_t bytes) {
    if (bytes == 0) return true;
    const std::string full = getFullPathName(path);
    if (full.size() < 2 || full[1] != ':' || !isLetter(full[0]) || upper(full[0]) == 'Z') return true;
    const auto d = findDrive(full[0]);
    return !d || !d->freeBytes || bytes <= *d->freeBytes;
}

std::string addDrive(char letter, UINT type, std::optional<uint64_t> freeBytes) {
    if (std::string why = refusedLetter(letter, false); !why.empty()) return why;
    if (driveTypeName(type).empty()) return "unknown drive type";
    if (freeBytes && *freeBytes > kMaxFree) return "the free space is too large";
    if (findDrive(letter)) return std::string(1, upper(letter)) + ": is already a drive of this machine";
    const std::string folder = driveFolder(letter);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 && ::mkdir(folder.c_str(), 0777) != 0) {
        return "cannot create the drive's folder " + folder;
    }
    Statement st2(machineDb(), "INSERT INTO drives(letter, type, free_bytes) VALUES(?, ?, ?)");
    st2.bind(1, std::string(1, upper(letter))).bind(2, static_cast<int64_t>(type));
    if (freeBytes) {
        st2.bind(3, static_cast<int64_t>(*freeBytes));
    } else {
        st2.bindNull(3);
    }
    st2.run();
    return "";
}

std::string setDriveFreeSpace(char letter, std::optional<uint64_t> freeBytes) {
    if (std::string why = refusedLetter(letter, true); !why.empty()) return why;
    if (freeBytes && *freeBytes > kMaxFree) return "the free space is too large";
    if (!findDrive(letter)) return std::string(1, upper(letter)) + ": is not a drive of this machine";
    Statement st(machineDb(), "UPDATE drives SET free_bytes = ? WHERE letter = ?");
    if (freeBytes) {
        st.bind(1, static_cast<int64_t>(*freeBytes));
    } else {
        st.bindNull(1);
    }
    st.bind(2, std::string(1, upper(letter))).run();
    return "";
}

std::string removeDrive(char letter) {
    if (std::string why = refusedLetter(letter, false); !why.empty()) return why;
    if (!findDrive(letter)) return std::string(1, upper(letter)) + ": is not a drive of this machine";
    Statement st(machineDb(), "DELETE FROM drives WHERE letter = ?");
    st.bind(1, std::string(1, upper(letter))).run();
    return "";
}

std::optional<UINT> driveTypeFromName(const std::string& name) {
    for (const auto& t : kTypeNames) {
        if (iequals(name, t.name)) return t.type;
    }
    return std::nullopt;
}

std::string driveTypeName(UINT type) {
    for (const auto& t : kTypeNames) {
        if (t.type == type) return t.name;
    }
    return "";
}

}  // namespace simwin
