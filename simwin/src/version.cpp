#include "simwin/version.h"

#include "simwin/registry.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace simwin {
namespace {

const char* const kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// Where the Windows 95 family keeps its version ("4.00.950"), read when the
// machine names no NT version.
const char* const kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A whole decimal number of 32 bits and nothing else.
bool parseNumber(const std::string& text, uint32_t* value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

// The value as ANSI bytes without its terminating zeros; empty when absent or
// not a string.
std::string ansiValue(HKEY key, const std::string& name) {
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
    if (regQueryValueExA(key, name, &type, &data) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    std::string text(data.begin(), data.end());
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// "major.minor" into its two numbers.
bool parseVersion(const std::string& version, uint32_t* major, uint32_t* minor) {
    const size_t dot = version.find('.');
    return dot != std::string::npos && parseNumber(version.substr(0, dot), major) &&
           parseNumber(version.substr(dot + 1), minor);
}

struct VersionValues {
    std::string version;  // "major.minor"
    std::string build;
    std::string servicePack;
    uint32_t platform = VER_PLATFORM_WIN32_NT;
};

bool readValues(const char* keyPath, const char* version, const char* build, const char* servicePack,
                VersionValues* values) {
    HKEY key = nullptr;
    if (regOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return false;
    values->version = ansiValue(key, version);
    values->build = *build ? ansiValue(key, build) : std::string();
    values->servicePack = ansiValue(key, servicePack);
    regCloseKey(key);
    return !values->version.empty();
}

// The Windows 95 family: "4.00.950" holds the build as its third part, the
// service pack is the SubVersionNumber (" C").
bool readWindowsValues(VersionValues* values) {
    if (!readValues(kWindowsKey, "VersionNumber", "", "SubVersionNumber", values)) return false;
    const size_t second = values->version.find('.', values->version.find('.') + 1);
    if (second != std::string::npos) {
        values->build = values->version.substr(second + 1);
        values->version.resize(second);
    }
    values->platform = VER_PLATFORM_WIN32_WINDOWS;
    return true;
}

}  // namespace

bool getVersionExA(OsVersionInfoA* info) {
    if (!info) return false;
    VersionValues values;
    if (!readValues(kVersionKey, "CurrentVersion", "CurrentBuildNumber", "CSDVersion", &values) &&
        !readWindowsValues(&values)) {
        return false;
    }
    const std::string& servicePack = values.servicePack;
    uint32_t major = 0, minor = 0, buildNumber = 0;
    if (!parseVersion(values.version, &major, &minor)) return false;
    if (!parseNumber(values.build, &buildNumber)) buildNumber = 0;

    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = buildNumber;
    info->dwPlatformId = values.platform;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::memcpy(info->szCSDVersion, servicePack.data(), std::min(servicePack.size(), sizeof info->szCSDVersion - 1));
    return true;
}

const char* windowsVersionName(uint32_t major, uint32_t minor) {
    struct Known {
        uint32_t major;
        uint32_t minor;
        const char* name;
    };
    static constexpr Known kKnown[] = {
        {4, 0, "Windows NT"},
        {5, 0, "Windows 2000"},
        {5, 1, "Windows XP"},
        {5, 2, "Windows Server 2003"},
    };
    for (const Known& k : kKnown) {
        if (k.major == major && k.minor == minor) return k.name;
    }
    return nullptr;
}

uint32_t getVersion() {
    OsVersionInfoA info;
    if (!getVersionExA(&info)) return 0;
    return (info.dwMajorVersion & 0xFF) | (info.dwMinorVersion & 0xFF) << 8 | (info.dwBuildNumber & 0x7FFF) << 16;
}

}  // namespace simwin
