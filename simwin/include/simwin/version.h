// The version of the simulated Windows (GetVersionExA).
//
// The machine names its version in the registry, where Windows keeps it too:
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion (the 64-bit view, the
// machine's own), values CurrentVersion ("major.minor", e.g. "5.1"),
// CurrentBuildNumber and CSDVersion ("Service Pack 2"; absent or empty: no
// service pack). A test makes the machine Windows NT 4.0 with
//   simwin reg add "HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion" /v CurrentVersion /d 4.0 /f
// A fresh machine is Windows 7 Service Pack 1 (6.1.7601).
#pragma once

#include <cstdint>

namespace simwin {

constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

// OSVERSIONINFOA: szCSDVersion holds the service-pack text in the ANSI code
// page, NUL-filled to its 128 bytes (at most 127 characters are kept).
struct OsVersionInfoA {
    uint32_t dwOSVersionInfoSize = 148;
    uint32_t dwMajorVersion = 0;
    uint32_t dwMinorVersion = 0;
    uint32_t dwBuildNumber = 0;
    uint32_t dwPlatformId = 0;
    char szCSDVersion[128] = {};
};

// GetVersionExA: false (and *info left as it was) when the machine names no
// readable version: CurrentVersion missing, or not two numbers joined by a
// dot. dwPlatformId is VER_PLATFORM_WIN32_NT, except on a machine made a
// Windows 95 family system: no CurrentVersion value, and instead
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion VersionNumber ("4.00.950",
// major.minor.build) with SubVersionNumber as the service pack; that gives
// VER_PLATFORM_WIN32_WINDOWS.
bool getVersionExA(OsVersionInfoA* info);

// GetVersion: major version in the low byte, minor in the next, the build
// number in the high word with its top bit clear (the Windows NT family,
// which every machine here is); 0 when the machine names no readable version.
uint32_t getVersion();

// The name of the Windows that shipped as version major.minor, whatever its
// platform: "Windows NT" (4.0), "Windows 2000" (5.0), "Windows XP" (5.1),
// "Windows Server 2003" (5.2); null for any other version.
const char* windowsVersionName(uint32_t major, uint32_t minor);

}  // namespace simwin
