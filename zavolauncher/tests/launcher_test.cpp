// ZavoLauncher: its pieces, and the real program started through
// `simwin run` with raw command lines on fresh machines, installed in
// "C:\Zavo Launcher" beside a runVoridadAdar.bat that records how it ran.
#include "zavo_launcher.h"

#include "simwin/console.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zavolauncher;

namespace {

using simwin::testing::TempMachine;
using Strings = std::vector<std::string>;

// --- the pieces ------------------------------------------------------------

TEST(LauncherPieces, ArgumentTextIsTheRawTail) {
    struct Case {
        const char* commandLine;
        const char* text;
    };
    for (const Case& c : {
             Case{"zavo.exe a b", "a b"},
             Case{"zavo.exe   a  \"b  c\"  ", "a  \"b  c\"  "},
             Case{"\"C:\\Zavo Launcher\\zavo.exe\" -l x", "-l x"},
             Case{"\"C:\\Zavo Launcher\\zavo.exe\"-l", "-l"},
             Case{"zavo.exe\t\tx", "x"},
             Case{"zavo.exe", ""},
             Case{"zavo.exe   ", ""},
             Case{"\"C:\\unterminated zavo.exe a", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(ArgumentText(c.commandLine), c.text) << c.commandLine;
    }
}

TEST(LauncherPieces, TheLogOptionsAreWordsWithBlanksOnBothSides) {
    struct Case {
        const char* arguments;
        bool hidden;
    };
    for (const Case& c : {Case{"-l", false}, Case{"-l x", true}, Case{"a -l b", true}, Case{"a -l", false},
                          Case{"--log", false}, Case{"--log x", true}, Case{"a --log b", true}, Case{"a --log", false},
                          Case{"-lx y", false}, Case{"\"-l\" y", false}, Case{"-L y", false}, Case{"a\t-l\tb", false},
                          Case{"", false}, Case{"a  -l  b", true}}) {
        EXPECT_EQ(WantsHiddenConsole(BuildCommand(c.arguments)), c.hidden) << c.arguments;
    }
    EXPECT_EQ(BuildCommand(""), "runVoridadAdar.bat ");
}

TEST(LauncherPieces, RemoveFileSpec) {
    EXPECT_EQ(RemoveFileSpec("C:\\Zavo Launcher\\zavo.exe"), "C:\\Zavo Launcher");
    EXPECT_EQ(RemoveFileSpec("C:\\zavo.exe"), "C:\\");
    EXPECT_EQ(RemoveFileSpec("D:\\a\\b\\c.exe"), "D:\\a\\b");
    EXPECT_EQ(RemoveFileSpec("zavo.exe"), "zavo.exe");
}

// --- the program ---------------------------------------------------------------

const std::string kFolder = "C:\\Zavo Launcher";
const std::string kLauncher = kFolder + "\\zavolauncher.exe";

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy, not a link: the launcher's folder is where its file really is.
        ASSERT_TRUE(simwin::createDirectory(kFolder));
        std::filesystem::copy_file(simwin::testing::binDir() + "/zavolauncher", m_.host(kLauncher));
        writeBatch(kFolder, "launcher", "exit 0");
        ASSERT_TRUE(simwin::createDirectory("C:\\Elsewhere"));
        writeBatch("C:\\Elsewhere", "planted", "exit 99");
    }

    // A runVoridadAdar.bat in folder that records its working folder and the
    // command it was run with (as typed: the interpreter's raw text) under
    // tag, then runs tail.
    void writeBatch(const std::string& folder, const std::string& tag, const std::string& tail) {
        m_.writeFile(folder + "\\runVoridadAdar.bat",
                     "#!/bin/sh\n"
                     "printf '%s|%s|%s\\n' '" +
                         tag + "' \"$(pwd)\" \"$(cat \"$SIMWIN_CMDLINE_FILE\" 2>/dev/null)\" >> '" + report() +
                         "'\n"
                         "SIMWIN='" +
                         simwin::testing::binDir() + "/simwin'\n" + tail + "\n",
                     true);
    }
    std::string report() const { return m_.root() + "/batch.log"; }
    Strings runs() const {
        Strings lines;
        std::string text;
        simwin::readWholeFile(report(), &text, nullptr, size_t(1) << 20);
        std::string line;
        for (const char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

    // `simwin run --cwd FOLDER -- COMMANDLINE`: the launcher's full exit code.
    uint32_t run(const std::string& commandLine, const std::string& folder = "C:\\Elsewhere") {
        return simwin::testing::runHost(
            {simwin::testing::binDir() + "/simwin", "run", "--cwd", folder, "--", commandLine}, {}, &out_, &err_);
    }
    // The command line the launcher last gave the command interpreter.
    std::string interpreterLine() const {
        std::string line = "<none>";
        for (const auto& entry : simwin::readProcessJournal()) {
            if (entry.parent == kLauncher) line = entry.commandLine;
        }
        return line;
    }

    TempMachine m_;
    std::string out_, err_;
};

TEST_F(Launcher, ArgumentsReachTheBatchFileAsTyped) {
    for (const std::string& arguments : {std::string("a  \"b  c\"   d"), std::string("\"x\"y \"\" z\\\"q"),
                                         std::string("single"), std::string("--log")}) {
        ::unlink(report().c_str());
        EXPECT_EQ(run("\"" + kLauncher + "\" " + arguments), 0u) << err_;
        ASSERT_EQ(runs().size(), 1u) << arguments;
        EXPECT_EQ(runs()[0], "launcher|" + m_.host(kFolder) + "|runVoridadAdar.bat " + arguments);
        EXPECT_EQ(interpreterLine(), "C:\\Windows\\System32\\cmd.exe /c runVoridadAdar.bat " + arguments);
    }
}

TEST_F(Launcher, WithoutArgumentsTheCommandKeepsItsTrailingBlank) {
    EXPECT_EQ(run("\"" + kLauncher + "\""), 0u);
    EXPECT_EQ(interpreterLine(), "C:\\Windows\\System32\\cmd.exe /c runVoridadAdar.bat ");
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0], "launcher|" + m_.host(kFolder) + "|runVoridadAdar.bat");
}

TEST_F(Launcher, TheLogOptionsHideTheConsoleUnlessLast) {
    struct Case {
        const char* arguments;
        bool hidden;
    };
    for (const Case& c : {Case{"a -l b", true}, Case{"a -l", false}, Case{"--log x", true}, Case{"x --log", false},
                          Case{"-l", false}}) {
        const size_t before = simwin::readConsoleWindows().size();
        EXPECT_EQ(run("\"" + kLauncher + "\" " + c.arguments), 0u) << c.arguments;
        const auto windows = simwin::readConsoleWindows();
        if (c.hidden) {
            ASSERT_EQ(windows.size(), before + 1) << c.arguments;
            EXPECT_FALSE(windows.back().visible);
            EXPECT_EQ(windows.back().program, kLauncher);
            EXPECT_EQ(windows.back().commandLine, "\"" + kLauncher + "\" " + c.arguments);
        } else {
            EXPECT_EQ(windows.size(), before) << c.arguments << ": the console was left alone";
        }
    }
    std::string listing;
    ASSERT_EQ(simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "console"}, {}, &listing), 0u);
    EXPECT_NE(listing.find("\\zavolauncher.exe\thidden\t"), std::string::npos) << listing;
}

