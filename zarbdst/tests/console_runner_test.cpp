// The console runner with real child processes on fresh machines: in this
// process (its standard input made /dev/null), and through a console probe
// program whose standard input is a real terminal, a pipe or nothing.
#include "console_runner.h"

#include "simwin/console.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_console.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

using namespace zarbdst;

extern char** environ;

namespace {

using simwin::testing::TempMachine;
using Clock = std::chrono::steady_clock;

std::string simwinBinary() { return simwin::testing::binDir() + "/simwin"; }

// A program of the machine: a shell script with its run bit; $SIMWIN is the
// simwin tool (for 32-bit exit codes).
void writeProgram(const TempMachine& m, const std::string& windowsPath, const std::string& body) {
    m.writeFile(windowsPath, "#!/bin/sh\nSIMWIN='" + simwinBinary() + "'\n" + body + "\n", true);
}

// In-process runs: standard input is /dev/null (no console, whatever ctest
// gave us), debugger reports go to a file of the machine.
class ConsoleRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        debugLog_ = m_.root() + "/debug.log";
        ::setenv("SIMWIN_DEBUG_LOG", debugLog_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("SIMWIN_DEBUG_LOG"); }
    // Empty while nothing was reported (the file does not exist yet).
    std::string debugOutput() const {
        std::string text;
        simwin::readWholeFile(debugLog_, &text, nullptr, size_t(1) << 20);
        return text;
    }

    TempMachine m_;
    simwin::testing::StandardInputSwap input_;  // /dev/null
    std::string debugLog_;
};

TEST_F(ConsoleRunnerTest, OutputAndErrorArriveInOneStringAsWritten) {
    writeProgram(m_, "C:\\Tools\\talk.exe",
                 "printf 'out1 '; printf 'err1 ' >&2; printf 'out2 '; printf 'err2' >&2; exit 5");
    std::string output = "old text";
    CConsoleRunner runner;
    EXPECT_EQ(runner.Run("C:\\Tools\\talk.exe", &output, nullptr), 5);
    EXPECT_EQ(output, "out1 err1 out2 err2");
    EXPECT_EQ(debugOutput(), "") << "nothing failed, nothing reported";
}

// The tools run out of sight: the child's console is hidden.
TEST_F(ConsoleRunnerTest, TheChildsConsoleIsHidden) {
    writeProgram(m_, "C:\\Tools\\quiet.exe", "exit 0");
    std::string output;
    CConsoleRunner runner;
    EXPECT_EQ(runner.Run("C:\\Tools\\quiet.exe", &output, nullptr), 0);
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].commandLine, "C:\\Tools\\quiet.exe");
    EXPECT_TRUE(journal[0].consoleHidden);
}

TEST_F(ConsoleRunnerTest, AnEmptyOutputAndTheExitCode) {
    writeProgram(m_, "C:\\Tools\\quiet.exe", "exit 7");
    std::string output = "old text";
    CConsoleRunner runner;
    EXPECT_EQ(runner.Run("C:\\Tools\\quiet.exe", &output, nullptr), 7);
    EXPECT_EQ(output, "");
}

TEST_F(ConsoleRunnerTest, ExitCodesOfAll32Bits) {
    struct Case {
        const char* code;
        int32_t expected;
    };
    for (const Case& c : {Case{"0", 0}, Case{"255", 255}, Case{"256", 256}, Case{"1641", 1641},
                          Case{"0x80070643", static_cast<int32_t>(0x80070643)}, Case{"0xFFFFFFFE", -2}}) {
        writeProgram(m_, "C:\\Tools\\code.exe", std::string("exec \"$SIMWIN\" exit ") + c.code);
        std::string output;
        CConsoleRunner runner;
        EXPECT_EQ(runner.Run("C:\\Tools\\code.exe", &output, nullptr), c.expected) << c.code;
    }
}

