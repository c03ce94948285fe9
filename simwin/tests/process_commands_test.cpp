// The simwin tool's process commands, run as a user runs them.
#include "probe_program.h"

#include "simwin/eventlog.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>

namespace {

using simwin::testing::TempMachine;
using Args = std::vector<std::string>;

uint32_t tool(const Args& args, std::string* out = nullptr, std::string* err = nullptr) {
    return probe::runSimwin(args, out, err);
}

std::string lastLine(const std::string& text) {
    std::string t = text;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

TEST(SimwinRun, ShellScriptInstallerReturning1641IsSeenAs1641) {
    TempMachine m;
    probe::write(m, "C:\\Media\\setup.exe", "setup", "\"$SIMWIN\" exit 1641");
    std::string out;
    EXPECT_EQ(tool({"run", "--", "C:\\Media\\setup.exe /q /norestart"}, &out), 1641u);
    EXPECT_EQ(lastLine(out), "1641");
    const auto runs = probe::read(m, "setup");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (Args{"/q", "/norestart"}));
    EXPECT_EQ(runs[0].cmdline, "C:\\Media\\setup.exe /q /norestart");
}

TEST(SimwinRun, MissingProgramGivesMinusOneAndTheError) {
    TempMachine m;
    ASSERT_TRUE(simwin::createDirectory("C:\\Media"));
    std::string out;
    std::string err;
    EXPECT_EQ(tool({"run", "--", "C:\\Media\\none.exe"}, &out, &err), 0xFFFFFFFFu);
    EXPECT_EQ(out, "-1\n");
    EXPECT_EQ(err, "cannot start: error 2 (The system cannot find the file specified.)\n");
    EXPECT_EQ(tool({"run", "--", "C:\\NoFolder\\none.exe"}, &out, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, "cannot start: error 3 (The system cannot find the path specified.)\n");
}

TEST(SimwinRun, WorkingFolderAndCapture) {
    TempMachine m;
    probe::write(m, "C:\\Media\\talk.exe", "talk", "echo to-out; echo to-err >&2; exit 3");
    ASSERT_TRUE(simwin::createDirectory("C:\\Work"));
    std::string out;
    std::string err;
    EXPECT_EQ(tool({"run", "--cwd", "C:\\Work", "--capture", "--", "C:\\Media\\talk.exe"}, &out, &err), 3u);
    EXPECT_EQ(out, "to-out\n3\n");
    EXPECT_EQ(err, "to-err\n");
    EXPECT_EQ(probe::read(m, "talk").at(0).cwd, m.host("C:\\Work"));

    EXPECT_EQ(tool({"run", "--cwd", "C:\\NoSuch", "--", "C:\\Media\\talk.exe"}, &out, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, "cannot start: error 267 (The directory name is invalid.)\n");
}

TEST(SimwinRun, WordsAfterTheSeparatorAreJoined) {
    TempMachine m;
    probe::write(m, "C:\\Media\\p.exe", "p");
    EXPECT_EQ(tool({"run", "--", "C:\\Media\\p.exe", "a", "b"}), 0u);
    EXPECT_EQ(probe::read(m, "p").at(0).cmdline, "C:\\Media\\p.exe a b");
}

TEST(SimwinRun, StartedAsAWindowsProgramItKeepsTheRawLine) {
    TempMachine m;
    probe::write(m, "C:\\Media\\p.exe", "p");
    std::string self = simwin::toWindowsPath(probe::simwinBinary());
    const std::string inner = "\"C:\\Media\\p.exe\"   a\\\\\"b  c\"";
    simwin::StartInfo info;
    info.commandLine = "\"" + self + ".\" run -- " + inner;  // "simwin." : a name without extension
    info.captureOutput = true;
    const auto r = simwin::createProcess(info);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0u) << r.standardError;
    const auto runs = probe::read(m, "p");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cmdline, inner);
    EXPECT_EQ(runs[0].args, Args{"a\\b  c"});
}

TEST(SimwinRun, UsageErrors) {
    TempMachine m;
    std::string err;
    EXPECT_EQ(tool({"run", "C:\\x.exe"}, nullptr, &err), 1u);
    EXPECT_NE(err.find("usage: simwin run"), std::string::npos);
    EXPECT_EQ(tool({"run", "--"}, nullptr, &err), 1u);
    EXPECT_EQ(tool({"run", "--cwd"}, nullptr, &err), 1u);
}

struct ExitCase {
    const char* arg;
    uint32_t code;
};

class SimwinExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SimwinExit, EndsWithTheFullCode) {
    TempMachine m;
    EXPECT_EQ(tool({"exit", GetParam().arg}), GetParam().code) << GetParam().arg;
}

