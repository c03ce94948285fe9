// Windows paths <-> host paths, full paths and the current folder.
#include "simwin/paths.h"

#include "simwin/drives.h"
#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace simwin {
namespace {

struct WinPath {
    bool unc = false;
    char drive = 0;      // upper-case letter when !unc
    std::string server;  // when unc
    std::string share;   // when unc; may be empty ("\\server")
    std::vector<std::string> parts;
    bool trailingSeparator = false;

    std::string rootText() const {
        if (!unc) return std::string(1, drive) + ":\\";
        return "\\\\" + server + (share.empty() ? "" : "\\" + share) + "\\";
    }
    std::string text() const {
        std::string out = rootText();
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i) out += '\\';
            out += parts[i];
        }
        if (parts.empty()) {
            // "\\server\share\" reads better without the last backslash.
            if (unc) out.pop_back();
        } else if (trailingSeparator) {
            out += '\\';
        }
        return out;
    }
};

std::vector<std::string> splitOn(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(sep, start);
        if (end == std::string::npos) end = s.size();
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Appends the components of rel to parts, folding "." and ".." (never above
// the root) and trimming as Windows does: a component ending in one period
// loses it, and the last component loses its trailing periods and blanks.
void appendFolded(std::vector<std::string>& parts, const std::string& rel, bool* trailing) {
    auto comps = splitOn(rel, '\\');
    const bool endsWithSep = !rel.empty() && rel.back() == '\\';
    for (size_t i = 0; i < comps.size(); ++i) {
        std::string c = comps[i];
        const bool last = (i + 1 == comps.size());
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        if (last && !endsWithSep) {
            while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
            if (c.empty()) continue;
        } else if (c.size() >= 2 && c.back() == '.' && c[c.size() - 2] != '.') {
            c.pop_back();
        }
        parts.push_back(c);
    }
    if (trailing) {
        // "C:\a\.." names a folder without a trailing separator on Windows too.
        const std::string lastComp = comps.empty() ? std::string() : comps.back();
        *trailing = endsWithSep;
        if (lastComp == "." || lastComp == "..") *trailing = false;
    }
}

std::optional<WinPath> parseAbsolute(const std::string& full) {
    WinPath p;
    if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
        p.unc = true;
        const std::string rest = full.substr(2);
        const size_t s1 = rest.find('\\');
        p.server = rest.substr(0, s1);
        if (p.server.empty()) return std::nullopt;
        if (s1 != std::string::npos) {
            const std::string afterServer = rest.substr(s1 + 1);
            const size_t s2 = afterServer.find('\\');
            p.share = afterServer.substr(0, s2);
            if (s2 != std::string::npos) appendFolded(p.parts, afterServer.substr(s2 + 1), &p.trailingSeparator);
        }
        return p;
    }
    if (full.size() >= 3 && isLetter(full[0]) && full[1] == ':' && full[2] == '\\') {
        p.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
        appendFolded(p.parts, full.substr(3), &p.trailingSeparator);
        return p;
    }
    return std::nullopt;
}

// "\\?\C:\x" and "\\?\UNC\srv\share" name the same files as the plain forms.
std::string stripLongPrefix(const std::string& s) {
    if (s.rfind("\\\\?\\", 0) == 0 || s.rfind("\\\\.\\", 0) == 0) {
        const std::string rest = s.substr(4);
        if (rest.size() >= 4 && iequals(rest.substr(0, 4), "UNC\\")) return "\\\\" + rest.substr(4);
        return rest;
    }
    return s;
}

bool lexists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Finds name inside dir, exactly or ignoring case (the first match in name
// order when several spellings exist, so the answer does not depend on the
// order the host lists them).
std::optional<std::string> findEntry(const std::string& dir, const std::string& name) {
    const std::string candidate = (dir == "/" ? "" : dir) + "/" + name;
    if (lexists(candidate)) return name;
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if (iequals(entry, name) && (!best || entry < *best)) best = entry;
    }
    closedir(d);
    return best;
}

std::string joinHost(const std::string& base, const std::vector<std::string>& parts) {
    std::string cur = base;
    bool resolving = true;
    for (const auto& part : parts) {
        if (resolving) {
            const auto found = findEntry(cur.empty() ? "/" : cur, part);
            if (found) {
                cur += "/" + *found;
                continue;
            }
            resolving = false;
        }
        cur += "/" + part;
    }
    return cur.empty() ? "/" : cur;
}

std::string hostCwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::vector<std::string> normalizeHost(const std::string& absolute) {
    std::vector<std::string> parts;
    for (const auto& c : splitOn(absolute, '/')) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    return parts;
}

std::mutex g_cwdMutex;
std::string g_cwdWindows;  // as last set, so the spelling the program used comes back
std::string g_cwdHost;

}  // namespace

