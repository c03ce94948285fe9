// Toolkit assertions in a windowed program: a line on the error stream,
// never a dialog; an error exit when SIMWIN_FAIL_ON_ASSERT=1, which every
// program a test starts has.
#include "simwin/assert_handler.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using simwin::testing::runHost;

const std::string kProbe = SIMWIN_ASSERT_PROBE;
const std::string kLine = "simwin_assert_probe: wxWidgets assertion \"\"Assert failure\"\" failed in OnRun() at ";

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(AssertHandler, AnAssertionIsALineOnStderrAndEndsTheProgramOnlyWhenAsked) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        uint32_t code;
        bool wentOn;
    };
    const Case cases[] = {
        {"switch off", {"SIMWIN_FAIL_ON_ASSERT=0"}, 0, true},
        {"switch empty", {"SIMWIN_FAIL_ON_ASSERT="}, 0, true},
        {"switch on", {"SIMWIN_FAIL_ON_ASSERT=1"}, simwin::kAssertionFailureExitCode, false},
        // What every test gets without asking.
        {"started by a test", {}, simwin::kAssertionFailureExitCode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, err;
        const uint32_t code = runHost({kProbe}, c.env, &out, &err);
        // 97: the probe saw an event loop run inside the assertion, i.e. a
        // dialog waiting for a person.
        EXPECT_EQ(code, c.code) << err;
        EXPECT_EQ(out == "went on\n", c.wentOn) << out;
        EXPECT_EQ(occurrences(err, kLine), 1u) << err;
        EXPECT_NE(err.find(": assert_probe: deliberate assertion\n"), std::string::npos) << err;
    }
}

TEST(AssertHandler, ProgramsStartedThroughTheMachineInheritTheSwitch) {
    simwin::testing::TempMachine machine;
    simwin::StartInfo info;
    // The trailing dot: a program name without an extension.
    info.commandLine = "\"" + simwin::toWindowsPath(kProbe) + ".\"";
    info.captureOutput = true;
    const simwin::ProcessResult result = simwin::createProcess(info);
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitCode, simwin::kAssertionFailureExitCode) << result.standardError;
    EXPECT_EQ(result.standardOutput, "");
}

}  // namespace
