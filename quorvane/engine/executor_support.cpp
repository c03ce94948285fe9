#include "executor_support.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "simwin/files.h"

namespace quorvane {

bool IsAbsoluteWindowsPath(const wxString& path) {
    if (path.empty()) {
        return false;
    }
    const wxUniChar first = path[0];
    if (first == '/' || first == '\\') {
        return true;
    }
    return path.length() >= 2 && first.IsAscii() && std::isalpha(static_cast<int>(first.GetValue())) && path[1] == ':';
}

void SplitInstallerPath(const wxString& filePath, const wxString& workingDir, wxString& folder, wxString& pattern) {
    const int slash = filePath.Find('\\', true);
    if (slash == wxNOT_FOUND) {
        pattern = filePath;
        folder.clear();
    } else {
        pattern = filePath.Mid(static_cast<size_t>(slash) + 1);
        folder = filePath.Left(static_cast<size_t>(slash));
    }
    if (!IsAbsoluteWindowsPath(filePath)) {
        folder = workingDir + wxS("\\") + folder;
    }
}

bool MatchesWildcard(const wxString& pattern, const wxString& name) {
    return simwin::matchesWildcard(pattern.utf8_string(), name.utf8_string());
}

std::vector<wxString> FindMatchingEntries(const wxString& windowsFolder, const wxString& pattern, size_t limit) {
    std::vector<wxString> matches;
    if (windowsFolder.empty() || limit == 0) {
        return matches;
    }
    const wxString effective = pattern.empty() ? wxString(wxS("*")) : pattern;
    std::vector<simwin::FindData> found;
    simwin::findFiles((windowsFolder + wxS("\\") + effective).utf8_string(),
                      simwin::FIND_FILES | simwin::FIND_FOLDERS | simwin::FIND_HIDDEN | simwin::FIND_SYSTEM, &found);
    for (const simwin::FindData& entry : found) {
        if (matches.size() >= limit) {
            break;
        }
        matches.push_back(wxString::FromUTF8(entry.name));
    }
    return matches;
}

uint32_t ParseDwordAsAtoi(const wxString& text) {
    size_t i = 0;
    const size_t length = text.length();
    auto isSpace = [](wxUniChar c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (i < length && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a magnitude, stopping once it is beyond the int range.
    long long magnitude = 0;
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        if (magnitude <= limit) {
            magnitude = magnitude * 10 + (static_cast<int>(text[i].GetValue()) - '0');
        }
        ++i;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) {
        value = INT_MAX;
    } else if (value < INT_MIN) {
        value = INT_MIN;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(value));
}

wxString CollapseDoubledBackslashes(const wxString& command) {
    const wxString uncStart = wxS("\"\\\\");
    const size_t keep = command.StartsWith(uncStart) ? uncStart.length() : 0;
    wxString rest = command.Mid(keep);
    rest.Replace(wxS("\\\\"), wxS("\\"), true);
    return command.Left(keep) + rest;
}

}  // namespace quorvane
