// ExitWindowsEx with the shutdown privilege, recorded requests, reboot.
#include "simwin/shutdown.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"
#include "simwin/version.h"

#include <gtest/gtest.h>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

DWORD enable(const std::string& privilege, DWORD access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY) {
    TokenHandle token = nullptr;
    EXPECT_EQ(openProcessToken(access, &token), 0u);
    Luid luid;
    DWORD rc = lookupPrivilegeValue("", privilege, &luid);
    if (rc == 0) rc = adjustTokenPrivileges(token, false, {{luid, SE_PRIVILEGE_ENABLED}});
    closeToken(token);
    return rc;
}

void disableAll() {
    TokenHandle token = nullptr;
    ASSERT_EQ(openProcessToken(TOKEN_ADJUST_PRIVILEGES, &token), 0u);
    ASSERT_EQ(adjustTokenPrivileges(token, true, {}), 0u);
    closeToken(token);
}

TEST(Shutdown, ExitWindowsNeedsTheEnabledPrivilege) {
    TempMachine m;
    disableAll();
    EXPECT_EQ(exitWindowsEx(EWX_REBOOT | EWX_FORCE, 0xFFFFFFFF), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_TRUE(shutdownRequests().empty());
    EXPECT_FALSE(pendingRestart());

    EXPECT_EQ(enable("SeShutdownPrivilege", TOKEN_QUERY), 5u) << "a token opened without the right to adjust";
    EXPECT_EQ(exitWindowsEx(EWX_SHUTDOWN, 0), ERROR_PRIVILEGE_NOT_HELD);

    ASSERT_EQ(enable("seshutdownprivilege"), 0u);  // names compare without case
    EXPECT_EQ(exitWindowsEx(EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE, 0xFFFFFFFF), 0u);
    const auto requests = shutdownRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, "restart");
    EXPECT_EQ(requests[0].requestedBy, "ExitWindowsEx 0x7 " + getModuleFileName());
    EXPECT_EQ(pendingRestart(), std::optional<std::string>("restart"));

    rebootMachine();
    EXPECT_TRUE(shutdownRequests().empty()) << "a reboot clears the requests";
    disableAll();
}

TEST(Shutdown, FlagsGiveTheKindOfRequest) {
    TempMachine m;
    ASSERT_EQ(enable("SeShutdownPrivilege"), 0u);
    const std::pair<DWORD, const char*> cases[] = {
        {EWX_SHUTDOWN, "shutdown"},
        {EWX_SHUTDOWN | EWX_REBOOT, "restart"},
        {EWX_SHUTDOWN | EWX_FORCE, "shutdown"},
        {EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE, "restart"},
        {EWX_POWEROFF, "shutdown"},
        {EWX_LOGOFF, "logoff"},
    };
    for (const auto& [flags, kind] : cases) ASSERT_EQ(exitWindowsEx(flags, 0), 0u) << flags;
    const auto requests = shutdownRequests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].kind, cases[i].second) << i;
        EXPECT_EQ(requests[i].requestedBy.rfind("ExitWindowsEx 0x", 0), 0u);
    }
    disableAll();
}

TEST(Shutdown, PrivilegesTheUserDoesNotHold) {
    TempMachine m;
    Luid luid;
    EXPECT_EQ(lookupPrivilegeValue("", "SeFlyPrivilege", &luid), ERROR_NO_SUCH_PRIVILEGE);
    EXPECT_EQ(lookupPrivilegeValue("\\\\other", "SeShutdownPrivilege", &luid), 1722u);
    EXPECT_EQ(enable("SeDebugPrivilege"), 0u) << "an elevated user holds it";
    setSetting("elevated", "0");
    EXPECT_EQ(enable("SeDebugPrivilege"), ERROR_NOT_ALL_ASSIGNED);
    EXPECT_EQ(enable("SeShutdownPrivilege"), 0u) << "every user may shut down";
    EXPECT_EQ(exitWindowsEx(EWX_SHUTDOWN, 0), 0u);
    EXPECT_EQ(adjustTokenPrivileges(nullptr, true, {}), 6u);
    disableAll();
}

TEST(Shutdown, GetVersionPacksTheRegistryVersion) {
    TempMachine m;
    EXPECT_EQ(getVersion(), 0x1DB10106u) << "6.1, build 7601";
    HKEY key = nullptr;
    ASSERT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                           KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    regSetString(key, "CurrentVersion", "5.1");
    regSetString(key, "CurrentBuildNumber", "2600");
    EXPECT_EQ(getVersion(), 0x0A280105u);
    EXPECT_EQ(getVersion() & 0x80000000u, 0u) << "the Windows NT family";
    regDeleteValue(key, "CurrentVersion");
    EXPECT_EQ(getVersion(), 0u);
    regCloseKey(key);
}

}  // namespace
