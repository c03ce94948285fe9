#include "file_system.h"

#include "simwin/drives.h"
#include "simwin/file_version.h"
#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/system_folders.h"
#include "simwin/text.h"
#include "zarbpatch_error.h"

namespace zarbpatch {

namespace {

// The text files read by lines: the medium's content file, whose approval
// line may run to megabytes, and dxdiag's report (some tens of kilobytes).
constexpr size_t kMaxTextFileBytes = size_t(16) << 20;

}  // namespace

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
    if (const simwin::DWORD rc =
            simwin::findFiles(base + "*", simwin::FIND_FOLDERS | simwin::FIND_HIDDEN | simwin::FIND_SYSTEM, &entries)) {
        RaiseFileError(rc);
    }
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(base + e.name);
    return paths;
}

std::vector<std::string> ReadTextLines(const std::string& path) {
    std::string bytes;
    if (const simwin::DWORD rc = simwin::readFile(path, &bytes, nullptr, kMaxTextFileBytes)) RaiseFileError(rc);
    const std::string text = simwin::ansiToUtf8(bytes);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find_first_of("\r\n"); end != std::string::npos; end = text.find_first_of("\r\n", start)) {
        lines.emplace_back(text, start, end - start);
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
    return lines;
}

}  // namespace zarbpatch
