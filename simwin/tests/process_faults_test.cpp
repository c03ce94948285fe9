// The process layer when things go wrong: what a child and the programs it
// starts can see of its command line, the files handed to children and what
// a killed starter leaves of them, the crash hooks, and the logon's "!"
// values when their command fails, is killed or registers itself again.
#include "probe_program.h"

#include "simwin/files.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using simwin::DWORD;
using simwin::testing::TempMachine;

const char* const kHkcuRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> folderEntries(const std::string& hostFolder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(hostFolder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

simwin::ProcessResult run(const std::string& commandLine) {
    simwin::StartInfo info;
    info.commandLine = commandLine;
    return simwin::createProcess(info);
}

// The password of an installer's switches reaches the installer in its
// command line, and no environment: not the installer's, not that of what
// the installer starts itself.
TEST(ChildCommandLine, ReachesTheChildButNoEnvironment) {
    TempMachine m;
    const std::string env = m.root() + "/env-";
    probe::write(m, "C:\\Setup\\setup.exe", "setup",
                 "env > " + probe::singleQuoted(env + "child") +
                     "\n"
                     "sh -c 'env' > " +
                     probe::singleQuoted(env + "grandchild") +
                     "\n"
                     "\"$SIMWIN\" run -- \"C:\\Windows\\System32\\cmd.exe\" /c exit 0\n"
                     "exit 0");
    const std::string line = "\"C:\\Setup\\setup.exe\" /user admin /password S3cr3t-Pa55";
    const auto r = run(line);
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_EQ(r.exitCode, 0u);
    const auto runs = probe::read(m, "setup");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cmdline, line) << "the child reads its own line";
    for (const char* who : {"child", "grandchild"}) {
        const std::string dump = readHostFile(env + who);
        ASSERT_FALSE(dump.empty()) << who;
        EXPECT_EQ(dump.find("S3cr3t-Pa55"), std::string::npos) << who << " has the password in its environment";
        EXPECT_EQ(dump.find("SIMWIN_CMDLINE="), std::string::npos) << who;
    }
    // The programs the installer started see their own lines (the journal
    // holds what each was started with).
    const auto journal = simwin::readProcessJournal();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[1].commandLine, "C:\\Windows\\System32\\cmd.exe /c exit 0");
}

// A program of ours that a script runs directly, not through the process
// layer, inherits only the name of its parent's file, and takes the line in
// it only when it is its own.
TEST(ChildCommandLine, AProgramTheChildRunsItselfDoesNotTakeItsParentsLine) {
    TempMachine m;
    probe::write(m, "C:\\Setup\\inner.exe", "inner");
    probe::write(m, "C:\\Setup\\outer.exe", "outer", "\"$SIMWIN\" run -- C:\\\\Setup\\\\inner.exe one two");
    ASSERT_EQ(run("\"C:\\Setup\\outer.exe\" /secret x").exitCode, 0u);
    const auto inner = probe::read(m, "inner");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].args, (std::vector<std::string>{"one", "two"}));
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].commandLine, "C:\\Setup\\inner.exe one two");
}

// The exit-code and command-line files are in the machine folder while the
// child runs and gone once it was waited for.
TEST(ChildFiles, LiveInTheMachineFolderAndGoWithTheChild) {
    TempMachine m;
    const std::string seen = m.root() + "/seen";
    probe::write(m, "C:\\Tools\\p.exe", "p",
                 "printf '%s\\n%s\\n' \"$SIMWIN_EXIT_CODE_FILE\" \"$SIMWIN_CMDLINE_FILE\" > " +
                     probe::singleQuoted(seen) + "\nls -l \"$SIMWIN_CMDLINE_FILE\" >> " + probe::singleQuoted(seen) +
                     "\nexit 0");
    ASSERT_EQ(run("C:\\Tools\\p.exe").exitCode, 0u);
    std::istringstream lines(readHostFile(seen));
    std::string exitFile, lineFile, listing;
    std::getline(lines, exitFile);
    std::getline(lines, lineFile);
    std::getline(lines, listing);
    const std::string folder = simwin::machineRoot() + "/proc/";
    EXPECT_EQ(exitFile.rfind(folder, 0), 0u) << exitFile;
    EXPECT_EQ(lineFile.rfind(folder, 0), 0u) << lineFile;
    EXPECT_EQ(listing.substr(0, 10), "-rw-------") << listing;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(folderEntries(folder).empty());
}

