// GetOS, GetOSServicePack and GetServicePackNumber from GetVersionExA, and
// the public catalog's number of the service pack.
#include "os_detect.h"

#include "data_files.h"
#include "numbers.h"
#include "product_detection.h"
#include "shared_state.h"
#include "zarbpatch_error.h"

#include "simwin/text.h"
#include "simwin/version.h"

namespace zarbpatch {

namespace {

// The first 14 characters of the service-pack field, NULs included.
std::string first14(const simwin::OsVersionInfoA& info) { return std::string(info.szCSDVersion, 14); }

}  // namespace

std::string GetOS() {
    simwin::OsVersionInfoA info;  // zero-filled, size 148
    if (!simwin::getVersionExA(&info)) return "Unknown";
    if (const char* known = simwin::windowsVersionName(info.dwMajorVersion, info.dwMinorVersion)) return known;
    return info.dwMajorVersion == 5 ? "Error" : "Not Supported";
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

XmlNode CatalogServicePack(const std::string& name) { return CatalogServicePackId(msSecureDoc(), name); }

int16_t ServicePackNumber(const XmlNode& servicePackId) { return WholePart16(ReadNumber(servicePackId.text())); }

std::string FailureText(const std::string& label, const std::exception& failure) {
    const auto* own = dynamic_cast<const ZarbPatchError*>(&failure);
    return label + (own ? own->description() : std::string(failure.what()));
}

int16_t GetServicePackID() {
    // Each step's failure has its own message; reading the number names the
    // system it looked for.
    const char* label = "lblGetServicePackID:";
    std::string os;
    std::string servicePack;
    bool reading = false;
    try {
        os = Detectors().GetOS();
        label = "lblGSPID_GOSSP:";
        servicePack = Detectors().GetOSServicePack();
        const XmlNode id = CatalogServicePack(os + " " + servicePack);
        label = "lblNoX:";
        reading = true;
        return ServicePackNumber(id);
    } catch (const std::exception& failure) {
        ShowMessage(FailureText(label, failure) + (reading ? " " + os + " " + servicePack : ""));
        return 0;
    }
}

}  // namespace zarbpatch
