// The system's name and service pack as ZARBDST names them, from the
// version the machine's registry holds.
#include "os_info.h"

#include "simwin/test_machine.h"
#include "simwin/test_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using namespace zarbdst;

namespace {

const char* const kNtKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

using simwin::testing::setMachineString;

struct NameCase {
    std::optional<std::string> version;
    const char* name;
    bool ok;
};

TEST(OsName, EveryVersionHasItsName) {
    simwin::testing::TempMachine m;
    for (const NameCase& c : {
             NameCase{"4.0", "Windows NT", true},
             NameCase{"4.10", "Not Supported", true},
             NameCase{"4.90", "Not Supported", true},
             NameCase{"5.0", "Windows 2000", true},
             NameCase{"5.1", "Windows XP", true},
             NameCase{"5.2", "Windows Server 2003", true},
             NameCase{"5.3", "Error", true},
             NameCase{"6.0", "Not Supported", true},
             NameCase{"6.1", "Not Supported", true},
             NameCase{"3.51", "Not Supported", true},
             NameCase{std::nullopt, "Unknown", false},
             NameCase{"five", "Unknown", false},
         }) {
        SCOPED_TRACE(c.version.value_or("<none>"));
        setMachineString(kNtKey, "CurrentVersion", c.version);
        char buffer[kOsNameSize];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetOsName(buffer), c.ok);
        EXPECT_STREQ(buffer, c.name);
    }
}

TEST(OsName, AWindows95Family40IsWindowsNtToo) {
    simwin::testing::TempMachine m;
    setMachineString(kNtKey, "CurrentVersion", std::nullopt);
    setMachineString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.00.950");
    char buffer[kOsNameSize];
    EXPECT_TRUE(GetOsName(buffer));
    EXPECT_STREQ(buffer, "Windows NT");
}

TEST(ServicePack, TheSystemsTextGoldOrUnknown) {
    simwin::testing::TempMachine m;
    char buffer[kServicePackSize];
    EXPECT_TRUE(GetServicePack(buffer));
    EXPECT_STREQ(buffer, "Service Pack 1");
    setMachineString(kNtKey, "CSDVersion", std::nullopt);
    EXPECT_TRUE(GetServicePack(buffer));
    EXPECT_STREQ(buffer, "Gold");
    // The longest text the system keeps fills the buffer.
    setMachineString(kNtKey, "CSDVersion", std::string(200, 'S'));
    EXPECT_TRUE(GetServicePack(buffer));
    EXPECT_EQ(std::strlen(buffer), 127u);
    setMachineString(kNtKey, "CurrentVersion", std::nullopt);
    EXPECT_FALSE(GetServicePack(buffer));
    EXPECT_STREQ(buffer, "Unknown");
}

}  // namespace
