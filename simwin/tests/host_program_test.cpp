// The tests' own starters of host programs: the environment every program a
// test starts gets, and a program started without waiting.
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using simwin::testing::HostProgram;
using simwin::testing::runHost;

TEST(TestStarters, EveryProgramATestStartsEndsOnAToolkitAssertionUnlessTheTestSaysOtherwise) {
    struct Case {
        std::vector<std::string> env;
        const char* seen;
    };
    const Case cases[] = {
        {{}, "SIMWIN_FAIL_ON_ASSERT=1\n"},
        {{"SIMWIN_FAIL_ON_ASSERT=0"}, "SIMWIN_FAIL_ON_ASSERT=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        std::string out;
        EXPECT_EQ(runHost({"sh", "-c", "env | grep ^SIMWIN_FAIL_ON_ASSERT="}, c.env, &out), 0u);
        EXPECT_EQ(out, c.seen);
        HostProgram program({"sh", "-c", "env | grep ^SIMWIN_FAIL_ON_ASSERT="}, c.env);
        EXPECT_EQ(program.wait(), 0u);
        EXPECT_EQ(program.standardOutput(), c.seen);
    }
}

TEST(TestStarters, AHostProgramRunsBesideTheTestUntilItEndsOrIsKilled) {
    simwin::testing::TempMachine machine;
    const std::string go = machine.root() + "/go";
    // Waits for the test's word, then reports and ends with a 32-bit code.
    HostProgram program({"sh", "-c",
                         "echo started; echo warning >&2; while [ ! -e '" + go +
                             "' ]; do sleep 0.01; done; "
                             "'" +
                             simwin::testing::binDir() + "/simwin' exit 1641"});
    ASSERT_TRUE(program.started());
    while (program.standardOutput().empty()) ASSERT_TRUE(program.running());
    EXPECT_TRUE(program.running()) << "it waits for the word";
    EXPECT_EQ(program.standardOutput(), "started\n");
    std::ofstream(go).close();
    EXPECT_EQ(program.wait(), 1641u);
    EXPECT_FALSE(program.running());
    EXPECT_EQ(program.wait(), 1641u) << "asked again";
    EXPECT_EQ(program.standardError(), "warning\n");

    HostProgram endless({"sh", "-c", "while :; do sleep 0.01; done"});
    EXPECT_TRUE(endless.running());
    endless.kill();
    EXPECT_FALSE(endless.running());
    EXPECT_EQ(endless.wait(), 0xC000013Au) << "ended by a signal";

    HostProgram missing({"/nonexistent/program"});
    EXPECT_EQ(missing.wait(), 127u);
}

}  // namespace
