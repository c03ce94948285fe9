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

// The machine's code pages (settings ansi_codepage and oem_codepage; 1252 and
// 437 when no machine exists yet, so converting text never creates one).
unsigned ansiCodePage();
unsigned oemCodePage();

// Conversions for an explicit code page: 1252, 437 and 65001 (UTF-8) are
// known; any other number is treated as 1252.
std::string codePageToUtf8(unsigned codePage, std::string_view bytes);
std::string utf8ToCodePage(unsigned codePage, std::string_view utf8);

// Writes the whole content to a temporary file in the same folder, flushes it
// to disk and renames it over hostPath: readers see the old or the new file,
// never a part. Returns false (errno kept, temporary file removed) on failure.
bool writeFileAtomic(const std::string& hostPath, std::string_view content);

// Reads a whole host file into *bytes. False when it cannot be opened or a
// read fails part-way (a stream copy would hand back a part as if it were
// all); *bytes is left unchanged then.
bool readWholeFile(const std::string& hostPath, std::string* bytes);

// Case-insensitive comparison of ASCII letters (Windows names).
bool iequals(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
// Case-insensitive ordering (Windows sorts names this way): <0, 0, >0.
int icompare(std::string_view a, std::string_view b);

}  // namespace simwin
