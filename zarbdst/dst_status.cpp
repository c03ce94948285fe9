#include "dst_status.h"

#include "console_runner.h"
#include "os_info.h"

#include "simwin/paths.h"

#include <cstring>

namespace zarbdst {

const char* const kExpectedRule = "02:0:2:03 02:0:1:11";

namespace {

std::string QuotedTool() { return "\"" + TimeZoneToolPath() + "\""; }

}  // namespace

bool LoadTextResource(uint32_t resourceId, const simwin::ResId& resourceType, std::string* text) {
    const simwin::HRSRC found = simwin::findResource(simwin::ResId(resourceId), resourceType);
    if (found == nullptr) return false;
    const simwin::HGLOBAL loaded = simwin::loadResource(found);
    if (loaded == nullptr) return false;
    const void* bytes = simwin::lockResource(loaded);
    if (bytes == nullptr) return false;
    const uint32_t size = simwin::sizeofResource(found);
    if (size == 0) return false;
    text->assign(static_cast<const char*>(bytes), size);
    return true;
}

std::string AppName() {
    const std::string path = simwin::getModuleFileName();
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string TimeZoneToolPath() {
    const std::string module = simwin::getModuleFileName();
    const size_t slash = module.rfind('\\');
    return (slash == std::string::npos ? std::string() : module.substr(0, slash)) + "\\patches\\timezone.exe";
}

bool ReportIsExpected(const std::string& report, const std::string& expected) {
    const std::string text(report.c_str());  // up to the first zero byte
    return text.size() >= expected.size() && text.compare(0, expected.size(), expected) == 0;
}

DstStatus QueryDstStatus() {
    DstStatus status;
    char osName[kOsNameSize];
    GetOsName(osName);
    status.operatingSystem = std::string("Operating System: ") + osName;
    char servicePack[kServicePackSize];
    GetServicePack(servicePack);
    status.servicePack = std::string("Service Pack: ") + servicePack;

    std::string report;
    {
        CConsoleRunner runner;
        runner.Run(QuotedTool() + " /g", &report, nullptr);
    }
    std::string expected;
    LoadTextResource(IDR_EXPECTED_REPORT, simwin::ResId("String"), &expected);
    // Without the expected text nothing can be found up to date (an empty
    // text would match any report).
    const bool updated = !expected.empty() && ReportIsExpected(report, expected);
    status.dstStatus = std::string("Daylight Savings Time Status: ") + (updated ? "Updated!" : "Not Updated!");
    status.updateEnabled = !updated;
    return status;
}

int32_t ApplyExpectedRule() {
    CConsoleRunner runner;
    std::string output;
    return runner.Run(QuotedTool() + " /s " + kExpectedRule, &output, nullptr);
}

std::string UpdateResultText(int32_t result) { return result == 0 ? "Update Successfull" : "Update Failed!"; }

}  // namespace zarbdst