TEST_F(Launcher, ExitCodesComeBackWhole) {
    struct Case {
        const char* tail;
        uint32_t code;
    };
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"exec \"$SIMWIN\" exit 1641", 1641},
                          Case{"exec \"$SIMWIN\" exit 0x80070643", 0x80070643}}) {
        writeBatch(kFolder, "launcher", c.tail);
        EXPECT_EQ(run("\"" + kLauncher + "\" go"), c.code) << c.tail;
    }
}

// The command "runVoridadAdar.bat ARGUMENTS" as cmd takes it after /c, and
// the interpreter's whole line as CreateProcess takes it, each at its limit
// and one beyond: the refusal reaches the user as a message and a code.
TEST_F(Launcher, CommandLinesBeyondWindowsLimits) {
    const std::string launcher = "\"" + kLauncher + "\" ";
    const std::string interpreter = "C:\\Windows\\System32\\cmd.exe /c ";
    const size_t forCmd = 8191 - std::string("runVoridadAdar.bat ").size();
    const size_t forCreateProcess = 32766 - launcher.size();
    ASSERT_GT(interpreter.size() + std::string("runVoridadAdar.bat ").size() + forCreateProcess, 32766u);
    struct Case {
        size_t length;
        uint32_t code;
        const char* message;
    };
    for (const Case& c : {Case{forCmd, 0, ""}, Case{forCmd + 1, 1, "The command line is too long.\n"},
                          Case{forCreateProcess, 0xFFFFFFFF,
                               "zavolauncher: cannot run runVoridadAdar.bat: the command line is too long.\n"}}) {
        ::unlink(report().c_str());
        err_.clear();
        EXPECT_EQ(run(launcher + std::string(c.length, 'a')), c.code) << c.length;
        EXPECT_EQ(err_, c.message) << c.length;
        EXPECT_EQ(runs().size(), c.code == 0 ? 1u : 0u) << c.length;
    }
}

TEST_F(Launcher, AnEmptyMachineDatabaseEndsItWithMinusOne) {
    m_.emptyDatabase();
    std::string err;
    EXPECT_EQ(simwin::testing::runHost({m_.host(kLauncher), "x"}, {}, nullptr, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, "zavolauncher: " + m_.emptyDatabaseError() + "\n");
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(m_.databaseSize(), 0);
}

TEST_F(Launcher, AMissingBatchFileIsTheInterpretersNotRecognized) {
    ASSERT_EQ(::unlink(m_.host(kFolder + "\\runVoridadAdar.bat").c_str()), 0);
    EXPECT_EQ(run("\"" + kLauncher + "\" x"), 9009u);
    EXPECT_NE(err_.find("'runVoridadAdar.bat' is not recognized"), std::string::npos) << err_;
    EXPECT_TRUE(runs().empty()) << "the one in the current folder did not run";
}

TEST_F(Launcher, TheBatchFileBesideTheRealLauncherRuns) {
    // Started from another drive.
    ASSERT_EQ(simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "drive", "add", "D:", "fixed"}), 0u);
    ASSERT_TRUE(simwin::createDirectory("D:\\Work"));
    writeBatch("D:\\Work", "planted on D", "exit 99");
    EXPECT_EQ(run("\"" + kLauncher + "\" one", "D:\\Work"), 0u) << err_;

    // Started through a link in a folder with its own batch file.
    ASSERT_TRUE(simwin::createDirectory("C:\\Links"));
    writeBatch("C:\\Links", "beside the link", "exit 99");
    ASSERT_EQ(::symlink(m_.host(kLauncher).c_str(), m_.host("C:\\Links\\zavo.exe").c_str()), 0);
    EXPECT_EQ(run("C:\\Links\\zavo.exe two", "C:\\Links"), 0u) << err_;

    EXPECT_EQ(runs(), (Strings{"launcher|" + m_.host(kFolder) + "|runVoridadAdar.bat one",
                               "launcher|" + m_.host(kFolder) + "|runVoridadAdar.bat two"}));
}

}  // namespace
