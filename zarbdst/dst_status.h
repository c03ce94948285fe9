// What the status dialog shows and does, apart from the window: the
// machine's daylight-saving-time rule read and set through the time-zone
// tool in the "patches" folder beside the program, compared with the
// expected report the program carries as resource "String" 129.
#pragma once

#include "simwin/resources.h"

#include <cstdint>
#include <string>

namespace zarbdst {

// Resources of the program.
constexpr uint32_t IDR_EXPECTED_REPORT = 129;  // type "String"
constexpr uint32_t IDR_AGREEMENT = 131;        // type "RTF"
constexpr uint32_t IDI_PROGRAM_ICON = 128;     // type RT_GROUP_ICON, PNG data
constexpr uint32_t IDB_LOGO = 135;             // type RT_BITMAP, PNG data
constexpr uint32_t RT_BITMAP = 2;
constexpr uint32_t RT_GROUP_ICON = 14;

// The begin and end rule the update sets.
extern const char* const kExpectedRule;  // "02:0:2:03 02:0:1:11"

// The texts and button state of one look at the machine.
struct DstStatus {
    std::string operatingSystem;  // "Operating System: Windows NT"
    std::string servicePack;      // "Service Pack: Service Pack 6a"
    std::string dstStatus;        // "Daylight Savings Time Status: Updated!" or "... Not Updated!"
    bool updateEnabled = false;   // the rule is not the expected one
};

// FindResource, LoadResource, LockResource, SizeofResource: text receives
// exactly the resource's bytes; false (text unchanged) when a step fails.
bool LoadTextResource(uint32_t resourceId, const simwin::ResId& resourceType, std::string* text);

// The application's name: the program file's name without its extension
// (the title of message boxes without a caption).
std::string AppName();

// The program's folder (its path cut at the last backslash) joined with
// "\patches\timezone.exe".
std::string TimeZoneToolPath();

// Whether the tool's report, read as text up to its first zero byte, begins
// with the expected report byte for byte.
bool ReportIsExpected(const std::string& report, const std::string& expected);

// Names the system and its service pack and asks the tool ("/g") for the
// rule.
DstStatus QueryDstStatus();

// Sets the expected rule through the tool ("/s BEGIN END"): the tool's exit
// code, -1 when it does not start.
int32_t ApplyExpectedRule();

// "Update Successfull" for 0, "Update Failed!" for anything else.
std::string UpdateResultText(int32_t result);

}  // namespace zarbdst
