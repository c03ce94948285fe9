// A program's own 32-bit exit code, and the test helper that reads it back.
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using simwin::DWORD;

struct Ended {
    int status;
    std::string file;  // what the exit-code file holds afterwards
};

// Runs fn in a forked child that has SIMWIN_EXIT_CODE_FILE set.
template <class Fn>
Ended inChild(Fn fn) {
    std::string path = std::string(::testing::TempDir()) + "exitcode-XXXXXX";
    const int fd = mkstemp(path.data());
    close(fd);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SIMWIN_EXIT_CODE_FILE", path.c_str(), 1);
        fn();
        _exit(77);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    unlink(path.c_str());
    return {status, s.str()};
}

TEST(ExitCode, CodesBeyondEightBitsGoThroughTheFile) {
    struct Case {
        DWORD code;
        const char* file;
        int status;
    };
    const Case cases[] = {
        {1641, "1641\n", 1641 & 0xFF},
        {0xFFFFFFFF, "4294967295\n", 255},
        {3010, "3010\n", 3010 & 0xFF},
        {256, "256\n", 0},
        // Codes that fit the status leave the file alone, so that a tool run
        // inside a script never replaces the code the script reports itself.
        {0, "", 0},
        {255, "", 255},
        {3, "", 3},
    };
    for (const auto& c : cases) {
        const Ended e = inChild([&] { simwin::exitProcess(c.code); });
        ASSERT_TRUE(WIFEXITED(e.status)) << c.code;
        EXPECT_EQ(WEXITSTATUS(e.status), c.status) << c.code;
        EXPECT_EQ(e.file, c.file) << c.code;
    }
}

TEST(ExitCode, SetExitCodeAlwaysWrites) {
    const Ended e = inChild([] {
        simwin::setExitCode(7);
        _exit(7);
    });
    EXPECT_EQ(e.file, "7\n");
    // Without the variable nothing is written and nothing fails.
    unsetenv("SIMWIN_EXIT_CODE_FILE");
    simwin::setExitCode(9);
}

TEST(ExitCode, RawCommandLineIsUsedOnlyWhenItMatchesTheArguments) {
    char a0[] = "/host/path/setup.exe", a1[] = "/q", a2[] = "a b";
    char* argv[] = {a0, a1, a2, nullptr};
    const std::string file = std::string(::testing::TempDir()) + "cmdline-test";
    auto handOver = [&](const std::string& line) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << line;
        setenv("SIMWIN_CMDLINE_FILE", file.c_str(), 1);
    };
    handOver("\"C:\\Media\\setup.exe\"   /q \"a b\"");
    EXPECT_EQ(simwin::getCommandLine(3, argv), "\"C:\\Media\\setup.exe\"   /q \"a b\"");
    // Inherited from a parent that was started with other arguments.
    handOver("parent.exe /x");
    EXPECT_EQ(simwin::getCommandLine(3, argv), simwin::argvToCommandLine({a0, a1, a2}));
    // The parent has ended and its file is gone.
    unlink(file.c_str());
    EXPECT_EQ(simwin::getCommandLine(3, argv), simwin::argvToCommandLine({a0, a1, a2}));
    unsetenv("SIMWIN_CMDLINE_FILE");
    EXPECT_EQ(simwin::getCommandLine(3, argv), simwin::argvToCommandLine({a0, a1, a2}));
    // The old variable is nobody's command line any more.
    setenv("SIMWIN_CMDLINE", "\"C:\\Media\\setup.exe\" /q \"a b\"", 1);
    EXPECT_EQ(simwin::getCommandLine(3, argv), simwin::argvToCommandLine({a0, a1, a2}));
    unsetenv("SIMWIN_CMDLINE");
}

// ---- runHost ----------------------------------------------------------------

