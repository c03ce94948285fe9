// createProcess, findProgram, exit codes, pipes and the process journal,
// through real child processes on a fresh machine.
#include "probe_program.h"

#include "simwin/environment.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using simwin::createProcess;
using simwin::DWORD;
using simwin::StartInfo;
using simwin::testing::TempMachine;

simwin::ProcessResult run(const std::string& commandLine, const std::string& cwd = "") {
    StartInfo info;
    info.commandLine = commandLine;
    info.currentDirectory = cwd;
    return createProcess(info);
}

struct ExitCase {
    const char* tail;
    DWORD expected;
};

class ProcessExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExitCode, ReachesTheStarterInFull) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\inst.exe", "inst", GetParam().tail);
    const auto r = run("C:\\Tools\\inst.exe");
    ASSERT_TRUE(r.started) << "error " << r.error;
    EXPECT_EQ(r.exitCode, GetParam().expected) << GetParam().tail;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProcessExitCode,
    ::testing::Values(
        ExitCase{"exit 0", 0}, ExitCase{"exit 3", 3}, ExitCase{"exit 255", 255},
        ExitCase{"\"$SIMWIN\" exit 1641", 1641}, ExitCase{"\"$SIMWIN\" exit 3010", 3010},
        ExitCase{"\"$SIMWIN\" exit -1", 0xFFFFFFFF}, ExitCase{"\"$SIMWIN\" exit 0x80070643", 0x80070643},
        ExitCase{"\"$SIMWIN\" exit 4294967295", 0xFFFFFFFF},
        // an earlier `simwin exit` does not count once the script ends otherwise
        ExitCase{"\"$SIMWIN\" exit 1641; exit 0", 0}, ExitCase{"\"$SIMWIN\" exit 1641; \"$SIMWIN\" exit 2", 2},
        ExitCase{"\"$SIMWIN\" exit 1641; exit 3", 3},
        // simwin commands with small codes never replace a written code
        ExitCase{"\"$SIMWIN\" reg add 'HKCU\\Software\\Acme' /v X /d 1 /f >/dev/null || exit 9;"
                 " \"$SIMWIN\" exit 1641",
                 1641},
        ExitCase{"\"$SIMWIN\" exit 1641; rc=$?;"
                 " \"$SIMWIN\" reg add 'HKCU\\Software\\Acme' /v X /d 1 /f >/dev/null || exit 9; exit $rc",
                 1641},
        // a code written earlier whose low 8 bits equal the final status counts
        ExitCase{"\"$SIMWIN\" exit 256; exit 0", 256},
        // garbage in the exit-code file: the 8-bit status counts
        ExitCase{"echo garbage > \"$SIMWIN_EXIT_CODE_FILE\"; exit 6", 6},
        // ended by a signal
        ExitCase{"kill -TERM $$", simwin::EXIT_CODE_KILLED}, ExitCase{"kill -KILL $$", simwin::EXIT_CODE_KILLED}));

TEST(CreateProcess, ChildGetsArgumentsFolderCommandLineAndOwnPath) {
    TempMachine m;
    probe::write(m, "C:\\Program Files\\Acme Tools\\show args.exe", "show");
    ASSERT_TRUE(simwin::createDirectory("C:\\Work"));
    const std::string line =
        "\"C:\\Program Files\\Acme Tools\\show args.exe\" a \"b c\" \"d\\\"e\" f\\\\ \"\" \"C:\\x y\\\\\" 50%$HOME`id`";
    const auto r = run(line, "C:\\Work");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.programPath, "C:\\Program Files\\Acme Tools\\show args.exe");
    const auto runs = probe::read(m, "show");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"a", "b c", "d\"e", "f\\\\", "", "C:\\x y\\", "50%$HOME`id`"}));
    EXPECT_EQ(runs[0].cmdline, line);
    EXPECT_EQ(runs[0].module, "C:\\Program Files\\Acme Tools\\show args.exe");
    EXPECT_EQ(runs[0].cwd, m.host("C:\\Work"));
}

TEST(CreateProcess, ExeIsImpliedAndNamesIgnoreCase) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\Setup.exe", "setup");
    const auto r = run("c:\\TOOLS\\setup /q");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.programPath, "C:\\Tools\\Setup.exe");
    ASSERT_EQ(probe::read(m, "setup").size(), 1u);
    EXPECT_EQ(probe::read(m, "setup")[0].args, std::vector<std::string>{"/q"});
}

TEST(CreateProcess, NameWithoutExtensionNeedsTrailingDot) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\install", "install");
    EXPECT_EQ(run("C:\\Tools\\install").error, 2u);  // looks for install.exe
    const auto r = run("C:\\Tools\\install. x");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.programPath, "C:\\Tools\\install");
}

