// GetOS, GetOSServicePack and GetServicePackNumber from the version values a
// simulated machine keeps in its registry.
#include "os_detect.h"
#include "detection_fixture.h"

#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace zarbpatch;

using namespace simwin;
using simwin::testing::TempMachine;

using test_support::SetWindowsVersion;

TEST(GetOS, NamesTheSystemByItsVersion) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"4.0", "Windows NT"},    {"4.10", "Not Supported"},      {"4.90", "Not Supported"}, {"5.0", "Windows 2000"},
        {"5.1", "Windows XP"},    {"5.2", "Windows Server 2003"}, {"5.3", "Error"},          {"6.0", "Not Supported"},
        {"6.1", "Not Supported"}, {"3.51", "Not Supported"},      {std::nullopt, "Unknown"}, {"five", "Unknown"},
    };
    TempMachine m;
    for (const auto& [version, name] : cases) {
        SetWindowsVersion(version, "Service Pack 1");
        EXPECT_EQ(GetOS(), name) << version.value_or("<absent>");
    }
}

TEST(GetOSServicePack, TextAndNumber) {
    struct Case {
        std::optional<std::string> csd;
        const char* text;
        int number;
    };
    const Case cases[] = {
        {"Service Pack 2", "Service Pack 2", 2},
        {"Service Pack 6a", "Service Pack 6", 6},  // cut at 14 characters
        {"Service Pack 1a", "Service Pack 1", 1},
        {"Service Pack 10", "Service Pack 1", 1},
        {"", "Gold", 0},
        {std::nullopt, "Gold", 0},
        {"SP3", "SP3", 0},  // shorter than 14: its 14th character is a NUL
        {"Service Pack x", "Service Pack x", 0},
        {"Beta 2 Refresh", "Beta 2 Refresh", 0},
    };
    TempMachine m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csd.value_or("<absent>"));
        SetWindowsVersion("5.1", c.csd);
        EXPECT_EQ(GetOSServicePack(), c.text);
        EXPECT_EQ(GetServicePackNumber(), c.number);
    }
    SetWindowsVersion(std::nullopt, "Service Pack 2");
    EXPECT_EQ(GetOSServicePack(), "Unknown");
    EXPECT_EQ(GetServicePackNumber(), 0);
}

}  // namespace
