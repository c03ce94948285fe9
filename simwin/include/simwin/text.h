// Text and file helpers every module needs.
#pragma once

#include <string>
#include <string_view>

namespace simwin {

// ANSI (default Windows-1252, the machine's ansi_codepage) and OEM (437)
// code pages <-> UTF-8. Unmappable characters become '?'.
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);
std::string oemToUtf8(std::string_view oem);
std::string utf8ToOem(std::string_view utf8);
std::string utf16leToUtf8(std::string_view bytes);
std::string utf8ToUtf16le(std::string_view utf8);

// Writes the whole content to a temporary file in the same folder, flushes it
// to disk and renames it over hostPath: readers see the old or the new file,
// never a part. Returns false (errno kept, temporary file removed) on failure.
bool writeFileAtomic(const std::string& hostPath, std::string_view content);

// Case-insensitive comparison of ASCII letters (Windows names).
bool iequals(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);

}  // namespace simwin