INSTANTIATE_TEST_SUITE_P(Table, SimwinExit,
                         ::testing::Values(ExitCase{"0", 0}, ExitCase{"7", 7}, ExitCase{"1641", 1641},
                                           ExitCase{"-1", 0xFFFFFFFF}, ExitCase{"-2147483648", 0x80000000},
                                           ExitCase{"4294967295", 0xFFFFFFFF}, ExitCase{"0xC000013A", 0xC000013A},
                                           ExitCase{"0x10", 16}, ExitCase{"0X240005", 0x240005},
                                           // not numbers: a usage error, code 1
                                           ExitCase{"abc", 1}, ExitCase{"4294967296", 1}, ExitCase{"0x", 1},
                                           ExitCase{"0x123456789", 1}, ExitCase{"12x", 1}));

TEST(SimwinEventlog, ListsEntriesOneALineWithEscapes) {
    TempMachine m;
    simwin::setSetting("clock", "2024-03-05T06:07:08");
    simwin::reportEvent("Application", "Quorvane", "ERROR", 1, "File : C:\\QVN\\x.exe not found");
    simwin::reportEvent("Application", "Other", "WARNING", 2, "two\nlines\tand C:\\new\\tab\\\\ end\\");
    std::string out;
    EXPECT_EQ(tool({"eventlog"}, &out), 0u);
    EXPECT_EQ(out,
              "2024-03-05T06:07:08\tQuorvane\tERROR\t1\tFile : C:\\QVN\\x.exe not found\n"
              "2024-03-05T06:07:08\tOther\tWARNING\t2\ttwo\\nlines\\tand C:\\\\new\\\\tab\\\\\\ end\\\n");
    EXPECT_EQ(tool({"eventlog", "/so", "quorvane"}, &out), 0u);
    EXPECT_EQ(out, "2024-03-05T06:07:08\tQuorvane\tERROR\t1\tFile : C:\\QVN\\x.exe not found\n");
    EXPECT_EQ(tool({"eventlog", "--clear"}), 0u);
    EXPECT_TRUE(simwin::readEventLog().empty());
    EXPECT_EQ(tool({"eventlog", "/bogus"}), 1u);
}

TEST(SimwinJournal, ListsEveryStart) {
    TempMachine m;
    simwin::setSetting("clock", "2024-03-05T06:07:08");
    probe::write(m, "C:\\Media\\a.exe", "a", "exit 2");
    ASSERT_EQ(tool({"run", "--cwd", "C:\\Media", "--", "C:\\Media\\a.exe x"}), 2u);
    ASSERT_EQ(tool({"run", "--", "C:\\Media\\b.exe"}), 0xFFFFFFFFu);
    simwin::StartInfo hidden;
    hidden.commandLine = "C:\\Media\\a.exe";
    hidden.currentDirectory = "C:\\Media";
    hidden.hideConsole = true;
    ASSERT_EQ(simwin::createProcess(hidden).exitCode, 2u);
    std::string out;
    EXPECT_EQ(tool({"journal"}, &out), 0u);
    // The listing doubles a backslash that would read as an escape (Z:\tmp\...).
    auto listed = [](const std::string& raw) {
        std::string text;
        for (size_t i = 0; i < raw.size(); ++i) {
            const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
            const bool escapeLike = next == 'n' || next == 'r' || next == 't' || next == '\\';
            text += raw[i] == '\\' && escapeLike ? "\\\\" : std::string(1, raw[i]);
        }
        return text;
    };
    const std::string parent = listed(simwin::toWindowsPath(probe::simwinBinary()));
    EXPECT_EQ(out, "1\t2024-03-05T06:07:08\t" + parent +
                       "\t64\t0\t2\tC:\\Media\\a.exe\tC:\\Media\tC:\\Media\\a.exe x\tshown\n" +
                       "2\t2024-03-05T06:07:08\t" + parent + "\t64\t0\terror 2\t\t" + simwin::getCurrentDirectory() +
                       "\tC:\\Media\\b.exe\tshown\n" + "3\t2024-03-05T06:07:08\t" +
                       listed(simwin::getModuleFileName()) +
                       "\t64\t0\t2\tC:\\Media\\a.exe\tC:\\Media\tC:\\Media\\a.exe\thidden\n");
}

TEST(SimwinUilog, ListsDialogs) {
    TempMachine m;
    simwin::UiEntry e;
    e.time = "2024-03-05T06:07:08";
    e.program = "quorvane";
    e.dialogClass = "wxMessageDialog";
    e.title = "Quorvane Error";
    e.message = "line\nnext";
    e.controls = "log=a";
    e.answer = "OK";
    simwin::recordUiEvent(e);
    std::string out;
    EXPECT_EQ(tool({"uilog"}, &out), 0u);
    EXPECT_EQ(out, "1\t2024-03-05T06:07:08\tquorvane\twxMessageDialog\tQuorvane Error\tOK\tline\\nnext\tlog=a\n");
}