TEST(RunHost, ReadsTheFullCodeFromTheFileElseTheStatus) {
    using simwin::testing::runHost;
    EXPECT_EQ(runHost({"/bin/sh", "-c", "exit 3"}), 3u);
    EXPECT_EQ(runHost({"/bin/sh", "-c", "echo 3221225786 > \"$SIMWIN_EXIT_CODE_FILE\"; exit 58"}), 3221225786u);
    EXPECT_EQ(runHost({"/bin/sh", "-c", "echo -1 > \"$SIMWIN_EXIT_CODE_FILE\"; exit 255"}), 0xFFFFFFFFu);
    // As createProcess reads it: a written code counts only when the status
    // is its low 8 bits (the script ended otherwise after writing it).
    EXPECT_EQ(runHost({"/bin/sh", "-c", "echo 1641 > \"$SIMWIN_EXIT_CODE_FILE\"; exit 3"}), 3u);
    EXPECT_EQ(runHost({"/bin/sh", "-c", "echo 1641 > \"$SIMWIN_EXIT_CODE_FILE\"; kill -9 $$"}), 0xC000013Au);
    EXPECT_EQ(runHost({"/bin/sh", "-c", "echo junk > \"$SIMWIN_EXIT_CODE_FILE\"; exit 4"}), 4u);
    // Killed by a signal: STATUS_CONTROL_C_EXIT, as Windows reports a process ended from outside.
    EXPECT_EQ(runHost({"/bin/sh", "-c", "kill -9 $$"}), 0xC000013Au);
    EXPECT_EQ(runHost({"/no/such/program"}), 127u);
    EXPECT_EQ(runHost({}), 0xFFFFFFFFu);
}

TEST(RunHost, CapturesOutputFeedsInputAndAddsEnvironment) {
    using simwin::testing::runHost;
    std::string out, err;
    EXPECT_EQ(runHost({"/bin/sh", "-c", "cat; echo \"$SIMWIN_T_X\" >&2"}, {"SIMWIN_T_X=value with = sign"}, &out, &err,
                      "fed through stdin\n"),
              0u);
    EXPECT_EQ(out, "fed through stdin\n");
    EXPECT_EQ(err, "value with = sign\n");
    // Additions replace inherited variables of the same name.
    setenv("SIMWIN_T_X", "inherited", 1);
    out.clear();
    runHost({"/bin/sh", "-c", "echo \"$SIMWIN_T_X\""}, {"SIMWIN_T_X=replaced"}, &out);
    EXPECT_EQ(out, "replaced\n");
    unsetenv("SIMWIN_T_X");
    // Without input the child reads an empty stream instead of waiting.
    out.clear();
    EXPECT_EQ(runHost({"/bin/sh", "-c", "cat; echo done"}, {}, &out), 0u);
    EXPECT_EQ(out, "done\n");
}

TEST(RunHost, LargeOutputOnBothStreamsWithLargeInputDoesNotBlock) {
    std::string out, err;
    const std::string input(300000, 'i');
    EXPECT_EQ(simwin::testing::runHost({"/bin/sh", "-c", "head -c 400000 /dev/zero >&2; cat; head -c 200000 /dev/zero"},
                                       {}, &out, &err, input),
              0u);
    EXPECT_EQ(err.size(), 400000u);
    EXPECT_EQ(out.size(), 500000u);
    EXPECT_EQ(out.substr(0, 300000), input);
}

TEST(TempMachine, SetsUpAndRestoresTheProcess) {
    const char* before = std::getenv("SIMWIN_ROOT");
    const std::string previous = before ? before : "<unset>";
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string previousCwd = cwd;
    std::string root;
    {
        simwin::testing::TempMachine m;
        root = m.root();
        EXPECT_EQ(std::string(std::getenv("SIMWIN_ROOT")), root);
        EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\");
        m.writeFile("C:\\Temp\\a\\b.sh", "#!/bin/sh\nexit 0\n", true);
        EXPECT_EQ(m.readFile("c:\\temp\\A\\B.SH"), "#!/bin/sh\nexit 0\n");
        EXPECT_EQ(access(m.host("C:\\Temp\\a\\b.sh").c_str(), X_OK), 0);
        EXPECT_EQ(m.host("C:\\Temp"), root + "/drive_c/Temp");
    }
    const char* after = std::getenv("SIMWIN_ROOT");
    EXPECT_EQ(after ? std::string(after) : "<unset>", previous);
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), previousCwd);
    EXPECT_NE(access(root.c_str(), F_OK), 0);
}

}  // namespace