TEST(CreateProcess, UnquotedBlanksTryEachPrefixShortestFirst) {
    TempMachine m;
    probe::write(m, "C:\\Program Files\\x y\\setup.exe", "long");
    auto r = run("C:\\Program Files\\x y\\setup.exe /a");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.programPath, "C:\\Program Files\\x y\\setup.exe");
    // The child splits its line as any Windows program would.
    EXPECT_EQ(probe::read(m, "long")[0].args, (std::vector<std::string>{"Files\\x", "y\\setup.exe", "/a"}));

    probe::write(m, "C:\\Program Files\\x.exe", "short");
    r = run("C:\\Program Files\\x y\\setup.exe /a");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.programPath, "C:\\Program Files\\x.exe");
}

TEST(CreateProcess, ApplicationNameIsTakenAsItIs) {
    TempMachine m;
    probe::write(m, "C:\\Pkg\\product.msi", "msi");
    StartInfo info;
    info.applicationName = "C:\\Pkg\\product.msi";
    info.commandLine = "\"C:\\Pkg\\product.msi\" /qn PROP=1";
    const auto r = createProcess(info);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(probe::read(m, "msi")[0].args, (std::vector<std::string>{"/qn", "PROP=1"}));

    info.applicationName = "C:\\Pkg\\product";  // no extension implied here
    EXPECT_EQ(createProcess(info).error, 2u);
}

struct StartErrorCase {
    const char* name;
    const char* commandLine;
    const char* cwd;
    DWORD error;
};

class CreateProcessErrors : public ::testing::TestWithParam<StartErrorCase> {};

TEST_P(CreateProcessErrors, GiveTheWindowsErrorAndStartNothing) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\good.exe", "good");
    m.writeFile("C:\\Tools\\data.exe", "#!/bin/sh\nexit 0\n", false);  // no run bit
    m.writeFile("C:\\Tools\\text.exe", "just some text\n", true);      // run bit, no interpreter line
    ASSERT_TRUE(simwin::createDirectory("C:\\Tools\\folder.exe"));
    const auto& c = GetParam();
    const auto r = run(c.commandLine, c.cwd);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, c.error) << c.commandLine;
    EXPECT_TRUE(probe::read(m, "good").empty());

    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_FALSE(journal[0].started);
    EXPECT_EQ(journal[0].error, c.error);
    EXPECT_EQ(journal[0].commandLine, c.commandLine);
    EXPECT_EQ(journal[0].exitCode, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateProcessErrors,
    ::testing::Values(StartErrorCase{"missing", "C:\\Tools\\nosuch.exe a", "", 2},
                      StartErrorCase{"missingBare", "nosuch-program-xyz a", "", 2},
                      StartErrorCase{"missingFolder", "C:\\NoFolder\\x.exe", "", 3},
                      StartErrorCase{"unknownDrive", "Q:\\x.exe", "", 3},
                      StartErrorCase{"noRunBit", "C:\\Tools\\data.exe", "", 193},
                      StartErrorCase{"notAProgram", "C:\\Tools\\text.exe", "", 193},
                      StartErrorCase{"folder", "C:\\Tools\\folder.exe", "", 5}, StartErrorCase{"emptyLine", "", "", 2},
                      StartErrorCase{"workingFolderMissing", "C:\\Tools\\good.exe", "C:\\NoSuchFolder", 267}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateProcess, SearchOrderProgramFolderCurrentSystem32WindirPath) {
    TempMachine m;
    probe::EnvGuard modulePath("SIMWIN_MODULE_PATH");
    probe::EnvGuard path("PATH");
    setenv("SIMWIN_MODULE_PATH", "C:\\App\\self.exe", 1);
    simwin::setEnv("PATH", "C:\\PathDir;" + m.root() + "/hostbin:/usr/bin");
    ASSERT_TRUE(simwin::createDirectory("C:\\Cur"));
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Cur"));

    std::vector<std::string> places = {"C:\\App",     "C:\\Cur",     "C:\\Windows\\System32",     "C:\\Windows\\System",
                                       "C:\\Windows", "C:\\PathDir", "Z:" + m.root() + "/hostbin"};
    for (auto& ch : places.back()) ch = ch == '/' ? '\\' : ch;
    for (size_t i = 0; i < places.size(); ++i) probe::write(m, places[i] + "\\tool.exe", "tool" + std::to_string(i));
    // Remove from the front: each time the next place in the order wins.
    for (size_t i = 0; i < places.size(); ++i) {
        DWORD error = 99;
        const std::string found = simwin::findProgram("tool -x", "C:\\Cur", &error);
        EXPECT_EQ(error, 0u);
        EXPECT_TRUE(simwin::iequals(found, places[i] + "\\tool.exe")) << found << " expected in " << places[i];
        const auto r = run("tool -x");
        ASSERT_TRUE(r.started);
        EXPECT_EQ(probe::read(m, "tool" + std::to_string(i)).size(), 1u);
        ASSERT_EQ(::unlink(simwin::toHostPath(places[i] + "\\tool.exe").c_str()), 0);
    }
    DWORD error = 0;
    EXPECT_EQ(simwin::findProgram("tool", "C:\\Cur", &error), "");
    EXPECT_EQ(error, 2u);
}

TEST(CreateProcess, Wow64CallerFindsSysWow64UntilRedirectionIsOff) {
    TempMachine m;
    probe::write(m, "C:\\Windows\\System32\\probe64.exe", "p64");
    probe::write(m, "C:\\Windows\\SysWOW64\\probe64.exe", "p32");
    simwin::setProgramIs32Bit(true);
    struct Restore {
        ~Restore() { simwin::setProgramIs32Bit(false); }
    } restore;

    auto r = run("C:\\Windows\\System32\\probe64.exe");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.programPath, "C:\\Windows\\SysWOW64\\probe64.exe");
    ASSERT_EQ(probe::read(m, "p32").size(), 1u);
    EXPECT_EQ(probe::read(m, "p32")[0].bits, "32");  // a SysWOW64 program is a 32-bit one
    EXPECT_EQ(probe::read(m, "p32")[0].module, "C:\\Windows\\SysWOW64\\probe64.exe");

    void* old = nullptr;
    ASSERT_TRUE(simwin::wow64DisableWow64FsRedirection(&old));
    r = run("probe64");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.programPath, "C:\\Windows\\System32\\probe64.exe");
    ASSERT_EQ(probe::read(m, "p64").size(), 1u);
    EXPECT_EQ(probe::read(m, "p64")[0].bits, "");  // System32 holds 64-bit programs
    ASSERT_TRUE(simwin::wow64RevertWow64FsRedirection(old));

    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].view, "32");
    EXPECT_TRUE(journal[0].redirection);
    EXPECT_FALSE(journal[1].redirection);
}

