// Small rules of an installation run that need no run state: Windows path
// tests, the installer file search, registry number parsing and the resume
// command's backslash folding.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace quorvane {

// As Windows programs decide it: a leading slash or backslash, or a drive
// letter and a colon.
bool IsAbsoluteWindowsPath(const wxString& path);

// Splits an installer path at its last backslash into the folder to search
// and the file-name pattern; a relative path's folder lies under workingDir.
void SplitInstallerPath(const wxString& filePath, const wxString& workingDir, wxString& folder, wxString& pattern);

// Windows wildcard match, ignoring case: '*' any run, '?' any one character
// (or none at a dot or the end), "*.*" every name, "*." names without a dot.
bool MatchesWildcard(const wxString& pattern, const wxString& name);

// Names of the entries (files, folders, hidden ones) of a Windows folder that
// match the pattern, in the file system's order, at most `limit` of them. An
// empty pattern matches every entry; a missing folder has none. A pattern
// without wildcards is looked up by name, without reading the folder.
std::vector<wxString> FindMatchingEntries(const wxString& windowsFolder, const wxString& pattern, size_t limit);

// The number a registry value of type "number" gets, read as the C runtime's
// atoi does on Windows: leading white space and one sign, digits up to the
// first other character, 0 without digits, saturated to the 32-bit signed
// range, then taken as the DWORD's bits ("-1" gives 0xFFFFFFFF).
uint32_t ParseDwordAsAtoi(const wxString& text);

// Replaces every pair of backslashes by one, scanning from the left without
// rescanning; a leading "\\" of a quoted UNC program path (the text begins
// with a double quote and two backslashes) is kept.
wxString CollapseDoubledBackslashes(const wxString& command);

}  // namespace quorvane
