// File versions: the version resource (VS_VERSIONINFO) of a program file.
//
// Reading follows the published Portable Executable layout: the resource
// directory's RT_VERSION entry, its fixed file information and the
// FileVersion text of its first string table. Only the headers and the
// pieces they lead to are read, so a program file of any size (an installer
// of hundreds of MB) has its version read in a few small reads. Every offset
// is checked against the file and its section, so a truncated or hostile
// file gives "no version", never a wrong read.
// writeVersionedProgram makes a small valid 32-bit PE file that holds only
// such a resource, for fixtures (`simwin mkpe`).
#pragma once

#include "simwin/registry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace simwin {

constexpr DWORD ERROR_BAD_FORMAT = 11;                 // not a program file
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;  // a version resource that cannot be read
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;  // no version resource

struct FileVersionInfo {
    std::array<uint16_t, 4> fileVersion{};     // dwFileVersionMS/LS
    std::array<uint16_t, 4> productVersion{};  // dwProductVersionMS/LS
    std::string fileVersionText;               // the FileVersion string ("" when none)
};

// GetFileVersionInfo + VerQueryValue.
DWORD getFileVersionInfo(const std::string& path, FileVersionInfo* info);

// The file version "a.b.c.d" from the fixed information, as the scripting
// file-system object's GetFileVersion gives it; empty for a file without one
// (or a missing file).
std::string getFileVersion(const std::string& path);

// "1.2.3.4" (one to four numbers up to 65535; missing parts are 0).
std::optional<std::array<uint16_t, 4>> parseVersionNumbers(const std::string& text);

// Writes (atomically, creating missing folders) a PE file whose fixed file
// and product versions are `version` and whose FileVersion and
// ProductVersion strings are its text. A name ending in ".dll" is marked as
// a library. Returns ERROR_INVALID_PARAMETER for a version text that
// parseVersionNumbers refuses, else a file error.
DWORD writeVersionedProgram(const std::string& path, const std::string& version);

}  // namespace simwin
