#include "executor_support.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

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

// The file system's own wildcard forms: a '*' before a dot stops at the
// name's last dot, a '?' may match nothing at a dot or at the end, and a dot
// before a wildcard or at the end may match the end of a name without one.
const wxUniChar DOS_STAR(0xE000);
const wxUniChar DOS_QM(0xE001);
const wxUniChar DOS_DOT(0xE002);

wxString TranslateWildcards(const wxString& pattern)
{
    if (pattern == wxS("*.*")) {
        return wxS("*");  // every name, with or without an extension
    }
    wxString out;
    for (size_t i = 0; i < pattern.length(); ++i) {
        const wxUniChar c = pattern[i];
        const wxUniChar next = i + 1 < pattern.length() ? pattern[i + 1] : wxUniChar(0);
        if (c == '?') {
            out += DOS_QM;
        } else if (c == '.' && (next == '?' || next == '*' || next == 0)) {
            out += DOS_DOT;
        } else if (c == '*' && next == '.') {
            out += DOS_STAR;
        } else {
            out += c;
        }
    }
    return out;
}

class WildcardMatcher {
public:
    WildcardMatcher(const wxString& pattern, const wxString& name)
        : m_pattern(pattern), m_name(name), m_lastDot(name.rfind('.')),
          m_seen((pattern.length() + 1) * (name.length() + 1), -1)
    {
    }

    bool Match(size_t p, size_t n)
    {
        int8_t& seen = m_seen[p * (m_name.length() + 1) + n];
        if (seen < 0) {
            seen = Step(p, n) ? 1 : 0;
        }
        return seen == 1;
    }

private:
    bool Step(size_t p, size_t n)
    {
        const size_t end = m_name.length();
        if (p == m_pattern.length()) {
            return n == end;
        }
        const wxUniChar c = m_pattern[p];
        if (c == '*') {
            for (size_t k = n; k <= end; ++k) {
                if (Match(p + 1, k)) {
                    return true;
                }
            }
            return false;
        }
        if (c == DOS_STAR) {
            const size_t limit = (m_lastDot != wxString::npos && m_lastDot >= n) ? m_lastDot : end;
            for (size_t k = n; k <= limit; ++k) {
                if (Match(p + 1, k)) {
                    return true;
                }
            }
            return false;
        }
        if (c == DOS_QM) {
            if (n == end || m_name[n] == '.') {
                return Match(p + 1, n);
            }
            return Match(p + 1, n + 1);
        }
        if (c == DOS_DOT) {
            if (n == end) {
                return Match(p + 1, n);
            }
            return m_name[n] == '.' && Match(p + 1, n + 1);
        }
        return n < end && m_name[n] == c && Match(p + 1, n + 1);
    }

    const wxString& m_pattern;
    const wxString& m_name;
    const size_t m_lastDot;
    std::vector<int8_t> m_seen;
};

}  // namespace

bool MatchesWildcard(const wxString& pattern, const wxString& name)
{
    const wxString translated = TranslateWildcards(pattern.Lower());
    const wxString lowered = name.Lower();
    return WildcardMatcher(translated, lowered).Match(0, 0);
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
