// Restart requests and the logon that `simwin reboot` plays: RunOnce values
// run in order, deleted before (or, with "!", after) they run.
#include "probe_program.h"

#include "simwin/environment.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using simwin::testing::TempMachine;

const char* const kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* const kHklmRunOnce = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* const kHklmRunOnce32 = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* const kHkcuRunOnce = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

void setRunOnce(simwin::HKEY root, simwin::REGSAM view, const std::string& name, const std::string& command,
                simwin::DWORD type = simwin::REG_SZ) {
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(root, kRunOnce, simwin::KEY_ALL_ACCESS | view, &key), simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::regSetString(key, name, command, type), simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
}

std::vector<std::string> runOnceNames(simwin::HKEY root, simwin::REGSAM view) {
    simwin::HKEY key = nullptr;
    std::vector<std::string> names;
    if (simwin::regOpenKeyEx(root, kRunOnce, simwin::KEY_READ | view, &key) != simwin::ERROR_SUCCESS) return names;
    std::string name;
    for (simwin::DWORD i = 0; simwin::regEnumValue(key, i, &name) == simwin::ERROR_SUCCESS; ++i) names.push_back(name);
    simwin::regCloseKey(key);
    return names;
}

// A logon command that notes, in run order, its value name, whether its
// value was still there while it ran, its folder and its raw command line.
// Arguments: KEY VALUE [anything].
void writeStep(const TempMachine& m, const std::string& tail = "") {
    const std::string log = probe::singleQuoted(m.root() + "/steps");
    m.writeFile(
        "C:\\Tools\\step.exe",
        "#!/bin/sh\n"
        "SIMWIN=" +
            probe::singleQuoted(probe::simwinBinary()) +
            "\n"
            "if \"$SIMWIN\" reg query \"$1\" /v \"$2\" /reg:64 >/dev/null 2>&1; then state=present; else "
            "state=deleted; fi\n"
            "printf '%s|%s|%s|%s\\n' \"$2\" \"$state\" \"$(pwd)\" \"$(cat \"$SIMWIN_CMDLINE_FILE\" 2>/dev/null)\" >> " +
            log + "\n" + tail + "\n",
        true);
}

std::vector<std::string> steps(const TempMachine& m) {
    std::ifstream in(m.root() + "/steps");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string stepCommand(const std::string& key, const std::string& name, const std::string& extra = "") {
    return "\"C:\\Tools\\step.exe\" \"" + key + "\" \"" + name + "\"" + extra;
}

TEST(RestartRequest, RecordedUntilCancelled) {
    TempMachine m;
    EXPECT_FALSE(simwin::pendingRestart());
    EXPECT_FALSE(simwin::cancelRestart());
    simwin::requestRestart("shutdown", "setup.exe");
    simwin::requestRestart("restart", "other.exe");
    EXPECT_EQ(simwin::pendingRestart(), std::optional<std::string>("restart"));
    EXPECT_TRUE(simwin::cancelRestart());
    EXPECT_FALSE(simwin::pendingRestart());
}

TEST(Reboot, RunsRunOnceValuesInOrderDeletingThem) {
    TempMachine m;
    writeStep(m);
    const std::string sys32 = m.host("C:\\Windows\\System32");
    setRunOnce(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_64KEY, "b", stepCommand(kHklmRunOnce, "b"));
    setRunOnce(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_64KEY, "A", stepCommand(kHklmRunOnce, "A"));
    setRunOnce(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_64KEY, "!c", stepCommand(kHklmRunOnce, "!c"));
    setRunOnce(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_32KEY, "w", stepCommand(kHklmRunOnce32, "w"));
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "u2", stepCommand(kHkcuRunOnce, "u2"));
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "u1", stepCommand(kHkcuRunOnce, "u1"));
    simwin::requestRestart("restart", "setup.exe");

    std::vector<simwin::LogonCommand> ran;
    EXPECT_EQ(simwin::rebootMachine(&ran), 6);
    EXPECT_FALSE(simwin::pendingRestart());

    // Values enumerate in the order they were written, as Windows keeps them.
    const std::vector<std::string> expected = {
        "b|deleted|" + sys32 + "|" + stepCommand(kHklmRunOnce, "b"),
        "A|deleted|" + sys32 + "|" + stepCommand(kHklmRunOnce, "A"),
        "!c|present|" + sys32 + "|" + stepCommand(kHklmRunOnce, "!c"),
        "w|deleted|" + sys32 + "|" + stepCommand(kHklmRunOnce32, "w"),
        "u2|deleted|" + sys32 + "|" + stepCommand(kHkcuRunOnce, "u2"),
        "u1|deleted|" + sys32 + "|" + stepCommand(kHkcuRunOnce, "u1"),
    };
    EXPECT_EQ(steps(m), expected);
    ASSERT_EQ(ran.size(), 6u);
    EXPECT_EQ(ran[2].valueName, "!c");
    EXPECT_EQ(ran[3].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    EXPECT_TRUE(ran[5].result.started);
    EXPECT_EQ(ran[5].result.exitCode, 0u);

    EXPECT_TRUE(runOnceNames(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_64KEY).empty());
    EXPECT_TRUE(runOnceNames(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_32KEY).empty());
    EXPECT_TRUE(runOnceNames(simwin::HKEY_CURRENT_USER, 0).empty());
    // Nothing left for the next logon.
    EXPECT_EQ(simwin::rebootMachine(), 0);
}

