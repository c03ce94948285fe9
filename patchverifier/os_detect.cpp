// GetOS, GetOSServicePack and GetServicePackNumber from GetVersionExA.
#include "os_detect.h"

#include <simwin/text.h>
#include <simwin/version.h>

namespace zarbpatch {

namespace {

// The first 14 characters of the service-pack field, NULs included.
std::string first14(const simwin::OsVersionInfoA& info) { return std::string(info.szCSDVersion, 14); }

}  // namespace

std::string GetOS() {
    simwin::OsVersionInfoA info;  // zero-filled, size 148
    if (!simwin::getVersionExA(&info)) return "Unknown";
    if (info.dwMajorVersion == 4) return info.dwMinorVersion == 0 ? "Windows NT" : "Not Supported";
    if (info.dwMajorVersion == 5) {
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
    }
    return "Not Supported";
}

std::string GetOSServicePack() {
    simwin::OsVersionInfoA info;
    if (!simwin::getVersionExA(&info)) return "Unknown";
    if (info.szCSDVersion[0] == '\0') return "Gold";
    // A text shorter than 14 characters would carry the field's NULs into
    // the catalog query, the log and the messages: it ends at the first.
    std::string text = first14(info);
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return simwin::ansiToUtf8(text);
}

int16_t GetServicePackNumber() {
    simwin::OsVersionInfoA info;
    if (!simwin::getVersionExA(&info)) return 0;
    const char last = first14(info).back();
    return (last >= '0' && last <= '9') ? static_cast<int16_t>(last - '0') : 0;
}

}  // namespace zarbpatch
