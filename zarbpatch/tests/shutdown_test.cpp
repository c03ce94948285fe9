// ShutdownWindows: the privilege enabled, the request with its flags.
#include "shutdown.h"

#include "simwin/logon.h"
#include "simwin/shutdown.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;

TEST(ShutdownWindows, EnablesThePrivilegeAndAsksWithTheFlags) {
    simwin::testing::TempMachine m;
    // Privileges belong to the process, which earlier tests may have used:
    // start from a token with every privilege disabled, as a new process has.
    simwin::TokenHandle token = nullptr;
    ASSERT_EQ(simwin::openProcessToken(simwin::TOKEN_ADJUST_PRIVILEGES | simwin::TOKEN_QUERY, &token), 0u);
    ASSERT_EQ(simwin::adjustTokenPrivileges(token, true, {}), 0u);
    simwin::closeToken(token);
    // Without the privilege Windows refuses.
    ASSERT_EQ(simwin::exitWindowsEx(simwin::EWX_SHUTDOWN, 0), simwin::ERROR_PRIVILEGE_NOT_HELD);
    const struct {
        bool reboot, force;
        const char* kind;
        const char* flags;
    } cases[] = {
        {false, false, "shutdown", "0x1"},
        {true, false, "restart", "0x3"},
        {false, true, "shutdown", "0x5"},
        {true, true, "restart", "0x7"},
    };
    for (const auto& c : cases) ShutdownWindows(c.reboot, c.force);
    const auto requests = simwin::shutdownRequests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].kind, cases[i].kind);
        EXPECT_EQ(requests[i].requestedBy.rfind(std::string("ExitWindowsEx ") + cases[i].flags + " ", 0), 0u)
            << requests[i].requestedBy;
    }
    simwin::rebootMachine();
    EXPECT_TRUE(simwin::shutdownRequests().empty());
}

}  // namespace
