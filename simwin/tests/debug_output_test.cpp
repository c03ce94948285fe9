// The debugger output of the machine's programs: kept in the machine's debug
// log, read with `simwin debuglog`, on the terminal only when asked, and
// whole when several processes report at once.
#include "probe_program.h"

#include "simwin/debug_output.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using simwin::testing::TempMachine;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string simwinBinary() { return simwin::testing::binDir() + "/simwin"; }

class DebugLog : public ::testing::Test {
protected:
    TempMachine machine_;
    probe::EnvGuard log_{"SIMWIN_DEBUG_LOG"};
    probe::EnvGuard echo_{"SIMWIN_DEBUG_STDERR"};
};

TEST_F(DebugLog, ReportsGoToTheMachinesLogNotToTheTerminal) {
    ::unsetenv("SIMWIN_DEBUG_LOG");
    ::unsetenv("SIMWIN_DEBUG_STDERR");
    ::testing::internal::CaptureStderr();
    simwin::outputDebugStringA("first\n");
    simwin::outputDebugStringA("second");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(simwin::debugLogPath(), machine_.root() + "/debug.log");
    EXPECT_EQ(fileText(machine_.root() + "/debug.log"), "first\nsecond");

    std::string out;
    EXPECT_EQ(simwin::testing::runHost({simwinBinary(), "debuglog"}, {}, &out), 0u);
    EXPECT_EQ(out, "first\nsecond");
    EXPECT_EQ(simwin::testing::runHost({simwinBinary(), "debuglog", "--clear"}), 0u);
    out.clear();
    EXPECT_EQ(simwin::testing::runHost({simwinBinary(), "debuglog"}, {}, &out), 0u);
    EXPECT_EQ(out, "");
    simwin::outputDebugStringA("third\n");
    out.clear();
    EXPECT_EQ(simwin::testing::runHost({simwinBinary(), "debuglog"}, {}, &out), 0u);
    EXPECT_EQ(out, "third\n");
}

TEST_F(DebugLog, TheVerbReadsTheFileTheLogIsNamedAndAnswersItsMistakes) {
    const std::string named = machine_.root() + "/elsewhere.log";
    ::setenv("SIMWIN_DEBUG_LOG", named.c_str(), 1);
    std::string out, err;
    // Nothing reported yet: nothing to print, no error.
    EXPECT_EQ(simwin::testing::runHost({simwinBinary(), "debuglog"}, {}, &out, &err), 0u);
    EXPECT_EQ(out + err, "");
    simwin::outputDebugStringA("named\n");
    EXPECT_EQ(simwin::testing::runHost({simwinBinary(), "debuglog"}, {}, &out), 0u);
    EXPECT_EQ(out, "named\n");
    EXPECT_EQ(fileText(machine_.root() + "/debug.log"), "") << "the machine's own log is not used";
    EXPECT_EQ(simwin::testing::runHost({simwinBinary(), "debuglog", "--all"}, {}, nullptr, &err), 1u);
    EXPECT_EQ(err, "ERROR: unknown argument \"--all\".\nusage: simwin debuglog [--clear]\n");
}

TEST_F(DebugLog, TheTerminalGetsTheReportsOnlyWhenAsked) {
    ::unsetenv("SIMWIN_DEBUG_LOG");
    for (const auto& [value, shown] : std::map<std::string, bool>{{"1", true}, {"0", false}, {"", false}}) {
        SCOPED_TRACE("SIMWIN_DEBUG_STDERR=" + value);
        ::setenv("SIMWIN_DEBUG_STDERR", value.c_str(), 1);
        ::testing::internal::CaptureStderr();
        simwin::outputDebugStringA("report\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), shown ? "report\n" : "");
    }
    EXPECT_EQ(fileText(machine_.root() + "/debug.log"), "report\nreport\nreport\n") << "the log has them all";
}

TEST_F(DebugLog, ReportsOfManyProcessesAtOnceStayWhole) {
    ::unsetenv("SIMWIN_DEBUG_LOG");
    ::unsetenv("SIMWIN_DEBUG_STDERR");
    // Reports of several kilobytes, larger than a pipe's atomic write.
    constexpr int kProcesses = 8, kReports = 200;
    auto report = [](int process, int n) {
        return "P" + std::to_string(process) + " R" + std::to_string(n) + " " +
               std::string(static_cast<size_t>(100 + (n * 37) % 6000), static_cast<char>('a' + process)) + "\n";
    };
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int n = 0; n < kReports; ++n) simwin::outputDebugStringA(report(p, n).c_str());
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every report once, whole; each process's in its own order.
    std::istringstream log(fileText(machine_.root() + "/debug.log"));
    std::map<int, int> next;
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        int p = -1, n = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "P%d R%d ", &p, &n), 2) << line.substr(0, 40);
        ASSERT_TRUE(p >= 0 && p < kProcesses) << line.substr(0, 40);
        EXPECT_TRUE(line + "\n" == report(p, n)) << "torn: " << line.substr(0, 40);
        EXPECT_EQ(n, next[p]++) << "process " << p;
    }
    EXPECT_EQ(lines, kProcesses * kReports);
}

}  // namespace
