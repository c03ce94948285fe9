// ExecCmd and GetCommandOutput with real child processes on a simulated
// machine, the window's events counted by a recording stand-in.
#include "cmd_output.h"
#include "recording_window.h"
#include "shell_exe.h"
#include "zarbpatch_error.h"

#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

using namespace zarbpatch;
using simwin::testing::TempMachine;

class ProcessRoutines : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simwin::createDirectory("C:\\Tools")); }
    // A program (a shell script with its run bit) at C:\Tools\NAME.
    void program(const std::string& name, const std::string& body) {
        m_.writeFile("C:\\Tools\\" + name, "#!/bin/sh\n" + body + "\n", true);
    }
    // A file that the stand-in programs wait for.
    std::string go() const { return m_.host("C:\\Tools") + "/go"; }
    // Counts the window's event passes from 0 and makes the file at the third.
    void goAtThirdEventPass() {
        ::unlink(go().c_str());
        window_.eventPasses = 0;
        window_.onEvents = [this] {
            if (window_.eventPasses == 3) std::ofstream(go()).flush();
        };
    }
    TempMachine m_;
    test_support::RecordingWindow window_;
};

TEST_F(ProcessRoutines, ExecCmdReturnsFullExitCodes) {
    program("code.exe", "\"$SIMWIN_BIN\" exit \"$1\"");
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},
        {"3", 3},
        {"3010", 3010},
        {"1641", 1641},
        {"2147483647", 2147483647},
        {"0x80070643", static_cast<int32_t>(0x80070643u)},
        {"-1", -1},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(ExecCmd("C:\\Tools\\code.exe " + std::string(code), ""), expected) << code;
    }
}

// At once: no wait for a program, so no pass of the window's events, and
// nothing waited on the machine's clock.
TEST_F(ProcessRoutines, ExecCmdOfAMissingProgramIsMinusOneAtOnce) {
    simwin::setSetting("clock", "2007-03-07T10:00:00");
    EXPECT_EQ(ExecCmd("C:\\Tools\\missing.exe /q", ""), -1);
    EXPECT_EQ(simwin::getSetting("clock", ""), "2007-03-07T10:00:00");
    EXPECT_EQ(window_.eventPasses, 0);
    const auto journal = simwin::readProcessJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_FALSE(journal.back().started);
    EXPECT_EQ(journal.back().commandLine, "C:\\Tools\\missing.exe /q");
}

// A program that ExecCmd starts shows its windows, its console included; a
// command whose output is taken runs out of sight.
TEST_F(ProcessRoutines, ExecCmdShowsTheConsoleGetCommandOutputHidesIt) {
    program("tool.exe", "echo done");
    EXPECT_EQ(ExecCmd("C:\\Tools\\tool.exe /run", ""), 0);
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\tool.exe /out", true, false, false), "done\n");
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].commandLine, "C:\\Tools\\tool.exe /run");
    EXPECT_FALSE(journal[0].consoleHidden);
    EXPECT_EQ(journal[1].commandLine, "C:\\Tools\\tool.exe /out");
    EXPECT_TRUE(journal[1].consoleHidden);
}