TEST(Reboot, CommandLineReachesTheProgramExactly) {
    TempMachine m;
    writeStep(m, "\"$SIMWIN\" exit 1641");
    const std::string command = stepCommand(
        kHkcuRunOnce, "Quorvane", " /e /i \"C:\\QVN\\lab1_QVN_execution_list.xml\" /n lab1 /q  \"a\\\"b\" 100% $x");
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "Quorvane", command);
    std::vector<simwin::LogonCommand> ran;
    ASSERT_EQ(simwin::rebootMachine(&ran), 1);
    ASSERT_EQ(steps(m).size(), 1u);
    EXPECT_EQ(steps(m)[0], "Quorvane|deleted|" + m.host("C:\\Windows\\System32") + "|" + command);
    EXPECT_EQ(ran[0].result.exitCode, 1641u);
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].commandLine, command);
    EXPECT_EQ(journal[0].workingDirectory, "C:\\Windows\\System32");
}

TEST(Reboot, ExpandableValuesAreExpanded) {
    TempMachine m;
    writeStep(m);
    probe::EnvGuard folder("STEP_FOLDER");
    simwin::setEnv("STEP_FOLDER", "C:\\Tools");
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "x", "\"%STEP_FOLDER%\\step.exe\" HKCU x %NOT_SET%",
               simwin::REG_EXPAND_SZ);
    ASSERT_EQ(simwin::rebootMachine(), 1);
    ASSERT_EQ(steps(m).size(), 1u);
    EXPECT_EQ(steps(m)[0],
              "x|deleted|" + m.host("C:\\Windows\\System32") + "|\"C:\\Tools\\step.exe\" HKCU x %NOT_SET%");
}

TEST(Reboot, ValuesAddedDuringTheLogonWaitForTheNextOne) {
    TempMachine m;
    // The first command registers another one, which sorts right after it.
    writeStep(m, "[ \"$2\" = a ] && \"$SIMWIN\" reg add " + probe::singleQuoted(kHkcuRunOnce) + " /v aa /d " +
                     probe::singleQuoted(stepCommand(kHkcuRunOnce, "aa")) + " /f >/dev/null; exit 0");
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "a", stepCommand(kHkcuRunOnce, "a"));
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "b", stepCommand(kHkcuRunOnce, "b"));
    EXPECT_EQ(simwin::rebootMachine(), 2);
    EXPECT_EQ(runOnceNames(simwin::HKEY_CURRENT_USER, 0), std::vector<std::string>{"aa"});
    EXPECT_EQ(simwin::rebootMachine(), 1);
    const auto lines = steps(m);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 2), "a|");
    EXPECT_EQ(lines[1].substr(0, 2), "b|");
    EXPECT_EQ(lines[2].substr(0, 3), "aa|");
}