// What a killed starter leaves is removed by the next logon (and by init);
// the files of a starter that still runs stay.
TEST(ChildFiles, LeftoversOfEndedStartersGoAtTheNextLogon) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\p.exe", "p", "exit 0");
    // A starter killed right after its start: its child's files stay behind.
    const auto r = simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "run", "--", "C:\\Tools\\p.exe"},
                                            {"SIMWIN_TEST_CRASH_AT_START=after:p.exe"});
    EXPECT_EQ(r, simwin::EXIT_CODE_KILLED);
    const std::string folder = simwin::machineRoot() + "/proc";
    EXPECT_EQ(folderEntries(folder).size(), 2u) << "exit-code and command-line file of the killed start";
    // One of a process that runs (ours).
    const std::string ours = folder + "/exit-" + std::to_string(getpid()) + "-AbCd12";
    std::ofstream(ours) << "";
    simwin::rebootMachine();
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"exit-" + std::to_string(getpid()) + "-AbCd12"});
    unlink(ours.c_str());
}

// The crash hook kills the starter at an exact point: before the start, the
// child never runs; after it, the child has run its course.
TEST(CrashHook, KillsTheStarterBeforeOrAfterTheStart) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\target.exe", "target", "exit 0");
    probe::write(m, "C:\\Tools\\other.exe", "other", "exit 0");
    const std::string simwinBin = simwin::testing::binDir() + "/simwin";
    auto start = [&](const std::string& program, const std::string& hook) {
        return simwin::testing::runHost({simwinBin, "run", "--", program}, {"SIMWIN_TEST_CRASH_AT_START=" + hook});
    };
    EXPECT_EQ(start("C:\\Tools\\other.exe", "before:target.exe"), 0u) << "another command line starts";
    EXPECT_EQ(start("C:\\Tools\\target.exe", "before:target.exe"), simwin::EXIT_CODE_KILLED);
    EXPECT_TRUE(probe::read(m, "target").empty());
    EXPECT_EQ(start("C:\\Tools\\target.exe", "after:target.exe"), simwin::EXIT_CODE_KILLED);
    EXPECT_EQ(probe::read(m, "target").size(), 1u);
    EXPECT_EQ(start("C:\\Tools\\target.exe", "sometime:target.exe"), 0u) << "an unknown instant is no hook";
    EXPECT_EQ(probe::read(m, "target").size(), 2u);
}

// The deletion hook kills the program right before the deletion it names,
// and at no other: a forked child deletes files under the hook, the test
// sees how it ended and which files are left. The files are reached through
// Z:\, so the child needs nothing of the machine's database.
TEST(CrashHook, KillsTheProgramAtTheNamedDeletion) {
    char folderTemplate[] = "/tmp/simwin-delete-hook-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string host = folderTemplate;
    const std::string win = "Z:" + std::string(host);  // slashes stay: either kind is a separator
    const std::string a = win + "/a.txt";
    const std::string b = win + "/b.txt";
    struct Case {
        const char* what;
        std::string hook;
        std::vector<std::string> deletions;  // in order
        bool killed;
        std::vector<std::string> left;  // of a.txt and b.txt
    };
    std::string upperA = a;
    for (char& c : upperA) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string backslashedA = a;
    for (char& c : backslashedA)
        if (c == '/') c = '\\';
    const Case cases[] = {
        {"the first deletion of the path", a, {b, a}, true, {"a.txt"}},
        {"case and slashes do not count", upperA, {b, backslashedA}, true, {"a.txt"}},
        {"the second one, the first counted though it deleted", "2:" + a, {a, b, a}, true, {}},
        {"the second one never comes", "2:" + a, {a, b}, false, {}},
        {"another path", win + "/c.txt", {a, b}, false, {}},
        {"deletion number 0 names none", "0:" + a, {a, b}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(host + "/a.txt") << "a";
        std::ofstream(host + "/b.txt") << "b";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("SIMWIN_TEST_CRASH_AT_DELETE", c.hook.c_str(), 1);
            for (const std::string& path : c.deletions) simwin::deleteFile(path);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, c.killed) << status;
        std::vector<std::string> left = folderEntries(host);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        unlink((host + "/a.txt").c_str());
        unlink((host + "/b.txt").c_str());
    }
    rmdir(host.c_str());
}