TEST(CreateProcess, CapturesLargeOutputOnBothStreamsWithoutDeadlock) {
    TempMachine m;
    // 300 KB on each stream, interleaved: more than a pipe holds.
    probe::write(m, "C:\\Tools\\noisy.exe", "noisy",
                 "i=0; while [ $i -lt 3000 ]; do\n"
                 "  echo \"out line $i ....................................................................\"\n"
                 "  echo \"err line $i ....................................................................\" >&2\n"
                 "  i=$((i+1)); done; exit 9");
    StartInfo info;
    info.commandLine = "C:\\Tools\\noisy.exe";
    info.captureOutput = true;
    const auto r = createProcess(info);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 9u);
    EXPECT_EQ(std::count(r.standardOutput.begin(), r.standardOutput.end(), '\n'), 3000);
    EXPECT_EQ(std::count(r.standardError.begin(), r.standardError.end(), '\n'), 3000);
    EXPECT_NE(r.standardOutput.find("out line 2999 "), std::string::npos);
    EXPECT_EQ(r.standardOutput.back(), '\n');
    EXPECT_EQ(r.standardError.find("out line"), std::string::npos);
}

TEST(CreateProcess, FeedsStandardInputOfAnySize) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\cat.exe", "cat", "exec cat");
    std::string input;
    for (int i = 0; i < 40000; ++i) input += "input line " + std::to_string(i) + "\n";  // ~650 KB
    StartInfo info;
    info.commandLine = "C:\\Tools\\cat.exe";
    info.captureOutput = true;
    info.standardInput = input;
    const auto r = createProcess(info);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.standardOutput, input);

    info.standardInput.reset();  // no input: end of file at once
    const auto none = createProcess(info);
    EXPECT_EQ(none.standardOutput, "");
}

TEST(CreateProcess, ChildClosingItsOutputEarlyIsStillWaitedFor) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\quiet.exe", "quiet", "exec >&- 2>&-; sleep 0.3; \"$SIMWIN\" exit 1641");
    StartInfo info;
    info.commandLine = "C:\\Tools\\quiet.exe";
    info.captureOutput = true;
    const auto r = createProcess(info);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1641u);
}

TEST(CreateProcess, GrandchildHoldingThePipesDoesNotKeepUsWaiting) {
    TempMachine m;
    // The background sleep keeps stdout open long after the child has ended;
    // CTest's time limit would catch a wait for it.
    probe::write(m, "C:\\Tools\\spawner.exe", "spawner", "sleep 30 & echo started; exit 4");
    StartInfo info;
    info.commandLine = "C:\\Tools\\spawner.exe";
    info.captureOutput = true;
    const auto r = createProcess(info);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 4u);
    EXPECT_EQ(r.standardOutput, "started\n");
}

