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

}  // namespace

bool getVersionExA(OsVersionInfoA* info) {
    if (!info) return false;
    HKEY key = nullptr;
    if (regOpenKeyEx(HKEY_LOCAL_MACHINE, kVersionKey, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    const std::string version = ansiValue(key, "CurrentVersion");
    const std::string build = ansiValue(key, "CurrentBuildNumber");
    const std::string servicePack = ansiValue(key, "CSDVersion");
    regCloseKey(key);

    const size_t dot = version.find('.');
    uint32_t major = 0, minor = 0, buildNumber = 0;
    if (dot == std::string::npos || !parseNumber(version.substr(0, dot), &major) ||
        !parseNumber(version.substr(dot + 1), &minor)) {
        return false;
    }
    if (!parseNumber(build, &buildNumber)) buildNumber = 0;

    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = buildNumber;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::memcpy(info->szCSDVersion, servicePack.data(),
                std::min(servicePack.size(), sizeof info->szCSDVersion - 1));
    return true;
}

uint32_t getVersion() {
    OsVersionInfoA info;
    if (!getVersionExA(&info)) return 0;
    return (info.dwMajorVersion & 0xFF) | (info.dwMinorVersion & 0xFF) << 8 | (info.dwBuildNumber & 0x7FFF) << 16;
}

}  // namespace simwin