TEST_F(ProcessRoutines, ExecCmdRunsInItsFolderWithoutAShell) {
    // Arguments arrive whole, metacharacters and all.
    program("args.exe", "pwd > \"$0.dir\"; for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"");
    ASSERT_TRUE(simwin::createDirectory("C:\\patches"));
    EXPECT_EQ(ExecCmd("C:\\Tools\\args.exe \"a b\" x;y $(id) `z`", "C:\\patches"), 0);
    EXPECT_EQ(m_.readFile("C:\\Tools\\args.exe.dir"), m_.host("C:\\patches") + "\n");
    EXPECT_EQ(m_.readFile("C:\\Tools\\args.exe.args"), "[a b][x;y][$(id)][`z`]");
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Tools"));
    EXPECT_EQ(ExecCmd("args.exe", ""), 0) << "an empty working folder: the current folder";
    EXPECT_EQ(m_.readFile("C:\\Tools\\args.exe.dir"), m_.host("C:\\Tools") + "\n");
}

// The program runs until the window has had three event passes: a wait
// that let no events through would never end.
TEST_F(ProcessRoutines, TheWindowKeepsItsEventsWhileAProgramRuns) {
    program("slow.exe", "while [ ! -e '" + go() + "' ]; do sleep 0.02; done; exit 7");
    goAtThirdEventPass();
    EXPECT_EQ(ExecCmd("C:\\Tools\\slow.exe", ""), 7);
    EXPECT_GE(window_.eventPasses, 3);
    goAtThirdEventPass();
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\slow.exe", true, false, true), "");
    EXPECT_GE(window_.eventPasses, 3);
}

TEST_F(ProcessRoutines, GetCommandOutputTakesTheStreamsAskedFor) {
    program("both.exe", "printf 'out1 '; printf 'err1 ' >&2; printf 'out2'; printf 'err2' >&2");
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\both.exe", true, false, false), "out1 out2");
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\both.exe", false, true, false), "err1 err2");
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\both.exe", true, true, false), "out1 err1 out2err2")
        << "one pipe for both: the order written";
}

TEST_F(ProcessRoutines, GetCommandOutputConvertsOemText) {
    // "café ┌─┐" in OEM 437, then a line end.
    program("oem.exe", "printf 'caf\\202 \\332\\304\\277\\r\\n'");
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\oem.exe", true, false, true), "caf\xC3\xA9 +-+\r\n");
    // Without the conversion the bytes are read as ANSI text.
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\oem.exe", true, false, false),
              "caf\xE2\x80\x9A \xC3\x9A\xC3\x84\xC2\xBF\r\n");
}

TEST_F(ProcessRoutines, LongOutputArrivesWholeAndInOrder) {
    program("long.exe", "i=0; while [ $i -lt 3000 ]; do printf 'line %05d\\r\\n' $i; i=$((i+1)); done");
    const std::string out = GetCommandOutput("C:\\Tools\\long.exe", true, false, true);
    ASSERT_EQ(out.size(), 3000u * 12);
    for (int i : {0, 85, 86, 1234, 2999}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "line %05d\r\n", i);
        EXPECT_EQ(out.substr(static_cast<size_t>(i) * 12, 12), expected);
    }
}

TEST_F(ProcessRoutines, GetCommandOutputFailures) {
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\missing.exe", true, false, true),
              "Failed to create process, check the path of the command line.");
    try {
        GetCommandOutput("C:\\Tools\\missing.exe", false, false, true);
        ADD_FAILURE() << "no stream asked for";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), kErrInvalidCall);
    }
}

// Beyond Windows' limits: a program line over CreateProcess's cannot be
// started; a line within it whose command is too long for cmd gives cmd's
// refusal as the command's output and code.
TEST_F(ProcessRoutines, CommandLinesBeyondWindowsLimits) {
    program("ok.exe", "echo ran; exit 4");
    const std::string tooLongForCreateProcess = "C:\\Tools\\ok.exe " + std::string(40000, 'a');
    EXPECT_EQ(ExecCmd(tooLongForCreateProcess, ""), -1);
    EXPECT_EQ(GetCommandOutput(tooLongForCreateProcess, true, true, true),
              "Failed to create process, check the path of the command line.");
    const std::string tooLongForCmd = "cmd /c C:\\Tools\\ok.exe " + std::string(9000, 'a');
    EXPECT_EQ(ExecCmd(tooLongForCmd, ""), 1);
    EXPECT_EQ(GetCommandOutput(tooLongForCmd, true, true, true), "The command line is too long.\n");
    EXPECT_EQ(ExecCmd("C:\\Tools\\ok.exe " + std::string(30000, 'a'), ""), 4) << "within the limit it runs";
}

TEST_F(ProcessRoutines, AGrandchildHoldingTheOutputIsReadToItsEndWithTheWindowAlive) {
    // The command ends at once; what it left running writes to the pipe
    // once the window has had three event passes.
    program("detach.exe",
            "printf 'started'; (while [ ! -e '" + go() + "' ]; do sleep 0.02; done; printf ' late') & exit 0");
    goAtThirdEventPass();
    EXPECT_EQ(GetCommandOutput("C:\\Tools\\detach.exe", true, false, true), "started late");
    EXPECT_GE(window_.eventPasses, 3) << "the window's events ran while the pipe was read";
}

}  // namespace