std::string getFullPathName(const std::string& windowsPath) {
    if (windowsPath.empty()) return {};
    std::string s = windowsPath;
    std::replace(s.begin(), s.end(), '/', '\\');
    if (s.rfind("\\\\?\\", 0) == 0) return s;  // taken literally, as Windows does

    std::string absolute;
    if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
        absolute = s;
    } else if (s.size() >= 2 && isLetter(s[0]) && s[1] == ':') {
        const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        const std::string rest = s.substr(2);
        if (!rest.empty() && rest[0] == '\\') {
            absolute = std::string(1, drive) + ":" + rest;
        } else {
            // "X:rel": relative to the current folder when it is on X, else
            // to X's root (this machine keeps no per-drive folders).
            const std::string cwd = getCurrentDirectory();
            const bool sameDrive =
                cwd.size() >= 2 && std::toupper(static_cast<unsigned char>(cwd[0])) == drive && cwd[1] == ':';
            absolute = (sameDrive ? cwd : std::string(1, drive) + ":\\") + (rest.empty() ? "" : "\\" + rest);
        }
    } else if (s[0] == '\\') {
        const auto cwd = parseAbsolute(getCurrentDirectory());
        absolute = (cwd ? cwd->rootText() : std::string("C:\\")) + s.substr(1);
    } else {
        absolute = getCurrentDirectory() + "\\" + s;
    }
    const auto parsed = parseAbsolute(absolute);
    return parsed ? parsed->text() : absolute;
}

std::string toHostPath(const std::string& windowsPath) {
    if (windowsPath.empty()) return {};
    std::string s = windowsPath;
    std::replace(s.begin(), s.end(), '/', '\\');
    const std::string stripped = stripLongPrefix(s);
    // "\\.\C:" names the drive itself; a plain "C:" is relative.
    if (stripped != s && stripped.size() == 2 && isLetter(stripped[0]) && stripped[1] == ':') {
        s = stripped + '\\';
    } else {
        s = stripped;
    }
    const auto p = parseAbsolute(getFullPathName(s));
    if (!p) return {};

    const std::string root = machineRoot();
    if (p->unc) {
        std::vector<std::string> parts = {p->server};
        if (!p->share.empty()) parts.push_back(p->share);
        parts.insert(parts.end(), p->parts.begin(), p->parts.end());
        return joinHost(root + "/unc", parts);
    }
    if (p->drive == 'Z') return joinHost("", p->parts);
    std::string base;
    if (isDriveListed(p->drive)) {
        base = root + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(p->drive)));
    } else {
        return {};
    }
    std::vector<std::string> parts = p->parts;
    if (p->drive == 'C' && parts.size() >= 2 && iequals(parts[0], "Windows") && isWow64Process()) {
        // A 32-bit program on a 64-bit machine sees SysWOW64 as System32 while
        // redirection is on, and reaches the real one through Sysnative.
        if (iequals(parts[1], "Sysnative")) {
            parts[1] = "System32";
        } else if (iequals(parts[1], "System32") && fsRedirectionEnabled()) {
            parts[1] = "SysWOW64";
        }
    }
    return joinHost(base, parts);
}

std::string toWindowsPath(const std::string& hostPath) {
    if (hostPath.empty()) return {};
    const std::string absolute = hostPath[0] == '/' ? hostPath : hostCwd() + "/" + hostPath;
    const auto parts = normalizeHost(absolute);

    std::vector<std::vector<std::string>> roots = {normalizeHost(machineRoot())};
    char real[PATH_MAX];
    if (realpath(machineRoot().c_str(), real)) roots.push_back(normalizeHost(real));
    for (const auto& rootParts : roots) {
        if (parts.size() <= rootParts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
            continue;
        }
        const std::vector<std::string> rest(parts.begin() + static_cast<long>(rootParts.size()), parts.end());
        auto joinFrom = [&](size_t from, std::string prefix) {
            for (size_t i = from; i < rest.size(); ++i) {
                if (i > from) prefix += '\\';
                prefix += rest[i];
            }
            return prefix;
        };
        const std::string& first = rest[0];
        if (first.size() == 7 && first.rfind("drive_", 0) == 0 && isLetter(first[6])) {
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(first[6])));
            return joinFrom(1, std::string(1, letter) + ":\\");
        }
        if (first == "unc" && rest.size() >= 2) {
            std::string out = "\\\\" + rest[1];
            if (rest.size() >= 3) out += "\\" + joinFrom(2, "");
            return out;
        }
        break;
    }
    std::string out = "Z:\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

std::string getCurrentDirectory() {
    const std::string host = hostCwd();
    {
        std::lock_guard lock(g_cwdMutex);
        if (!g_cwdWindows.empty() && (host.empty() || host == g_cwdHost)) return g_cwdWindows;
    }
    if (host.empty()) return "C:\\";
    return toWindowsPath(host);
}

bool setCurrentDirectory(const std::string& windowsPath) {
    std::string full = getFullPathName(windowsPath);
    if (full.empty()) return false;
    const std::string host = toHostPath(full);
    struct stat st {};
    if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (chdir(host.c_str()) != 0) return false;
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    std::lock_guard lock(g_cwdMutex);
    g_cwdWindows = full;
    g_cwdHost = hostCwd();
    return true;
}

std::string getModuleFileName() {
    const char* env = std::getenv("SIMWIN_MODULE_PATH");
    if (env && *env) return env;
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return toWindowsPath(std::string(buf, static_cast<size_t>(n)));
}

bool pathExists(const std::string& windowsPath) {
    const std::string host = toHostPath(windowsPath);
    struct stat st {};
    return !host.empty() && stat(host.c_str(), &st) == 0;
}

bool isDirectory(const std::string& windowsPath) {
    const std::string host = toHostPath(windowsPath);
    struct stat st {};
    return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createDirectory(const std::string& windowsPath, bool ownerOnly) {
    return createFolder(windowsPath, ownerOnly) == ERROR_SUCCESS;
}

}  // namespace simwin
