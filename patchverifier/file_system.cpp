#include "file_system.h"

#include "simwin/drives.h"
#include "simwin/file_version.h"
#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/system_folders.h"
#include "simwin/text.h"
#include "zarbpatch_error.h"

namespace zarbpatch {

bool FileExists(const std::string& path) { return simwin::fileExists(path); }

bool FolderExists(const std::string& path) { return simwin::isDirectory(path); }

std::string GetFileVersion(const std::string& path) { return simwin::getFileVersion(path); }

std::string SystemFolder() { return simwin::getSystemDirectory(); }

uint64_t AvailableSpace(const std::string& path) {
    uint64_t available = 0, total = 0, totalFree = 0;
    simwin::DWORD error = 0;
    if (!simwin::getDiskFreeSpaceEx(path, &available, &total, &totalFree, &error)) RaiseFileError(error);
    return available;
}

std::vector<std::string> DriveLetters() {
    std::vector<std::string> letters;
    for (const auto& d : simwin::listDrives()) letters.emplace_back(1, d.letter);
    return letters;
}

std::vector<std::string> SubFolders(const std::string& folder) {
    std::string base = simwin::getFullPathName(folder);
    if (!simwin::isDirectory(base)) RaiseError(kErrPathNotFound);
    if (base.back() != '\\') base += '\\';
    std::vector<simwin::FindData> entries;
    if (const simwin::DWORD rc = simwin::findFiles(
            base + "*", simwin::FIND_FOLDERS | simwin::FIND_HIDDEN | simwin::FIND_SYSTEM, &entries)) {
        RaiseFileError(rc);
    }
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(base + e.name);
    return paths;
}

std::vector<std::string> ReadTextLines(const std::string& path) {
    std::string bytes;
    if (const simwin::DWORD rc = simwin::readFile(path, &bytes)) RaiseFileError(rc);
    const std::string text = simwin::ansiToUtf8(bytes);
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace zarbpatch
