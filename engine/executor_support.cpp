#include "executor_support.h"

#include <cctype>
#include <climits>
#include <dirent.h>
#include <memory>
#include <string>

#include <simwin/paths.h>

bool IsAbsoluteWindowsPath(const wxString& path)
{
    if (path.empty()) {
        return false;
    }
    const wxUniChar first = path[0];
    if (first == '/' || first == '\\') {
        return true;
    }
    return path.length() >= 2 && first.IsAscii() && std::isalpha(static_cast<int>(first.GetValue())) &&
           path[1] == ':';
}

void SplitInstallerPath(const wxString& filePath, const wxString& workingDir, wxString& folder,
                        wxString& pattern)
{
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

namespace {

bool MatchFrom(const wxString& pattern, size_t p, const wxString& name, size_t n)
{
    // Greedy match with one backtracking point for the last '*' seen.
    size_t starP = wxString::npos;
    size_t starN = 0;
    while (n < name.length()) {
        if (p < pattern.length() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.length() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != wxString::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.length() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.length();
}

}  // namespace

bool MatchesWildcard(const wxString& pattern, const wxString& name)
{
    return MatchFrom(pattern.Lower(), 0, name.Lower(), 0);
}

std::vector<wxString> FindMatchingEntries(const wxString& windowsFolder, const wxString& pattern,
                                          size_t limit)
{
    std::vector<wxString> matches;
    const std::string host = simwin::toHostPath(windowsFolder.utf8_string());
    if (host.empty() || limit == 0) {
        return matches;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host.c_str()), ::closedir);
    if (!dir) {
        return matches;
    }
    const wxString effective = pattern.empty() ? wxString(wxS("*")) : pattern;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string raw = entry->d_name;
        if (raw == "." || raw == "..") {
            continue;
        }
        const wxString name = wxString::FromUTF8(raw);
        if (MatchesWildcard(effective, name)) {
            matches.push_back(name);
            if (matches.size() >= limit) {
                break;
            }
        }
    }
    return matches;
}

uint32_t ParseDwordAsAtoi(const wxString& text)
{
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

wxString CollapseDoubledBackslashes(const wxString& command)
{
    const wxString uncStart = wxS("\"\\\\");
    const size_t keep = command.StartsWith(uncStart) ? uncStart.length() : 0;
    wxString rest = command.Mid(keep);
    rest.Replace(wxS("\\\\"), wxS("\\"), true);
    return command.Left(keep) + rest;
}
