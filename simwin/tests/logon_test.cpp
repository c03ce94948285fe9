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

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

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

// ----- the restart ends the programs of the session before it -----------------------------

// Sets how long the restart waits for programs to close before it ends them.
void setCloseGrace(const std::string& milliseconds) {
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_CURRENT_USER, "Control Panel\\Desktop", simwin::KEY_ALL_ACCESS, &key),
              simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::regSetString(key, "WaitToKillAppTimeout", milliseconds), simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether a host process still runs (a zombie has ended).
bool hostProcessRuns(int pid) {
    const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// A program left running on the machine: a script that starts a child of its
// own (a long sleep), writes that child's pid and "ready" once it is set up
// and then waits. `before` and `after` (set up before and after the child
// starts) decide how it takes a request to close. A handler goes after: a
// child forked with its parent's handler still in place could take the
// request in the parent's stead.
class RunningProgram {
public:
    RunningProgram(const TempMachine& m, const std::string& name, const std::string& before = "",
                   const std::string& after = "")
        : ready_(m.root() + "/" + name + ".ready"), child_(m.root() + "/" + name + ".child") {
        m.writeFile("C:\\Session\\" + name + ".exe",
                    "#!/bin/sh\n" + before + "\nsleep 100000 &\necho $! > " + probe::singleQuoted(child_) + "\n" +
                        after + "\necho ready > " + probe::singleQuoted(ready_) + "\nwait\n",
                    true);
        simwin::StartInfo info;
        info.commandLine = "C:\\Session\\" + name + ".exe";
        info.wait = false;
        result_ = simwin::createProcess(info);
    }
    ~RunningProgram() {
        if (!result_.started || ended_) return;
        ::kill(result_.pid, SIGKILL);
        simwin::waitForProcess(result_.pid);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits until the script is set up (its handling of the request in
    // place); false when it ended before.
    bool waitUntilReady() {
        while (fileText(ready_).empty()) {
            if (!result_.started || ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Collects it when it has ended.
    bool ended() {
        if (!ended_) {
            if (const auto code = simwin::tryWaitForProcess(result_.pid)) {
                ended_ = true;
                code_ = *code;
            }
        }
        return ended_;
    }
    simwin::DWORD exitCode() const { return code_; }
    int childPid() const { return std::atoi(fileText(child_).c_str()); }

private:
    std::string ready_;
    std::string child_;
    simwin::ProcessResult result_;
    bool ended_ = false;
    simwin::DWORD code_ = 0;
};

const simwin::JournalEntry* journalEntryOf(const std::vector<simwin::JournalEntry>& journal, const std::string& line) {
    for (const auto& e : journal) {
        if (e.commandLine == line) return &e;
    }
    return nullptr;
}

// The fields of the `simwin journal` line of a command line.
std::vector<std::string> journalLineOf(const std::string& commandLine) {
    std::string out;
    EXPECT_EQ(probe::runSimwin({"journal"}, &out), 0u);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        if (fields.size() > 8 && fields[8] == commandLine) return fields;
    }
    return {};
}

// A program still running when the restart comes is asked to close, ended
// after the grace when it does not, and the logon runs after it is gone.
TEST(Reboot, EndsTheProgramsStillRunningBeforeTheLogon) {
    struct Case {
        const char* name;
        const char* before;  // how the program takes the request to close
        const char* after;
        const char* grace;  // WaitToKillAppTimeout, ms
        bool asked;         // whether it must have seen the request
        simwin::DWORD exitCode;
    };
    // A grace of an hour: only a program that ends when asked lets the
    // restart go on within the test's time.
    const Case cases[] = {
        {"closes", "", "trap 'echo asked >> \"$0.asked\"; exit 0' TERM", "3600000", true, 0},
        {"default", "", "", "3600000", false, simwin::EXIT_CODE_KILLED},
        // The request is ignored (by the script and, inherited, by its
        // child): both are ended after the grace.
        {"ignores", "trap '' TERM", "", "50", false, simwin::EXIT_CODE_KILLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempMachine m;
        // The logon command also notes whether the program had been asked
        // by the time it ran.
        const std::string asked = m.host("C:\\Session\\" + std::string(c.name) + ".exe") + ".asked";
        writeStep(m, "cat " + probe::singleQuoted(asked) + " >> " + probe::singleQuoted(m.root() + "/steps") +
                         " 2>/dev/null || true");
        setRunOnce(simwin::HKEY_CURRENT_USER, 0, "after", stepCommand(kHkcuRunOnce, "after"));
        setCloseGrace(c.grace);
        RunningProgram program(m, c.name, c.before, c.after);
        ASSERT_TRUE(program.waitUntilReady());
        const int child = program.childPid();
        ASSERT_GT(child, 0);

        std::vector<simwin::LogonCommand> ran;
        EXPECT_EQ(simwin::rebootMachine(&ran), 1);

        // Gone when the logon ran: nothing left to collect but its end.
        EXPECT_TRUE(program.ended());
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_FALSE(hostProcessRuns(child)) << "its own child still runs";
        EXPECT_EQ(fileText(asked), c.asked ? "asked\n" : "");
        // The logon still ran its command, which the restart did not touch,
        // and only once the program had been dealt with.
        ASSERT_EQ(steps(m).size(), c.asked ? 2u : 1u);
        EXPECT_EQ(steps(m)[0].substr(0, 6), "after|");
        if (c.asked) {
            EXPECT_EQ(steps(m)[1], "asked");
        }
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0].result.exitCode, 0u);

        const auto journal = simwin::readProcessJournal();
        const std::string line = std::string("C:\\Session\\") + c.name + ".exe";
        const simwin::JournalEntry* ended = journalEntryOf(journal, line);
        ASSERT_NE(ended, nullptr);
        EXPECT_TRUE(ended->endedByRestart);
        EXPECT_EQ(ended->exitCode, static_cast<int64_t>(c.exitCode));
        const simwin::JournalEntry* logon = journalEntryOf(journal, stepCommand(kHkcuRunOnce, "after"));
        ASSERT_NE(logon, nullptr);
        EXPECT_FALSE(logon->endedByRestart);
        // The listing keeps its ten fields in place; the outcome says it.
        const auto fields = journalLineOf(line);
        ASSERT_EQ(fields.size(), 10u);
        EXPECT_EQ(fields[5], "ended by restart");
        EXPECT_EQ(journalLineOf(stepCommand(kHkcuRunOnce, "after"))[5], "0");
    }
}

// Whatever runs the restart is not ended by it, even a program of the
// machine (an installer that restarts the machine itself).
TEST(Reboot, SparesTheProgramThatRunsIt) {
    TempMachine m;
    RunningProgram other(m, "other");
    ASSERT_TRUE(other.waitUntilReady());
    const std::string after = m.root() + "/after";
    probe::write(m, "C:\\Session\\restarter.exe", "restarter",
                 "\"$SIMWIN\" reboot > /dev/null && echo done > " + probe::singleQuoted(after));
    simwin::StartInfo info;
    info.commandLine = "C:\\Session\\restarter.exe";
    const simwin::ProcessResult restarter = simwin::createProcess(info);
    ASSERT_TRUE(restarter.started);
    EXPECT_EQ(restarter.exitCode, 0u);
    EXPECT_EQ(fileText(after), "done\n");
    EXPECT_TRUE(other.ended());
    const auto journal = simwin::readProcessJournal();
    ASSERT_NE(journalEntryOf(journal, "C:\\Session\\restarter.exe"), nullptr);
    EXPECT_FALSE(journalEntryOf(journal, "C:\\Session\\restarter.exe")->endedByRestart);
    EXPECT_TRUE(journalEntryOf(journal, "C:\\Session\\other.exe")->endedByRestart);
}

// A recorded program whose pid now belongs to another process (the host gave
// it anew) is not that process: the restart leaves it running.
TEST(Reboot, LeavesAProcessThatGotThePidOfAnEndedProgram) {
    TempMachine m;
    simwin::testing::HostProgram stranger({"/bin/sleep", "100000"});
    ASSERT_TRUE(stranger.started());
    RunningProgram ours(m, "ours");
    ASSERT_TRUE(ours.waitUntilReady());
    const int strangerPid = stranger.pid();
    ASSERT_GT(strangerPid, 0);
    // The row a program of the machine that started earlier with that pid left.
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(simwin::machineDb(), "INSERT INTO running_programs(pid, identity) VALUES(?, ?)", -1,
                                 &insert, nullptr),
              SQLITE_OK);
    sqlite3_bind_int(insert, 1, strangerPid);
    sqlite3_bind_text(insert, 2, "an earlier start", -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);

    simwin::rebootMachine();

    EXPECT_TRUE(ours.ended());
    EXPECT_TRUE(stranger.running());
    EXPECT_TRUE(hostProcessRuns(strangerPid));
    // The rows of what has ended are gone.
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(simwin::machineDb(), "SELECT count(*) FROM running_programs", -1, &count, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 0);
    sqlite3_finalize(count);
}

}  // namespace