TEST(Reboot, CommandThatCannotStartIsStillRemoved) {
    TempMachine m;
    writeStep(m);
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "1", "C:\\Nowhere\\gone.exe /x");
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "2", stepCommand(kHkcuRunOnce, "2"));
    std::vector<simwin::LogonCommand> ran;
    EXPECT_EQ(simwin::rebootMachine(&ran), 2);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_FALSE(ran[0].result.started);
    EXPECT_EQ(ran[0].result.error, 3u);
    EXPECT_EQ(steps(m).size(), 1u);
    EXPECT_TRUE(runOnceNames(simwin::HKEY_CURRENT_USER, 0).empty());
}

// Two logons played at the same instant (two `simwin reboot`s) share the
// values out between them: each value runs once, by whichever logon took it
// out of the key first.
TEST(Reboot, ConcurrentLogonsRunEachValueOnce) {
    TempMachine m;
    constexpr int kValues = 60;
    constexpr int kLogons = 4;
    for (int i = 0; i < kValues; ++i) {
        // Programs that cannot start keep each command short, so the logons
        // race through the key side by side.
        setRunOnce(simwin::HKEY_CURRENT_USER, 0, "v" + std::to_string(i),
                   "C:\\Nowhere\\gone" + std::to_string(i) + ".exe");
    }
    const std::string bin = probe::simwinBinary();
    std::vector<pid_t> children;
    for (int n = 0; n < kLogons; ++n) {
        const std::string out = m.root() + "/logon" + std::to_string(n);
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) _exit(126);
            dup2(fd, 1);
            execl(bin.c_str(), "simwin", "reboot", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::map<std::string, int> runs;
    for (int n = 0; n < kLogons; ++n) {
        std::ifstream in(m.root() + "/logon" + std::to_string(n));
        for (std::string line; std::getline(in, line);) {
            const size_t colon = line.find(": ");
            if (line.rfind("HKEY_CURRENT_USER\\", 0) == 0 && colon != std::string::npos) {
                ++runs[line.substr(line.rfind('\\', colon) + 1, colon - line.rfind('\\', colon) - 1)];
            }
        }
    }
    EXPECT_EQ(runs.size(), static_cast<size_t>(kValues));
    for (const auto& [name, count] : runs) EXPECT_EQ(count, 1) << name << " ran " << count << " times";
    EXPECT_TRUE(runOnceNames(simwin::HKEY_CURRENT_USER, 0).empty());
    int started = 0;
    for (const auto& entry : simwin::readProcessJournal()) started += entry.commandLine.rfind("C:\\Nowhere\\", 0) == 0;
    EXPECT_EQ(started, kValues);
}

TEST(Reboot, MachineValuesNeedAnElevatedUser) {
    TempMachine m;
    writeStep(m);
    setRunOnce(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_64KEY, "machine", stepCommand(kHklmRunOnce, "machine"));
    setRunOnce(simwin::HKEY_CURRENT_USER, 0, "user", stepCommand(kHkcuRunOnce, "user"));
    simwin::setSetting("elevated", "0");
    EXPECT_EQ(simwin::rebootMachine(), 1);
    ASSERT_EQ(steps(m).size(), 1u);
    EXPECT_EQ(steps(m)[0].substr(0, 5), "user|");
    EXPECT_EQ(runOnceNames(simwin::HKEY_LOCAL_MACHINE, simwin::KEY_WOW64_64KEY), std::vector<std::string>{"machine"});
}

}  // namespace
