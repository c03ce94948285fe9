// system() through the machine's command interpreter, the final path of a
// file reached through a link, and the debugger's output.
#include "probe_program.h"

#include "simwin/crt.h"
#include "simwin/debug_output.h"
#include "simwin/environment.h"
#include "simwin/final_path.h"
#include "simwin/paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using simwin::testing::TempMachine;

TEST(CrtSystem, RunsTheCommandThroughCmdAndReturnsItsWholeCode) {
    TempMachine m;
    ASSERT_TRUE(simwin::createDirectory("C:\\Work"));
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Work"));
    probe::write(m, "C:\\Work\\job.bat", "job", "\"$SIMWIN\" exit 1641");
    EXPECT_EQ(simwin::crtSystem("job.bat  \"a  b\" c"), 1641);
    const auto runs = probe::read(m, "job");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cmdline, "job.bat  \"a  b\" c") << "the batch file sees the command as typed";
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"a  b", "c"}));
    const auto journal = simwin::readProcessJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().commandLine, "C:\\Windows\\System32\\cmd.exe /c job.bat  \"a  b\" c");
    EXPECT_EQ(journal.back().exitCode, 1641);

    EXPECT_EQ(simwin::crtSystem("missing.bat"), 9009) << "cmd's own code for an unknown command";
}

TEST(CrtSystem, AnInterpreterThatCannotStartGivesMinusOne) {
    TempMachine m;
    simwin::setEnv("ComSpec", "C:\\Nowhere\\cmd.exe");
    EXPECT_EQ(simwin::crtSystem("exit 3"), -1);
    simwin::unsetEnv("ComSpec");
    EXPECT_EQ(simwin::crtSystem("exit 3"), 3) << "the machine's default interpreter";
}

TEST(FinalPath, ALinkLeadsToTheFolderOfItsTarget) {
    TempMachine m;
    m.writeFile("C:\\Real Folder\\tool.exe", "#!/bin/sh\n", true);
    ASSERT_TRUE(simwin::createDirectory("C:\\Links"));
    ASSERT_EQ(::symlink(m.host("C:\\Real Folder\\tool.exe").c_str(), m.host("C:\\Links\\tool.exe").c_str()), 0);
    EXPECT_EQ(simwin::getFinalPathName("C:\\Links\\tool.exe"), "C:\\Real Folder\\tool.exe");
    EXPECT_EQ(simwin::getFinalPathName("c:\\real folder\\TOOL.EXE"), "C:\\Real Folder\\tool.exe");
    EXPECT_EQ(simwin::getFinalPathName("C:\\Links\\none.exe"), "");
}

TEST(DebugOutput, GoesToTheDebugLogWhenOneIsNamed) {
    TempMachine m;
    const std::string log = m.root() + "/debug.log";
    probe::EnvGuard guard("SIMWIN_DEBUG_LOG");
    ::setenv("SIMWIN_DEBUG_LOG", log.c_str(), 1);
    simwin::outputDebugStringA("first\n");
    simwin::outputDebugStringA("second");
    simwin::outputDebugStringA(nullptr);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first\nsecond");
}

TEST(DebugOutput, SystemMessagesEndLikeTheSystemsOwn) {
    EXPECT_EQ(simwin::formatSystemMessage(2), "The system cannot find the file specified.\r\n");
    EXPECT_EQ(simwin::formatSystemMessage(109), "The pipe has been ended.\r\n");
    EXPECT_EQ(simwin::formatSystemMessage(123456), "") << "no text for it";
}

}  // namespace
