// Files and folders by Windows path: whole files, folders, attributes and
// find-first listings.
#include "simwin/files.h"

#include "process_internal.h"
#include "simwin/drives.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>

namespace simwin {
namespace {

// Hidden and system live in this extended attribute of the host file, as a
// decimal number of the two bits.
const char* const kAttributeName = "user.simwin.attributes";
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD errorFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EBUSY:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EIO:
            return ERROR_READ_FAULT;
        case ENOTSUP:
            return ERROR_NOT_SUPPORTED;
        default:
            return detail::windowsErrorFromErrno(err);
    }
}

// The last component of a Windows path.
std::string leafName(const std::string& windowsPath) {
    const size_t cut = windowsPath.find_last_of("\\/");
    return cut == std::string::npos ? windowsPath : windowsPath.substr(cut + 1);
}

// Windows refuses these in a name; the host would take them, and a file the
// machine's own programs could never name again would be made.
bool validLeafName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return false;
    }
    return true;
}

// Where a Windows path lies on the host, and what is there.
struct Target {
    std::string host;
    bool exists = false;
    bool parentExists = false;
    struct stat st {};
};

Target locate(const std::string& windowsPath) {
    Target t;
    if (windowsPath.empty()) return t;
    t.host = toHostPath(windowsPath);
    if (t.host.empty()) return t;
    t.exists = ::stat(t.host.c_str(), &t.st) == 0;
    if (t.exists) {
        t.parentExists = true;
        return t;
    }
    const size_t slash = t.host.rfind('/');
    const std::string parent = slash == 0 ? "/" : t.host.substr(0, slash);
    struct stat pst {};
    t.parentExists = ::stat(parent.c_str(), &pst) == 0 && S_ISDIR(pst.st_mode);
    return t;
}

