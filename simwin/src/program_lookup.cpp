// Finding the program of a command line the way CreateProcess finds it.
#include "process_internal.h"

#include "simwin/environment.h"
#include "simwin/paths.h"

#include <sys/stat.h>

#include <cerrno>

namespace simwin {
namespace detail {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasFolderPart(const std::string& name) {
    return name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

std::string hostParent(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host.substr(0, slash);
}

// An absolute Windows path for a name relative to the given current folder.
std::string absoluteFor(const std::string& name, const std::string& currentDirectory) {
    if (name.size() >= 2 && name[1] == ':') return getFullPathName(name);
    if (name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) return getFullPathName(name);
    if (!name.empty() && isSeparator(name[0])) {
        // "\x": the root of the current folder's drive.
        if (currentDirectory.size() >= 2 && currentDirectory[1] == ':') {
            return getFullPathName(currentDirectory.substr(0, 2) + name);
        }
        return getFullPathName(name);
    }
    if (currentDirectory.empty()) return getFullPathName(name);
    return getFullPathName(joinWindowsPath(currentDirectory, name));
}

struct Resolution {
    std::string path;  // Windows path of the file found
    DWORD error = 0;
};

// One candidate program name: ".exe" implied, looked up directly when it has
// a folder part, else along the search folders.
Resolution resolveName(std::string name, const std::string& currentDirectory) {
    Resolution r;
    if (name.empty()) {
        r.error = 2;
        return r;
    }
    std::string fileName = windowsFileNameOf(name);
    if (!fileName.empty() && fileName.back() == '.') {
        // "name." asks for the file without an extension: Windows drops the dots.
        while (!name.empty() && name.back() == '.') name.pop_back();
        fileName = windowsFileNameOf(name);
        if (fileName.empty()) {
            r.error = 2;
            return r;
        }
    } else if (fileName.find('.') == std::string::npos) {
        name += ".exe";
    }

    if (hasFolderPart(name)) {
        const std::string full = absoluteFor(name, currentDirectory);
        switch (classifyPath(full)) {
            case PathKind::File:
                r.path = full;
                return r;
            case PathKind::NoFolder:
                r.error = 3;
                return r;
            case PathKind::Folder:
            case PathKind::Denied:
                r.error = 5;
                return r;
            case PathKind::Missing:
            case PathKind::Other:
                r.error = 2;
                return r;
        }
        r.error = 2;
        return r;
    }

    std::vector<std::string> folders;
    const std::string module = getModuleFileName();
    if (!module.empty()) folders.push_back(windowsFolderOf(module));
    folders.push_back(currentDirectory.empty() ? getCurrentDirectory() : currentDirectory);
    const std::string windir = getEnv("windir").value_or("C:\\Windows");
    folders.push_back(joinWindowsPath(windir, "System32"));
    folders.push_back(joinWindowsPath(windir, "System"));
    folders.push_back(windir);
    for (const auto& folder : pathFolders()) folders.push_back(folder);

    for (const auto& folder : folders) {
        if (folder.empty()) continue;
        const std::string candidate = joinWindowsPath(folder, name);
        if (classifyPath(candidate) == PathKind::File) {
            r.path = getFullPathName(candidate);
            return r;
        }
    }
    r.error = 2;
    return r;
}

}  // namespace

std::string joinWindowsPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (isSeparator(folder.back())) return folder + name;
    return folder + "\\" + name;
}

std::string windowsFolderOf(const std::string& path) {
    const size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
        return "";
    }
    if (sep == 2 && path.size() >= 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
    return path.substr(0, sep);
}

std::string windowsFileNameOf(const std::string& path) {
    size_t sep = path.find_last_of("\\/");
    if (sep == std::string::npos && path.size() >= 2 && path[1] == ':') sep = 1;
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

PathKind classifyPath(const std::string& windowsPath, std::string* hostPathOut) {
    const std::string host = toHostPath(windowsPath);
    if (hostPathOut) *hostPathOut = host;
    if (host.empty()) return PathKind::NoFolder;
    struct stat st {};
    if (::stat(host.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) return PathKind::File;
        if (S_ISDIR(st.st_mode)) return PathKind::Folder;
        return PathKind::Other;
    }
    if (errno == EACCES) return PathKind::Denied;
    struct stat parent {};
    if (::stat(hostParent(host).c_str(), &parent) == 0 && S_ISDIR(parent.st_mode)) return PathKind::Missing;
    if (errno == EACCES) return PathKind::Denied;
    return PathKind::NoFolder;
}

std::vector<std::string> pathFolders() {
    std::vector<std::string> folders;
    const std::string path = getEnv("PATH").value_or("");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = path.substr(start, end - start);
        start = end + 1;
        while (!entry.empty() && isBlank(entry.front())) entry.erase(entry.begin());
        while (!entry.empty() && isBlank(entry.back())) entry.pop_back();
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
        if (entry.empty()) continue;
        if (entry[0] == '/') {
            // The host's own PATH: ':'-separated host folders.
            size_t from = 0;
            while (from <= entry.size()) {
                size_t to = entry.find(':', from);
                if (to == std::string::npos) to = entry.size();
                const std::string host = entry.substr(from, to - from);
                from = to + 1;
                if (!host.empty() && host[0] == '/') folders.push_back(toWindowsPath(host));
            }
        } else {
            folders.push_back(entry);
        }
    }
    return folders;
}

}  // namespace detail

std::string findProgram(const std::string& commandLine, const std::string& currentDirectory, DWORD* error) {
    const std::string cwd = currentDirectory.empty() ? getCurrentDirectory() : currentDirectory;
    std::vector<std::string> candidates;
    if (!commandLine.empty() && commandLine[0] == '"') {
        const size_t close = commandLine.find('"', 1);
        candidates.push_back(commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        // An unquoted name with blanks: every prefix that ends before a blank,
        // shortest first, as Windows tries them.
        size_t end = commandLine.size();
        while (end > 0 && detail::isBlank(commandLine[end - 1])) --end;
        for (size_t i = 1; i < end; ++i) {
            if (detail::isBlank(commandLine[i]) && !detail::isBlank(commandLine[i - 1])) {
                candidates.push_back(commandLine.substr(0, i));
            }
        }
        candidates.push_back(commandLine.substr(0, end));
    }

    DWORD firstError = 0;
    for (const auto& candidate : candidates) {
        const auto r = detail::resolveName(candidate, cwd);
        if (!r.path.empty()) {
            if (error) *error = 0;
            return r.path;
        }
        if (firstError == 0) firstError = r.error;
    }
    if (error) *error = firstError ? firstError : 2;
    return "";
}

}  // namespace simwin