TEST_F(ConsoleRunnerTest, AChildWhoseCodeIsStillActiveEndsTheWait) {
    writeProgram(m_, "C:\\Tools\\busy.exe", "exec \"$SIMWIN\" exit 259");
    std::string output;
    CConsoleRunner runner;
    EXPECT_EQ(runner.Run("C:\\Tools\\busy.exe", &output, nullptr), 259);
}

TEST_F(ConsoleRunnerTest, AMissingProgramGivesMinusOneAndLeavesTheOutput) {
    std::string output = "kept";
    CConsoleRunner runner;
    EXPECT_EQ(runner.Run("C:\\Tools\\none.exe /g", &output, nullptr), -1);
    EXPECT_EQ(output, "kept");
    EXPECT_EQ(debugOutput(),
              "Shell CreateProc: 3"
              "ERROR: API    = CreateProcess.\n"
              "   error code = 3.\n"
              "   message    = The system cannot find the path specified.\r\n.\n");
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_FALSE(journal[0].started);
}

TEST_F(ConsoleRunnerTest, AGrandchildHoldingThePipeKeepsTheRunGoing) {
    writeProgram(m_, "C:\\Tools\\spawn.exe", "(sleep 0.4; echo late) & echo early; exit 3");
    std::string output;
    CConsoleRunner runner;
    const auto start = Clock::now();
    EXPECT_EQ(runner.Run("C:\\Tools\\spawn.exe", &output, nullptr), 3);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(350));
    EXPECT_EQ(output, "early\nlate\n");
}

TEST_F(ConsoleRunnerTest, TheWorkingFolderIsTheGivenOneOrOurs) {
    writeProgram(m_, "C:\\Tools\\where.exe", "pwd");
    ASSERT_TRUE(simwin::createDirectory("C:\\Work Folder"));
    std::string output;
    {
        CConsoleRunner runner;
        EXPECT_EQ(runner.Run("C:\\Tools\\where.exe", &output, "C:\\Work Folder"), 0);
        EXPECT_EQ(output, m_.host("C:\\Work Folder") + "\n");
    }
    for (const char* ours : {static_cast<const char*>(nullptr), ""}) {
        CConsoleRunner runner;
        EXPECT_EQ(runner.Run("C:\\Tools\\where.exe", &output, ours), 0);
        EXPECT_EQ(output, m_.host("C:\\") + "\n");
    }
}

TEST_F(ConsoleRunnerTest, WithoutConsoleInputAReadingChildSeesTheEnd) {
    writeProgram(m_, "C:\\Tools\\ask.exe", "if read line; then echo \"got [$line]\"; else echo eof; fi");
    std::string output;
    CConsoleRunner runner;
    EXPECT_EQ(runner.Run("C:\\Tools\\ask.exe", &output, nullptr), 0);
    EXPECT_EQ(output, "eof\n");
}