TEST(CreateProcess, StartWithoutWaitingThenWait) {
    TempMachine m;
    probe::write(
        m, "C:\\Tools\\later.exe", "later",
        "while [ ! -e " + probe::singleQuoted(m.root() + "/go") + " ]; do sleep 0.02; done; \"$SIMWIN\" exit 3010");
    StartInfo info;
    info.commandLine = "C:\\Tools\\later.exe";
    info.wait = false;
    const auto r = createProcess(info);
    ASSERT_TRUE(r.started);
    ASSERT_GT(r.pid, 0);
    auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_TRUE(journal[0].started);
    EXPECT_EQ(journal[0].exitCode, -1);  // still running
    m.writeFile("Z:" + m.root() + "/go", "");
    EXPECT_EQ(simwin::waitForProcess(r.pid), 3010u);
    journal = simwin::readProcessJournal();
    EXPECT_EQ(journal[0].exitCode, 3010);
    EXPECT_EQ(simwin::waitForProcess(r.pid), 0xFFFFFFFFu);  // already collected
}

// A child's start is journaled before the child runs, so whatever the child
// starts in turn (cmd /c program) comes after it in the journal. Another
// writer of the machine database holds the start up here: a start journaled
// only once the child is running would let the child list the journal first
// and miss its own entry.
TEST(CreateProcess, StartIsJournaledBeforeTheChildRuns) {
    TempMachine m;
    const std::string listing = m.root() + "/listing";
    probe::write(m, "C:\\Tools\\lister.exe", "lister",
                 "\"$SIMWIN\" journal > " + probe::singleQuoted(listing + ".part") + " && mv " +
                     probe::singleQuoted(listing + ".part") + " " + probe::singleQuoted(listing));
    simwin::readProcessJournal();  // the machine database exists
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m.root() + "/machine.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread otherWriter([&] {
        // Until the child has listed the journal, or for a second: time for a
        // child started at once, and well inside the 5 s the start waits for
        // the database.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        struct stat info {};
        while (std::chrono::steady_clock::now() < end && ::stat(listing.c_str(), &info) != 0) ::usleep(10000);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    const auto r = run("C:\\Tools\\lister.exe");
    otherWriter.join();
    sqlite3_close(db);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u);
    std::ifstream in(listing);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\trunning\tC:\\Tools\\lister.exe\t"), std::string::npos) << "the child's journal:\n"
                                                                                        << text.str();
}

TEST(CreateProcess, PollingForTheEndOfAChild) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\later.exe", "later",
                 "while [ ! -e " + probe::singleQuoted(m.root() + "/go") + " ]; do sleep 0.02; done; exit 7");
    StartInfo info;
    info.commandLine = "C:\\Tools\\later.exe";
    info.wait = false;
    const auto r = createProcess(info);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(simwin::tryWaitForProcess(r.pid), std::nullopt);  // it waits for the go file
    m.writeFile("Z:" + m.root() + "/go", "");
    std::optional<DWORD> code;
    while (!(code = simwin::tryWaitForProcess(r.pid))) ::usleep(10000);
    EXPECT_EQ(*code, 7u);
    EXPECT_EQ(simwin::readProcessJournal().at(0).exitCode, 7);
    EXPECT_EQ(simwin::tryWaitForProcess(r.pid), std::optional<DWORD>(0xFFFFFFFF));  // collected
}

TEST(ProcessJournal, RecordsEachStartInOrder) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\a.exe", "a", "\"$SIMWIN\" exit -1");
    ASSERT_TRUE(simwin::createDirectory("C:\\Work"));
    run("C:\\Tools\\a.exe one", "C:\\Work");
    run("\"C:\\Tools\\a.exe\" \"two words\"");
    run("C:\\Tools\\missing.exe");
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_LT(journal[0].id, journal[1].id);
    EXPECT_EQ(journal[0].commandLine, "C:\\Tools\\a.exe one");
    EXPECT_EQ(journal[0].programPath, "C:\\Tools\\a.exe");
    EXPECT_EQ(journal[0].workingDirectory, "C:\\Work");
    EXPECT_EQ(journal[0].view, "64");
    EXPECT_FALSE(journal[0].redirection);
    EXPECT_TRUE(journal[0].started);
    EXPECT_EQ(journal[0].exitCode, 0xFFFFFFFFLL);
    EXPECT_EQ(journal[0].parent, simwin::getModuleFileName());
    EXPECT_EQ(journal[0].time.size(), 19u);
    EXPECT_EQ(journal[1].commandLine, "\"C:\\Tools\\a.exe\" \"two words\"");
    EXPECT_EQ(journal[1].workingDirectory, simwin::getCurrentDirectory());
    EXPECT_FALSE(journal[2].started);
    EXPECT_EQ(journal[2].error, 2u);
    EXPECT_EQ(journal[2].programPath, "");
}

}  // namespace