void setRunOnce(const std::string& name, const std::string& command) {
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(simwin::HKEY_CURRENT_USER, kHkcuRunOnce, simwin::KEY_ALL_ACCESS, &key),
              simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::regSetString(key, name, command), simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
}

std::optional<std::string> runOnce(const std::string& name) {
    simwin::HKEY key = nullptr;
    if (simwin::regOpenKeyEx(simwin::HKEY_CURRENT_USER, kHkcuRunOnce, simwin::KEY_READ, &key) != 0) return {};
    std::string value;
    const bool found = simwin::regGetString(key, name, &value) == simwin::ERROR_SUCCESS;
    simwin::regCloseKey(key);
    return found ? std::optional<std::string>(value) : std::nullopt;
}

// A "!" value stays until its command has run successfully, and a command
// that registers itself again keeps its new registration.
TEST(RunOnceDeferred, StaysUntilItsCommandSucceeded) {
    TempMachine m;
    const std::string simwinBin = probe::singleQuoted(probe::simwinBinary());
    const std::string key = probe::singleQuoted(std::string("HKCU\\") + kHkcuRunOnce);
    // Its first argument says how the run ends.
    probe::write(m, "C:\\Tools\\resume.exe", "resume",
                 "case \"$1\" in\n"
                 "  fail) exit 1;;\n"
                 "  killed) kill -9 $$;;\n"
                 "  again) \"$SIMWIN\" reg add " +
                     key +
                     " /v \"$2\" /d 'C:\\Tools\\resume.exe next' /f >/dev/null;"
                     " exit 0;;\n"
                     "  *) exit 0;;\n"
                     "esac");
    setRunOnce("!fails", "C:\\Tools\\resume.exe fail");
    setRunOnce("!killed", "C:\\Tools\\resume.exe killed");
    setRunOnce("!again", "C:\\Tools\\resume.exe again !again");
    setRunOnce("!done", "C:\\Tools\\resume.exe done");
    setRunOnce("!missing", "C:\\Tools\\none.exe");
    setRunOnce("plain", "C:\\Tools\\resume.exe fail");
    EXPECT_EQ(simwin::rebootMachine(), 6);
    EXPECT_EQ(runOnce("!fails"), std::optional<std::string>("C:\\Tools\\resume.exe fail"));
    EXPECT_EQ(runOnce("!killed"), std::optional<std::string>("C:\\Tools\\resume.exe killed"));
    EXPECT_EQ(runOnce("!again"), std::optional<std::string>("C:\\Tools\\resume.exe next"));
    EXPECT_EQ(runOnce("!missing"), std::optional<std::string>("C:\\Tools\\none.exe"));
    EXPECT_FALSE(runOnce("!done"));
    EXPECT_FALSE(runOnce("plain")) << "a plain value goes before it runs, whatever happens";

    // Written again with the same text is written again all the same.
    setRunOnce("!same", "C:\\Tools\\resume.exe again !same");
    simwin::rebootMachine();
    EXPECT_EQ(runOnce("!same"), std::optional<std::string>("C:\\Tools\\resume.exe next"));
    EXPECT_EQ(probe::read(m, "resume").size(), 9u);
}

// The logon itself crashing just before it runs the resume command (the
// machine went down at logon): the value is there for the next logon.
TEST(RunOnceDeferred, SurvivesALogonKilledBeforeTheCommandRan) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\resume.exe", "resume", "exit 0");
    setRunOnce("!Quorvane", "C:\\Tools\\resume.exe /e");
    const auto code = simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "reboot"},
                                               {"SIMWIN_TEST_CRASH_AT_START=before:resume.exe"});
    EXPECT_EQ(code, simwin::EXIT_CODE_KILLED);
    EXPECT_TRUE(probe::read(m, "resume").empty());
    EXPECT_TRUE(runOnce("!Quorvane"));
    EXPECT_EQ(simwin::rebootMachine(), 1);
    EXPECT_EQ(probe::read(m, "resume").size(), 1u);
    EXPECT_FALSE(runOnce("!Quorvane"));
}

}  // namespace