TEST_F(ConsoleRunnerTest, AHundredRunsLeaveNoDescriptorOpen) {
    writeProgram(m_, "C:\\Tools\\echo.exe", "echo \"$1\"; exit 2");
    int afterFirst = -1;
    const auto start = Clock::now();
    for (int run = 0; run < 100; ++run) {
        std::string output;
        CConsoleRunner runner;
        ASSERT_EQ(runner.Run("C:\\Tools\\echo.exe " + std::to_string(run), &output, nullptr), 2);
        ASSERT_EQ(output, std::to_string(run) + "\n");
        // The first run opens what lives as long as the program (the
        // machine database).
        if (run == 0) afterFirst = simwin::testing::openDescriptorCount();
    }
    EXPECT_EQ(simwin::testing::openDescriptorCount(), afterFirst);
    std::printf(
        "100 runs: %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
}

TEST_F(ConsoleRunnerTest, TheReportIsCutAt512Bytes) {
    simwin::setLastError(109);
    CConsoleRunner::ReportApiError("ReadFile");
    EXPECT_EQ(debugOutput(),
              "ERROR: API    = ReadFile.\n   error code = 109.\n   message    = The pipe has been ended.\r\n.\n");

    ::truncate(debugLog_.c_str(), 0);
    const std::string longName(600, 'A');
    simwin::setLastError(2);
    CConsoleRunner::ReportApiError(longName.c_str());
    const std::string report = debugOutput();
    EXPECT_EQ(report.size(), 511u);
    EXPECT_EQ(report, "ERROR: API    = " + std::string(511 - 16, 'A'));

    ::truncate(debugLog_.c_str(), 0);
    simwin::setLastError(123456);
    CConsoleRunner::ReportApiError("WriteFile");
    EXPECT_EQ(debugOutput(), "ERROR: API    = WriteFile.\n   error code = 123456.\n   message    = .\n")
        << "no system text: an empty message";
}

// --- through the console probe -------------------------------------------------

struct ProbeRun {
    int status = -1;  // the probe's wait status
    std::string out;
};

// Starts the probe with input as its standard input (-1: /dev/null),
// calls during() while it runs, and collects what it printed.
ProbeRun runProbe(const std::string& commandLine, int input, const std::function<void()>& during = {}) {
    int outPipe[2];
    EXPECT_EQ(::pipe2(outPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    std::string program = ZARBDST_RUNNER_PROBE;
    std::string line = commandLine;
    char* argv[] = {program.data(), line.data(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ProbeRun run;
    if (failed) {
        ::close(outPipe[0]);
        ADD_FAILURE() << "cannot start the probe";
        return run;
    }
    if (during) during();
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(outPipe[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
    ::close(outPipe[0]);
    ::waitpid(pid, &run.status, 0);
    return run;
}

// Until the file is there, however late: the child makes it as its first
// step.
void waitForFile(const std::string& path) {
    struct stat st {};
    while (::stat(path.c_str(), &st) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(ConsoleRunnerProbe, TypedConsoleInputReachesAChildThatReadsIt) {
    TempMachine m;
    writeProgram(m, "C:\\Tools\\ask.exe", "read line; echo \"got [$line]\"; exit 4");
    simwin::testing::PseudoTerminal terminal;
    ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
    const ProbeRun run =
        runProbe("C:\\Tools\\ask.exe", terminal.slave(), [&] { EXPECT_TRUE(terminal.type("hello there\n")); });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(run.out, "4\ngot [hello there]\n");
}

TEST(ConsoleRunnerProbe, RedirectedOrNoInputIsNoConsoleInput) {
    TempMachine m;
    writeProgram(m, "C:\\Tools\\ask.exe", "if read line; then echo \"got [$line]\"; else echo eof; fi");
    EXPECT_EQ(runProbe("C:\\Tools\\ask.exe", -1).out, "0\neof\n");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "piped\n", 6), 6);
    ::close(fds[1]);
    EXPECT_EQ(runProbe("C:\\Tools\\ask.exe", fds[0]).out, "0\neof\n") << "a pipe is no console";
    ::close(fds[0]);
}

TEST(ConsoleRunnerProbe, TypingIntoAChildThatStoppedReadingHarmsNothing) {
    TempMachine m;
    const std::string marker = m.host("C:\\Tools") + "/closed";
    const std::string typed = m.host("C:\\Tools") + "/typed";
    // It runs on until the typing is over.
    writeProgram(m, "C:\\Tools\\deaf.exe",
                 "exec 0<&-; : > '" + marker + "'; while [ ! -e '" + typed + "' ]; do sleep 0.01; done; echo done");
    simwin::testing::PseudoTerminal terminal;
    ASSERT_GE(terminal.slave(), 0) << "no pseudo-terminal";
    const ProbeRun run = runProbe("C:\\Tools\\deaf.exe", terminal.slave(), [&] {
        waitForFile(marker);
        EXPECT_TRUE(terminal.type("x\n"));
        std::ofstream(typed).flush();
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << "the probe was ended by a signal";
    EXPECT_EQ(run.out, "0\ndone\n");
}

TEST(ConsoleRunnerProbe, AMissingProgramLeavesTheOutputAlone) {
    TempMachine m;
    EXPECT_EQ(runProbe("nosuchtool.exe", -1).out, "-1\n<untouched>");
}

}  // namespace