// 2 or 3 for a path that names nothing, as Windows tells them apart.
DWORD missingError(const Target& t) {
    if (t.host.empty()) return ERROR_PATH_NOT_FOUND;
    return t.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

bool isReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

DWORD storedAttributes(const std::string& host) {
    char buffer[16] = {};
    const ssize_t n = ::lgetxattr(host.c_str(), kAttributeName, buffer, sizeof buffer - 1);
    if (n <= 0) return 0;
    return static_cast<DWORD>(std::strtoul(buffer, nullptr, 10)) & kStoredAttributes;
}

DWORD attributesOf(const std::string& host, const struct stat& st) {
    DWORD attributes = storedAttributes(host);
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
        if (isReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes;
}

DWORD storeAttributes(const std::string& host, DWORD attributes) {
    const DWORD stored = attributes & kStoredAttributes;
    if (stored == 0) {
        if (::lremovexattr(host.c_str(), kAttributeName) != 0 && errno != ENODATA && errno != ENOTSUP) {
            return errorFromErrno(errno);
        }
        return ERROR_SUCCESS;
    }
    const std::string text = std::to_string(stored);
    if (::lsetxattr(host.c_str(), kAttributeName, text.data(), text.size(), 0) != 0) return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD writeAll(int fd, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errorFromErrno(errno);
        }
        written += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

// A target that a write may replace: not a folder, not read-only.
DWORD checkWritable(const std::string& path, const Target& t) {
    if (t.host.empty() || !validLeafName(leafName(path)))
        return t.host.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME;
    if (t.exists) {
        if (S_ISDIR(t.st.st_mode) || isReadOnly(t.st)) return ERROR_ACCESS_DENIED;
        return ERROR_SUCCESS;
    }
    return t.parentExists ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

// --- names ------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len != 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            // A byte that is no UTF-8 stands for itself, so such names still
            // compare and sort consistently.
            out += static_cast<char32_t>(0xDC00 + b);
            ++i;
            continue;
        }
        out += cp;
        i += len;
    }
    return out;
}

char32_t upcase(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    return c;
}

std::u32string folded(std::string_view s) {
    std::u32string out = decodeUtf8(s);
    for (auto& c : out) c = upcase(c);
    return out;
}

std::u16string toUtf16Units(const std::u32string& s) {
    std::u16string out;
    for (const char32_t c : s) {
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Pattern characters with the file system's own meanings (outside Unicode).
constexpr char32_t kStar = 0x110000;     // '*'
constexpr char32_t kDosStar = 0x110001;  // '*' before a dot: stops at the last dot
constexpr char32_t kDosQm = 0x110002;    // '?': one character, or none at a dot or the end
constexpr char32_t kDosDot = 0x110003;   // '.' before a wildcard or at the end: may match the end

std::u32string translatePattern(const std::u32string& pattern) {
    if (pattern == U"*.*") return std::u32string(1, kStar);  // every name, with or without a dot
    std::u32string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        const char32_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
        if (c == '?') {
            out += kDosQm;
        } else if (c == '.' && (next == '?' || next == '*' || next == 0)) {
            out += kDosDot;
        } else if (c == '*') {
            out += next == '.' ? kDosStar : kStar;
        } else {
            out += c;
        }
    }
    return out;
}

class WildcardMatcher {
public:
    WildcardMatcher(const std::u32string& pattern, const std::u32string& name)
        : pattern_(pattern),
          name_(name),
          lastDot_(name.rfind(U'.')),
          seen_((pattern.size() + 1) * (name.size() + 1), -1) {}

    bool match(size_t p, size_t n) {
        int8_t& seen = seen_[p * (name_.size() + 1) + n];
        if (seen < 0) seen = step(p, n) ? 1 : 0;
        return seen == 1;
    }

private:
    bool step(size_t p, size_t n) {
        const size_t end = name_.size();
        if (p == pattern_.size()) return n == end;
        const char32_t c = pattern_[p];
        if (c == kStar || c == kDosStar) {
            const size_t limit = (c == kDosStar && lastDot_ != std::u32string::npos && lastDot_ >= n) ? lastDot_ : end;
            for (size_t k = n; k <= limit; ++k) {
                if (match(p + 1, k)) return true;
            }
            return false;
        }
        if (c == kDosQm) {
            if (n == end || name_[n] == '.') return match(p + 1, n);
            return match(p + 1, n + 1);
        }
        if (c == kDosDot) {
            if (n == end) return match(p + 1, n);
            return name_[n] == '.' && match(p + 1, n + 1);
        }
        return n < end && name_[n] == c && match(p + 1, n + 1);
    }

    const std::u32string& pattern_;
    const std::u32string& name_;
    const size_t lastDot_;
    std::vector<int8_t> seen_;
};

bool selected(const FindData& entry, unsigned what) {
    const bool folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder ? !(what & FIND_FOLDERS) : !(what & FIND_FILES)) return false;
    if ((entry.attributes & FILE_ATTRIBUTE_HIDDEN) && !(what & FIND_HIDDEN)) return false;
    if ((entry.attributes & FILE_ATTRIBUTE_SYSTEM) && !(what & FIND_SYSTEM)) return false;
    return true;
}

FindData dataOf(const std::string& name, const std::string& host, const struct stat& st) {
    FindData d;
    d.name = name;
    d.attributes = attributesOf(host, st);
    d.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    d.lastWriteTime = hostLocalTime(st.st_mtime);
    return d;
}

bool isDriveRoot(const std::string& fullFolder) {
    // "C:\" or "\\server\share"
    if (fullFolder.size() == 3 && fullFolder[1] == ':') return true;
    if (fullFolder.rfind("\\\\", 0) == 0) {
        const size_t server = fullFolder.find('\\', 2);
        return server == std::string::npos || fullFolder.find('\\', server + 1) == std::string::npos;
    }
    return false;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

}  // namespace

std::string fileErrorText(DWORD error) {
    switch (error) {
        case ERROR_NOT_SAME_DEVICE:
            return "The system cannot move the file to a different disk drive.";
        case ERROR_NOT_READY:
            return "The device is not ready.";
        case ERROR_READ_FAULT:
            return "The system cannot read from the specified device.";
        case ERROR_NOT_SUPPORTED:
            return "The request is not supported.";
        case ERROR_FILE_EXISTS:
            return "The file exists.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_DIR_NOT_EMPTY:
            return "The directory is not empty.";
        case ERROR_ALREADY_EXISTS:
            return "Cannot create a file when that file already exists.";
        case ERROR_FILENAME_EXCED_RANGE:
            return "The filename or extension is too long.";
        case ERROR_FILE_TOO_LARGE:
            return "The file size exceeds the limit allowed and cannot be saved.";
        default:
            return detail::windowsErrorText(error);
    }
}

DWORD readFile(const std::string& path, std::string* bytes, ReadFailure* failure, size_t limit) {
    ReadFailure ignored = ReadFailure::None;
    if (!failure) failure = &ignored;
    *failure = ReadFailure::CannotOpen;
    const Target t = locate(path);
    if (!t.exists) return missingError(t);
    if (S_ISDIR(t.st.st_mode)) return ERROR_ACCESS_DENIED;
    std::string content;
    errno = 0;
    if (!readWholeFile(t.host, &content, failure, limit)) {
        return *failure == ReadFailure::TooLarge ? ERROR_FILE_TOO_LARGE : errorFromErrno(errno ? errno : EIO);
    }
    *failure = ReadFailure::None;
    *bytes = std::move(content);
    return ERROR_SUCCESS;
}

DWORD writeFile(const std::string& path, std::string_view bytes) {
    const Target t = locate(path);
    if (const DWORD rc = checkWritable(path, t)) return rc;
    if (!fitsOnDrive(path, bytes.size())) return ERROR_DISK_FULL;
    if (!writeFileAtomic(t.host, bytes)) return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD appendFile(const std::string& path, std::string_view bytes) {
    const Target t = locate(path);
    if (const DWORD rc = checkWritable(path, t)) return rc;
    if (!fitsOnDrive(path, bytes.size())) return ERROR_DISK_FULL;
    const int fd = ::open(t.host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errorFromErrno(errno);
    const DWORD rc = writeAll(fd, bytes);
    if (::close(fd) != 0 && rc == ERROR_SUCCESS) return errorFromErrno(errno);
    return rc;
}

int removeAtomicWriteLeftoversOf(const std::string& path) { return removeAtomicWriteLeftovers(toHostPath(path)); }

DWORD deleteFile(const std::string& path) {
    detail::crashHookBeforeDelete(path);
    const Target t = locate(path);
    if (!t.exists) return missingError(t);
    if (S_ISDIR(t.st.st_mode) || isReadOnly(t.st)) return ERROR_ACCESS_DENIED;
    if (::unlink(t.host.c_str()) != 0) return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD moveFile(const std::string& from, const std::string& to, bool replaceExisting) {
    const Target src = locate(from);
    if (!src.exists) return missingError(src);
    const Target dst = locate(to);
    if (dst.host.empty()) return ERROR_PATH_NOT_FOUND;
    if (!validLeafName(leafName(to))) return ERROR_INVALID_NAME;
    // The same file under another spelling: a rename of its case alone, to
    // the name the caller gave.
    const bool sameFile = dst.exists && dst.st.st_dev == src.st.st_dev && dst.st.st_ino == src.st.st_ino;
    if (dst.exists && !sameFile) {
        if (!replaceExisting) return ERROR_ALREADY_EXISTS;
        if (S_ISDIR(dst.st.st_mode) || S_ISDIR(src.st.st_mode) || isReadOnly(dst.st)) return ERROR_ACCESS_DENIED;
    } else if (!dst.exists && !dst.parentExists) {
        return ERROR_PATH_NOT_FOUND;
    }
    const std::string target = sameFile ? dst.host.substr(0, dst.host.rfind('/') + 1) + leafName(to) : dst.host;
    if (::rename(src.host.c_str(), target.c_str()) == 0) return ERROR_SUCCESS;
    if (errno != EXDEV || S_ISDIR(src.st.st_mode)) return errorFromErrno(errno);
    if (const DWORD rc = copyFile(from, to, false)) return rc;
    return ::unlink(src.host.c_str()) == 0 ? ERROR_SUCCESS : errorFromErrno(errno);
}

DWORD copyFile(const std::string& from, const std::string& to, bool failIfExists) {
    const Target src = locate(from);
    if (!src.exists) return missingError(src);
    if (S_ISDIR(src.st.st_mode)) return ERROR_ACCESS_DENIED;
    const Target dst = locate(to);
    if (dst.exists && failIfExists) return ERROR_FILE_EXISTS;
    if (const DWORD rc = checkWritable(to, dst)) return rc;
    if (!fitsOnDrive(to, static_cast<uint64_t>(src.st.st_size))) return ERROR_DISK_FULL;
    // Streamed, not read whole: a copy has no size limit.
    if (!copyFileAtomic(src.host, dst.host)) return errorFromErrno(errno);
    const DWORD attributes = attributesOf(src.host, src.st);
    storeAttributes(dst.host, attributes);
    // A copy of a program is a program: the host's run bits travel with it.
    struct stat written {};
    if (::stat(dst.host.c_str(), &written) == 0) {
        ::chmod(dst.host.c_str(), (written.st_mode & 07777) | (src.st.st_mode & 0111));
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) ::chmod(dst.host.c_str(), src.st.st_mode & 0555);
    return ERROR_SUCCESS;
}

DWORD createFolder(const std::string& path, bool ownerOnly) {
    const Target t = locate(path);
    if (t.host.empty()) return ERROR_PATH_NOT_FOUND;
    if (t.exists) return ERROR_ALREADY_EXISTS;
    if (!t.parentExists) return ERROR_PATH_NOT_FOUND;
    std::string full = getFullPathName(path);
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    if (!validLeafName(leafName(full))) return ERROR_INVALID_NAME;
    if (::mkdir(t.host.c_str(), ownerOnly ? 0700 : 0777) != 0) return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

FolderOwner folderOwner(const std::string& path) {
    const std::string host = toHostPath(path);
    struct stat link {};
    if (host.empty() || ::lstat(host.c_str(), &link) != 0) return FolderOwner::None;
    struct stat folder {};
    if (::stat(host.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return FolderOwner::NotAFolder;
    const uid_t me = ::geteuid();
    if (folder.st_uid != me || (S_ISLNK(link.st_mode) && link.st_uid != me)) return FolderOwner::OtherUser;
    return FolderOwner::CurrentUser;
}

DWORD restrictFolderToOwner(const std::string& path) {
    const Target t = locate(path);
    if (!t.exists) return missingError(t);
    if (!S_ISDIR(t.st.st_mode)) return ERROR_DIRECTORY;
    if ((t.st.st_mode & 07777) != 0700 && ::chmod(t.host.c_str(), 0700) != 0) return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD createFolders(const std::string& path, bool ownerOnly) {
    const std::string full = getFullPathName(path);
    if (full.empty()) return ERROR_PATH_NOT_FOUND;
    // Every prefix that ends before a backslash, after the root.
    size_t start = full.rfind("\\\\", 0) == 0 ? full.find('\\', full.find('\\', 2) + 1) : full.find('\\');
    if (start == std::string::npos) return isDirectory(full) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
    while (true) {
        const size_t next = full.find('\\', start + 1);
        const std::string prefix = full.substr(0, next);
        if (prefix.size() > start + 1) {
            const Target t = locate(prefix);
            if (t.exists) {
                if (!S_ISDIR(t.st.st_mode)) return ERROR_ALREADY_EXISTS;
            } else if (const DWORD rc = createFolder(prefix, ownerOnly);
                       rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS) {
                return rc;
            }
        }
        if (next == std::string::npos) break;
        start = next;
    }
    return ERROR_SUCCESS;
}

DWORD removeFolder(const std::string& path) {
    const Target t = locate(path);
    if (!t.exists) return missingError(t);
    if (!S_ISDIR(t.st.st_mode)) return ERROR_DIRECTORY;
    if (::rmdir(t.host.c_str()) != 0) return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

bool fileExists(const std::string& path) {
    const Target t = locate(path);
    return t.exists && S_ISREG(t.st.st_mode);
}

DWORD getFileAttributes(const std::string& path, DWORD* attributes) {
    const Target t = locate(path);
    if (!t.exists) {
        *attributes = INVALID_FILE_ATTRIBUTES;
        return missingError(t);
    }
    *attributes = attributesOf(t.host, t.st);
    return ERROR_SUCCESS;
}

DWORD setFileAttributes(const std::string& path, DWORD attributes) {
    const Target t = locate(path);
    if (!t.exists) return missingError(t);
    if (const DWORD rc = storeAttributes(t.host, attributes)) return rc;
    if (S_ISDIR(t.st.st_mode)) return ERROR_SUCCESS;  // Windows keeps read-only on folders for other uses
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly == isReadOnly(t.st)) return ERROR_SUCCESS;
    const mode_t mode = readOnly ? (t.st.st_mode & ~static_cast<mode_t>(0222)) : (t.st.st_mode | S_IWUSR);
    if (::chmod(t.host.c_str(), mode & 07777) != 0) return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD getFileSize(const std::string& path, uint64_t* size) {
    const Target t = locate(path);
    if (!t.exists) return missingError(t);
    *size = S_ISDIR(t.st.st_mode) ? 0 : static_cast<uint64_t>(t.st.st_size);
    return ERROR_SUCCESS;
}

DWORD findFiles(const std::string& pattern, unsigned what, std::vector<FindData>* found) {
    found->clear();
    std::string text = pattern;
    std::replace(text.begin(), text.end(), '/', '\\');
    const size_t cut = text.rfind('\\');
    std::string folder;
    std::string namePattern;
    if (cut == std::string::npos) {
        // "C:*.txt" lists the current folder of C:, "*.txt" the current folder.
        const bool drive = text.size() >= 2 && text[1] == ':';
        folder = getFullPathName(drive ? text.substr(0, 2) : std::string("."));
        namePattern = drive ? text.substr(2) : text;
    } else {
        folder =
            getFullPathName(cut == 0 || (cut == 2 && text[1] == ':') ? text.substr(0, cut + 1) : text.substr(0, cut));
        namePattern = text.substr(cut + 1);
    }
    const Target t = locate(folder);
    if (!t.exists || !S_ISDIR(t.st.st_mode)) return ERROR_PATH_NOT_FOUND;
    if (namePattern.empty()) return ERROR_SUCCESS;

    // A plain name (no wildcard, no closing dot) matches at most the entry
    // of that name: found by its path, without reading the folder.
    if (namePattern.find_first_of("*?") == std::string::npos && namePattern.back() != '.') {
        const Target entry = locate(joinPath(folder, namePattern));
        if (entry.exists && (S_ISREG(entry.st.st_mode) || S_ISDIR(entry.st.st_mode))) {
            FindData d = dataOf(entry.host.substr(entry.host.rfind('/') + 1), entry.host, entry.st);
            if (selected(d, what)) found->push_back(std::move(d));
        }
        return ERROR_SUCCESS;
    }

    DIR* dir = ::opendir(t.host.c_str());
    if (!dir) return errorFromErrno(errno);
    const std::u32string translated = translatePattern(folded(namePattern));
    std::vector<FindData> entries;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatcher(translated, folded(name)).match(0, 0)) continue;
        const std::string host = t.host == "/" ? "/" + name : t.host + "/" + name;
        struct stat st {};
        if (::stat(host.c_str(), &st) != 0) continue;  // a dangling link names nothing
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        FindData d = dataOf(name, host, st);
        if (selected(d, what)) entries.push_back(std::move(d));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const FindData& a, const FindData& b) {
        const int c = compareFileNames(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    if ((what & FIND_DOT_ENTRIES) && (what & FIND_FOLDERS) && !isDriveRoot(folder)) {
        for (const char* dot : {".", ".."}) {
            if (!WildcardMatcher(translated, folded(dot)).match(0, 0)) continue;
            const std::string host = std::string(t.host) + "/" + dot;
            struct stat st {};
            if (::stat(host.c_str(), &st) == 0) found->push_back(dataOf(dot, host, st));
        }
    }
    for (auto& e : entries) found->push_back(std::move(e));
    return ERROR_SUCCESS;
}

void walkFolder(const std::string& folder, unsigned what,
                const std::function<bool(const std::string& path, const FindData& entry)>& visit) {
    // Folders being walked, by device and inode: a link back to one of them
    // would make the walk endless. So would a link to any folder that holds
    // the one it lies in (its real path's ancestors: "/" holds them all).
    using FolderId = std::pair<dev_t, ino_t>;
    std::vector<FolderId> enclosing;
    auto holders = [](const std::string& host) {
        std::vector<FolderId> ids;
        char* real = ::realpath(host.c_str(), nullptr);
        if (!real) return ids;
        std::string path = real;
        std::free(real);
        for (;;) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) ids.emplace_back(st.st_dev, st.st_ino);
            if (path == "/" || path.empty()) break;
            const size_t slash = path.rfind('/');
            path = slash == 0 ? "/" : path.substr(0, slash);
        }
        return ids;
    };
    auto among = [](const std::vector<FolderId>& ids, const FolderId& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    std::function<bool(const std::string&, const std::vector<FolderId>&)> walk =
        [&](const std::string& current, const std::vector<FolderId>& holdersOfParent) -> bool {
        const Target t = locate(current);
        if (!t.exists || !S_ISDIR(t.st.st_mode)) return true;
        const FolderId id(t.st.st_dev, t.st.st_ino);
        if (among(enclosing, id) || among(holdersOfParent, id)) return true;
        const std::vector<FolderId> holdersOfCurrent = holders(t.host);
        enclosing.push_back(id);
        std::vector<FindData> entries;
        findFiles(joinPath(current, "*"), what | FIND_FOLDERS, &entries);
        bool goOn = true;
        for (const auto& entry : entries) {
            const std::string path = joinPath(current, entry.name);
            const bool isFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if ((!isFolder || (what & FIND_FOLDERS)) && !visit(path, entry)) {
                goOn = false;
                break;
            }
            if (isFolder && !walk(path, holdersOfCurrent)) {
                goOn = false;
                break;
            }
        }
        enclosing.pop_back();
        return goOn;
    };
    walk(getFullPathName(folder), {});
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    const std::u32string translated = translatePattern(folded(pattern));
    const std::u32string n = folded(name);
    return WildcardMatcher(translated, n).match(0, 0);
}

int compareFileNames(std::string_view a, std::string_view b) {
    const std::u16string x = toUtf16Units(folded(a));
    const std::u16string y = toUtf16Units(folded(b));
    if (x == y) return 0;
    return x < y ? -1 : 1;
}

}  // namespace simwin
