#include "simwin/version.h"

#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"
#include "simwin/test_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace simwin;

const char* const kKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

void setValue(const std::string& name, const std::optional<std::string>& value) {
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    if (value) {
        ASSERT_EQ(regSetString(key, name, *value), ERROR_SUCCESS);
    } else {
        regDeleteValue(key, name);
    }
    regCloseKey(key);
}

TEST(Version, NamesOfTheVersionsThatShippedAsThem) {
    struct Case {
        uint32_t major;
        uint32_t minor;
        const char* name;  // null: none
    };
    const Case cases[] = {
        {4, 0, "Windows NT"}, {5, 0, "Windows 2000"}, {5, 1, "Windows XP"}, {5, 2, "Windows Server 2003"},
        {4, 10, nullptr},     {5, 3, nullptr},        {3, 51, nullptr},     {6, 1, nullptr},
        {0, 0, nullptr},      {0x104, 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = windowsVersionName(c.major, c.minor);
        EXPECT_EQ(name ? std::string(name) : "(none)", c.name ? c.name : "(none)") << c.major << "." << c.minor;
    }
}

TEST(Version, FreshMachineIsWindows7ServicePack1) {
    simwin::testing::TempMachine m;
    OsVersionInfoA info;
    ASSERT_TRUE(getVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 7601u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 1");
}

struct VersionCase {
    std::optional<std::string> currentVersion;
    bool ok;
    uint32_t major, minor;
};

TEST(Version, ReadsTheVersionTheRegistryNames) {
    const VersionCase cases[] = {
        {"4.0", true, 4, 0},
        {"4.10", true, 4, 10},
        {"5.1", true, 5, 1},
        {"5.2", true, 5, 2},
        {"6.0", true, 6, 0},
        {std::nullopt, false, 0, 0},
        {"", false, 0, 0},
        {"5", false, 0, 0},
        {"5.x", false, 0, 0},
        {"5.1 ", false, 0, 0},
        {"-5.1", false, 0, 0},
        {"5.1.2", false, 0, 0},
        {"99999999999.1", false, 0, 0},
    };
    simwin::testing::TempMachine m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currentVersion.value_or("<absent>"));
        setValue("CurrentVersion", c.currentVersion);
        OsVersionInfoA info;
        info.dwMajorVersion = 77;
        EXPECT_EQ(getVersionExA(&info), c.ok);
        if (c.ok) {
            EXPECT_EQ(info.dwMajorVersion, c.major);
            EXPECT_EQ(info.dwMinorVersion, c.minor);
        } else {
            EXPECT_EQ(info.dwMajorVersion, 77u) << "a failed call leaves the record alone";
        }
    }
}

TEST(Version, ServicePackTextInTheAnsiCodePage) {
    simwin::testing::TempMachine m;
    setValue("CSDVersion", "Service Pack 6a");
    OsVersionInfoA info;
    ASSERT_TRUE(getVersionExA(&info));
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 6a");

    setValue("CSDVersion", std::nullopt);
    ASSERT_TRUE(getVersionExA(&info));
    EXPECT_EQ(info.szCSDVersion[0], '\0') << "no service pack";

    setValue("CSDVersion", "Paquet \xc3\xa9" + std::string(200, 'x'));  // UTF-8 é
    ASSERT_TRUE(getVersionExA(&info));
    EXPECT_EQ(static_cast<unsigned char>(info.szCSDVersion[7]), 0xE9u) << "Windows-1252 byte";
    EXPECT_EQ(std::strlen(info.szCSDVersion), 127u) << "cut to the field, NUL-terminated";
}

TEST(Version, SameAnswerForA32BitProgram) {
    simwin::testing::TempMachine m;
    setValue("CurrentVersion", "5.1");
    setProgramIs32Bit(true);
    OsVersionInfoA info;
    const bool ok = getVersionExA(&info);
    setProgramIs32Bit(false);
    ASSERT_TRUE(ok);
    EXPECT_EQ(info.dwMinorVersion, 1u);
}

}  // namespace

namespace {

// A machine made a Windows 95 family system: no NT version, the version
// where that family keeps it.
TEST(Version, TheWindows95FamilyReportsItsOwnPlatform) {
    simwin::testing::TempMachine m;
    setValue("CurrentVersion", std::nullopt);
    const char* const windowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    simwin::testing::setMachineString(windowsKey, "VersionNumber", "4.00.950");
    simwin::testing::setMachineString(windowsKey, "SubVersionNumber", " C");
    OsVersionInfoA info;
    ASSERT_TRUE(getVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 950u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_STREQ(info.szCSDVersion, " C");

    // An NT version, once named, wins.
    setValue("CurrentVersion", "4.0");
    ASSERT_TRUE(getVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

    // Neither readable: the call fails.
    setValue("CurrentVersion", std::nullopt);
    simwin::testing::setMachineString(windowsKey, "VersionNumber", "four");
    EXPECT_FALSE(getVersionExA(&info));
}

}  // namespace
