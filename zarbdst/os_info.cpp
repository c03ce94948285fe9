#include "os_info.h"

#include "simwin/version.h"

#include <cstdio>
#include <cstring>

namespace zarbdst {

namespace {

const char* NameOf(const simwin::OsVersionInfoA& info) {
    // The platform is not looked at: a 4.0 of either family is Windows NT.
    switch (info.dwMajorVersion) {
        case 4:
            return info.dwMinorVersion == 0 ? "Windows NT" : "Not Supported";
        case 5:
            switch (info.dwMinorVersion) {
                case 0:
                    return "Windows 2000";
                case 1:
                    return "Windows XP";
                case 2:
                    return "Windows Server 2003";
                default:
                    return "Error";
            }
        default:
            return "Not Supported";
    }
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