TEST(SimwinShutdowns, ListsTheRequestsUntilTheReboot) {
    TempMachine m;
    simwin::setSetting("clock", "2024-03-05T06:07:08");
    std::string out;
    EXPECT_EQ(tool({"shutdowns"}, &out), 0u);
    EXPECT_EQ(out, "");
    simwin::requestRestart("restart", "ExitWindowsEx 0x7 C:\\ZarbMedia\\ZarbPatch.exe");
    simwin::requestRestart("shutdown", "shutdown.exe /s");
    EXPECT_EQ(tool({"shutdowns"}, &out), 0u);
    EXPECT_EQ(out,
              "2024-03-05T06:07:08\trestart\tExitWindowsEx 0x7 C:\\ZarbMedia\\ZarbPatch.exe\n"
              "2024-03-05T06:07:08\tshutdown\tshutdown.exe /s\n");
    EXPECT_EQ(tool({"shutdowns", "x"}), 1u);
    EXPECT_EQ(tool({"reboot"}), 0u);
    EXPECT_EQ(tool({"shutdowns"}, &out), 0u);
    EXPECT_EQ(out, "") << "the reboot clears them";
}

TEST(SimwinReboot, ClearsTheRequestAndRunsRunOnce) {
    TempMachine m;
    probe::write(m, "C:\\Media\\resume.exe", "resume", "\"$SIMWIN\" exit 3010");
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                     simwin::KEY_ALL_ACCESS, &key),
              simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::regSetString(key, "Quorvane", "\"C:\\Media\\resume.exe\" /e /i \"C:\\QVN\\list.xml\""),
              simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::regSetString(key, "Broken", "C:\\Gone\\x.exe"), simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
    simwin::requestRestart("restart", "setup.exe");

    std::string out;
    EXPECT_EQ(tool({"reboot"}, &out), 0u);
    EXPECT_EQ(out,
              "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Quorvane: "
              "\"C:\\Media\\resume.exe\" /e /i \"C:\\QVN\\list.xml\" -> exit code 3010\n"
              "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Broken: C:\\Gone\\x.exe -> "
              "cannot start: error 3 (The system cannot find the path specified.)\n"
              "Logon ran 2 commands.\n");
    EXPECT_FALSE(simwin::pendingRestart());
    const auto runs = probe::read(m, "resume");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (Args{"/e", "/i", "C:\\QVN\\list.xml"}));
}

TEST(SimwinSet, ChangesTheMachinesSettings) {
    TempMachine m;
    EXPECT_EQ(tool({"set", "IS64BIT", "0"}), 0u);
    EXPECT_FALSE(simwin::is64BitMachine());
    EXPECT_EQ(tool({"set", "clock", "2024-03-05T06:07:08"}), 0u);
    EXPECT_EQ(simwin::machineTime(), "2024-03-05T06:07:08");
    EXPECT_EQ(tool({"set", "clock", ""}), 0u);
    EXPECT_EQ(tool({"set", "ansi_codepage", "437"}), 0u);
    EXPECT_EQ(tool({"set", "ticks", "4294967295"}), 0u);
    EXPECT_EQ(simwin::getSetting("ticks", ""), "4294967295");
    EXPECT_EQ(tool({"set", "user_name", "Installer"}), 0u);
    EXPECT_EQ(simwin::getSetting("user_name", ""), "Installer");
}

// A setting the machine does not have, or a value it would read otherwise
// than meant, is refused with a message and changes nothing.
TEST(SimwinSet, RefusesWhatTheMachineWouldMisread) {
    TempMachine m;
    const std::pair<Args, const char*> cases[] = {
        {{"set", "is64", "0"}, "ERROR: no setting named \"is64\""},
        {{"set", "schema_version", "9"}, "ERROR: no setting named"},
        {{"set", "is64bit", "false"}, "must be 0 or 1"},
        {{"set", "elevated", "no"}, "must be 0 or 1"},
        {{"set", "ansi_codepage", "850"}, "must be 1252 or 437"},
        {{"set", "clock", "yesterday"}, "YYYY-MM-DDTHH:MM:SS"},
        {{"set", "clock", "2024-03-05 06:07:08"}, "YYYY-MM-DDTHH:MM:SS"},
        {{"set", "ticks", "4294967296"}, "a number from 0 to 4294967295"},
        {{"set", "ticks", "-1"}, "a number from 0 to 4294967295"},
        {{"set", "drives", "CD"}, "ERROR: no setting named"},  // drives have a table of their own
        {{"set", "user_name", "..\\..\\x"}, "must be a name"},
        {{"set", "user_name", ""}, "must be a name"},
    };
    for (const auto& [args, message] : cases) {
        std::string err;
        EXPECT_EQ(tool(args, nullptr, &err), 1u) << args[1] << " " << args[2];
        EXPECT_NE(err.find(message), std::string::npos) << args[1] << " " << args[2] << ": " << err;
    }
    EXPECT_TRUE(simwin::is64BitMachine());
    EXPECT_TRUE(simwin::isElevated());
    EXPECT_EQ(simwin::getSetting("ansi_codepage", ""), "1252");
    EXPECT_EQ(simwin::getSetting("user_name", ""), "Operator");
    EXPECT_FALSE(simwin::getSetting("is64").has_value());
    EXPECT_EQ(simwin::getSetting("schema_version", ""), simwin::currentSchemaVersion());
}

}  // namespace
