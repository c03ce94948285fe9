#include "file_search.h"

#include "numbers.h"

#include "file_system.h"
#include "shared_state.h"
#include "simwin/drives.h"
#include "simwin/files.h"
#include "zarbpatch_error.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace zarbpatch {
namespace {

std::string withBackslash(const std::string& folder) {
    return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        const size_t cut = text.find(separator, start);
        parts.push_back(text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return parts;
}

std::string lastComponent(const std::string& path) {
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A part of a version read as a number, as the run-time library reads
// one: blanks around it allowed, a sign, digits with a decimal point, an
// exponent. Anything else is a type mismatch.
double versionPart(const std::string& part) { return std::floor(ReadNumber(part)); }

void findInto(const std::string& folder, const std::vector<std::string>& patterns, bool recurse,
              PathCollection& result) {
    for (const auto& pattern : patterns) {
        std::vector<simwin::FindData> files;
        simwin::findFiles(folder + pattern, simwin::FIND_FILES, &files);
        for (const auto& f : files) {
            result.Add(folder + f.name);
            DoEvents();
        }
    }
    if (!recurse) return;
    // The whole listing of this folder before any subfolder is searched.
    std::vector<simwin::FindData> entries;
    simwin::findFiles(folder + "*.*", simwin::FIND_FILES | simwin::FIND_FOLDERS | simwin::FIND_DOT_ENTRIES, &entries);
    PathCollection subfolders;
    for (const auto& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        if (entry.attributes & simwin::FILE_ATTRIBUTE_DIRECTORY) subfolders.Add(folder + entry.name);
        DoEvents();
    }
    for (const auto& sub : subfolders) {
        if (!IsNotDollarFolder(lastComponent(sub)) || sub.find("ServicePackFiles\\i386") != std::string::npos) {
            continue;
        }
        PathCollection inner;
        findInto(sub + "\\", patterns, true, inner);
        for (const auto& path : inner) result.Add(path);
    }
}

}  // namespace

bool PathCollection::KeyLess::operator()(const std::string& a, const std::string& b) const {
    return simwin::compareFileNames(a, b) < 0;
}

void PathCollection::Add(const std::string& path) {
    if (keys_.insert(path).second) items_.push_back(path);
}

PathCollection FindFiles(const std::string& folder, const std::string& patterns, bool recurse) {
    PathCollection result;
    findInto(withBackslash(folder), split(patterns, ';'), recurse, result);
    return result;
}

std::string FindFileInTree(const std::string& root, const std::string& fileName, bool recurse) {
    const std::string base = withBackslash(root);
    std::vector<simwin::FindData> files;
    simwin::findFiles(base + fileName, simwin::FIND_FILES, &files);
    if (!files.empty()) return base + files.front().name;
    if (!recurse) return "";
    std::vector<std::string> subfolders;
    try {
        subfolders = SubFolders(base);
    } catch (const ZarbPatchError&) {
        return "";  // a folder that cannot be opened holds nothing
    }
    for (const auto& sub : subfolders) {
        const bool skipped = sub.find("system32\\dllcache") != std::string::npos ||
                             sub.find("ServicePackFiles\\i386") != std::string::npos ||
                             !IsNotDollarFolder(lastComponent(sub));
        if (!skipped) {
            const std::string found = FindFileInTree(sub, fileName, true);
            if (!found.empty()) return found;
        }
        DoEvents();
    }
    return "";
}

bool IsNotDollarFolder(const std::string& name) {
    return !(!name.empty() && name.front() == '$' && name.back() == '$');
}

int16_t CompareVersions(const std::string& first, const std::string& second) {
    const std::vector<std::string> a = split(first, '.');
    const std::vector<std::string> b = split(second, '.');
    if (a.size() > 32767 || b.size() > 32767) RaiseError(kErrOverflow);  // the part counts are 16-bit
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const double x = versionPart(a[i]);
        const double y = versionPart(b[i]);
        if (x > y) return 1;
        if (x < y) return 2;
    }
    if (a.size() > b.size()) return 1;
    if (b.size() > a.size()) return 2;
    return 0;
}

bool IsFixedDrive(const std::string& root) { return simwin::getDriveType(root) == simwin::DRIVE_FIXED; }

}  // namespace zarbpatch
