#include "os_info.h"

#include "simwin/version.h"

#include <cstdio>
#include <cstring>

namespace zarbdst {

namespace {

const char* NameOf(const simwin::OsVersionInfoA& info) {
    // The platform is not looked at: a 4.0 of either family is Windows NT.
    if (const char* known = simwin::windowsVersionName(info.dwMajorVersion, info.dwMinorVersion)) return known;
    return info.dwMajorVersion == 5 ? "Error" : "Not Supported";
}

}  // namespace

bool GetOsName(char* buffer) {
    simwin::OsVersionInfoA info;
    const bool ok = simwin::getVersionExA(&info);
    std::snprintf(buffer, kOsNameSize, "%s", ok ? NameOf(info) : "Unknown");
    return ok;
}

bool GetServicePack(char* buffer) {
    simwin::OsVersionInfoA info;
    std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
    const bool ok = simwin::getVersionExA(&info);
    const char* text = !ok ? "Unknown" : info.szCSDVersion[0] != '\0' ? info.szCSDVersion : "Gold";
    std::snprintf(buffer, kServicePackSize, "%s", text);
    return ok;
}

}  // namespace zarbdst
