// Quorvane's start-up and unattended runs, end to end: the real quorvane and
// simwin programs started as child processes against a fresh simulated
// machine, with stand-in installers that record each start.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "product_text.h"
#include "simwin/eventlog.h"
#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

namespace {

using quorvane::app_test::App;
using quorvane::app_test::EncryptedPasswordSwitch;
using quorvane::app_test::Installer;
using quorvane::app_test::Product;

using simwin::testing::runHost;
using Strings = std::vector<std::string>;

constexpr uint32_t kStartFailed = 0xFFFFFFFF;  // -1
const char* const kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* const kNotValid = "Installation can't be performed.\nThe XML config file does not exist or is not valid.";

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The program as a Windows command line names it (no extension: trailing dot).
std::string QuorvaneCommand() {
    return "\"" + simwin::toWindowsPath(RealPath(simwin::testing::binDir() + "/quorvane")) + ".\"";
}

// An installer that starts a reboot (1641) the first time only.
std::string RebootingInstaller(const std::string& tag) {
    return "#!/bin/sh\n"
           "printf '%s\\n' \"" +
           tag +
           " $*\" >> \"$(dirname \"$0\")/runs.log\"\n"
           "if [ -e \"$0.staged\" ]; then exec \"$SIMWIN_BIN\" exit 0; fi\n"
           ": > \"$0.staged\"\n"
           "exec \"$SIMWIN_BIN\" exit 1641\n";
}

Strings EventTexts() {
    Strings texts;
    for (const simwin::EventEntry& entry : simwin::readEventLog(std::string("Quorvane"))) texts.push_back(entry.text);
    return texts;
}

bool HasEvent(const std::string& type, const std::string& text) {
    for (const simwin::EventEntry& entry : simwin::readEventLog(std::string("Quorvane")))
        if (entry.type == type && entry.text == text) return true;
    return false;
}

// The resume entry is the deferred "!Quorvane" value; a value under the
// plain name (which no run writes any more) shows up as one too.
std::optional<std::string> RunOnceValue(simwin::HKEY root, const std::string& name = "!Quorvane") {
    simwin::HKEY key = nullptr;
    if (simwin::regOpenKeyEx(root, kRunOnce, simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &key) != simwin::ERROR_SUCCESS)
        return std::nullopt;
    std::string value;
    bool found = simwin::regGetString(key, name, &value) == simwin::ERROR_SUCCESS;
    std::string plain;
    if (name == "!Quorvane" && simwin::regGetString(key, "Quorvane", &plain) == simwin::ERROR_SUCCESS) {
        value = "<plain value: " + plain + ">";
        found = true;
    }
    simwin::regCloseKey(key);
    return found ? std::optional<std::string>(value) : std::nullopt;
}

void SetRunOnceValue(simwin::HKEY root, const std::string& name, const std::string& value) {
    simwin::HKEY key = nullptr;
    ASSERT_EQ(simwin::regCreateKeyEx(root, kRunOnce, simwin::KEY_ALL_ACCESS | simwin::KEY_WOW64_64KEY, &key),
              simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::regSetString(key, name, value), simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
}

// "Title|answer" of every dialog the programs showed, oldest first.
Strings Dialogs() {
    Strings dialogs;
    for (const simwin::UiEntry& entry : simwin::readUiJournal()) dialogs.push_back(entry.title + "|" + entry.answer);
    return dialogs;
}

std::optional<simwin::UiEntry> FindDialog(const std::string& title) {
    for (const simwin::UiEntry& entry : simwin::readUiJournal())
        if (entry.title == title) return entry;
    return std::nullopt;
}

// Names of the entries of a folder of the machine, sorted; none when the
// folder does not exist.
Strings FolderEntries(const std::string& windowsFolder) {
    Strings names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(simwin::toHostPath(windowsFolder), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class QuorvaneRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        // Every box is answered by default (and journalled) unless a test
        // says otherwise.
        simwin::testing::setDialogScript("");
    }

    void WriteInstaller(const std::string& file, const std::string& script) {
        m_machine.writeFile("C:\\media\\" + file, script, true);
    }

    // The installers' starts, as "tag arguments" lines, in order.
    Strings Runs() const {
        Strings runs;
        const std::string host = simwin::toHostPath("C:\\media\\runs.log");
        std::ifstream in(host);
        for (std::string line; std::getline(in, line);) runs.push_back(line);
        return runs;
    }

    struct Result {
        uint32_t code = 0;
        std::string out;
        std::string err;
    };

    // Runs quorvane in the current folder (C:\media) and waits for it.
    Result Quorvane(const Strings& args) {
        Strings argv = {simwin::testing::binDir() + "/quorvane"};
        argv.insert(argv.end(), args.begin(), args.end());
        Result result;
        result.code = runHost(argv, {}, &result.out, &result.err);
        return result;
    }

    simwin::testing::TempMachine m_machine;
};

// A quorvane started without waiting, whose main window is then looked for
// and closed through the keyboard as a person would.
class WindowedQuorvane {
public:
    explicit WindowedQuorvane(const std::string& arguments) {
        simwin::StartInfo info;
        info.commandLine = QuorvaneCommand() + (arguments.empty() ? "" : " " + arguments);
        info.wait = false;
        m_result = simwin::createProcess(info);
    }
    ~WindowedQuorvane() {
        if (m_result.started && !m_ended) {
            ::kill(m_result.pid, SIGTERM);
            simwin::waitForProcess(m_result.pid);
        }
    }

    bool Started() const { return m_result.started; }

    // The X window id of a visible window with exactly that title, waiting
    // for it to appear; empty when the program ends without one. No time
    // limit: on a busy machine the window only comes later.
    std::string WaitForWindow(const std::string& title) { return WaitForWindows({"--name", "^" + title + "$"}, 1); }

    // Gives the window the focus and types one key (xdotool's names).
    static void Type(const std::string& window, const std::string& key) {
        simwin::testing::runTool({"xdotool", "windowfocus", "--sync", window});
        simwin::testing::runTool({"xdotool", "key", key});
    }

    // Opens a menu of the window with its key, and once the menu shows (it
    // holds the keyboard then, so nothing typed after it goes elsewhere)
    // types the keys that choose an item.
    void ChooseFromMenu(const std::string& window, const std::string& menuKey, const Strings& keys) {
        const size_t before = VisibleWindows({"--class", "^quorvane$"}).size();
        Type(window, menuKey);
        WaitForWindows({"--class", "^quorvane$"}, before + 1);
        Strings command = {"xdotool", "key"};
        command.insert(command.end(), keys.begin(), keys.end());
        simwin::testing::runTool(command);
    }

    // Whether it has ended, without waiting.
    bool Ended() {
        if (!m_ended) {
            if (const std::optional<simwin::DWORD> code = simwin::tryWaitForProcess(m_result.pid)) {
                m_ended = true;
                m_exitCode = *code;
            }
        }
        return m_ended;
    }

    uint32_t Wait() {
        if (!m_ended) {
            m_ended = true;
            m_exitCode = simwin::waitForProcess(m_result.pid);
        }
        return m_exitCode;
    }

private:
    // The ids of the visible windows that xdotool finds with the search.
    static Strings VisibleWindows(const Strings& search) {
        Strings command = {"xdotool", "search", "--onlyvisible"};
        command.insert(command.end(), search.begin(), search.end());
        std::string out;
        simwin::testing::runTool(command, &out);
        Strings ids;
        std::istringstream lines(out);
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.push_back(id);
        return ids;
    }

    // Waits until the search finds at least count visible windows, and
    // returns the first; empty once the program has ended.
    std::string WaitForWindows(const Strings& search, size_t count) {
        for (;;) {
            const Strings ids = VisibleWindows(search);
            if (ids.size() >= count) return ids.front();
            if (const std::optional<simwin::DWORD> code = simwin::tryWaitForProcess(m_result.pid)) {
                m_ended = true;
                m_exitCode = *code;
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    simwin::ProcessResult m_result;
    bool m_ended = false;
    uint32_t m_exitCode = 0;
};

}  // namespace

TEST_F(QuorvaneRunTest, QuietRunInstallsInOrderAndLeavesNothingBehind) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    m_machine.writeFile("C:\\media\\prod.xml",
                        Product(App("Alpha", "alpha.exe",
                                    "   <installSwitches><switch name=\"/S\" type=\"switch\"/></installSwitches>\n") +
                                App("Bravo", "bravo.exe")));

    const Result run = Quorvane({"/q", "/i", "prod.xml"});

    EXPECT_EQ(run.code, 0u) << run.err;
    EXPECT_EQ(Runs(), (Strings{"alpha /S", "bravo "}));
    EXPECT_EQ(EventTexts(), (Strings{
                                "Installation started.",
                                "Starting installation of 'alpha.exe /S' .",
                                "Installation of 'alpha.exe' was successful.",
                                "Starting installation of 'bravo.exe' .",
                                "Installation of 'bravo.exe' was successful.",
                                "Installation finished.",
                            }));
    EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
    EXPECT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
    EXPECT_FALSE(RunOnceValue(simwin::HKEY_LOCAL_MACHINE));
    // Quiet: no window, no box.
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(QuorvaneRunTest, WorkFolderIsMadeForTheOwnerOnly) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    m_machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe")));

    ASSERT_EQ(Quorvane({"/q", "/i", "prod.xml"}).code, 0u);

    struct stat info {};
    ASSERT_EQ(::stat(simwin::toHostPath("C:\\QVN").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(QuorvaneRunTest, FailingInstallerStopsTheRunUnlessForced) {
    struct Case {
        const char* what;
        Strings options;
        const char* attributes;  // of the failing application
        uint32_t code;
        Strings runs;
        Strings dialogs;
        const char* lastEvent;
    };
    const Case cases[] = {
        {"not forced", {"/q"}, "", 2, {"alpha "}, {}, "Installation of 'alpha.exe' failed with return code: 1603 ."},
        {"forced", {"/q", "/f"}, "", 0, {"alpha ", "bravo "}, {}, "Installation finished."},
        {"force on upper case", {"/Q", "/F"}, "", 0, {"alpha ", "bravo "}, {}, "Installation finished."},
        {"forced but forbidden",
         {"/q", "/f"},
         " disableContinue=\"yes\"",
         1,
         {"alpha "},
         {"Error|default:OK"},
         "Continue cannot be enforced. Continue on error has been disabled in product XML."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simwin::testing::TempMachine machine;
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        machine.writeFile("C:\\media\\alpha.exe", Installer("alpha", 1603), true);
        machine.writeFile("C:\\media\\bravo.exe", Installer("bravo", 0), true);
        machine.writeFile("C:\\media\\prod.xml",
                          Product(App("Alpha", "alpha.exe", "", c.attributes) + App("Bravo", "bravo.exe")));

        Strings args = c.options;
        args.insert(args.end(), {"/i", "prod.xml"});
        const Result run = Quorvane(args);

        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_EQ(Runs(), c.runs);
        EXPECT_EQ(Dialogs(), c.dialogs);
        ASSERT_FALSE(EventTexts().empty());
        EXPECT_EQ(EventTexts().back(), c.lastEvent);
        EXPECT_TRUE(HasEvent("ERROR", "Installation of 'alpha.exe' failed with return code: 1603 ."));
        if (c.code == 1) {
            const std::optional<simwin::UiEntry> box = FindDialog("Error");
            ASSERT_TRUE(box);
            EXPECT_EQ(box->message, "Continue cannot be enforced. Continue on error has been disabled in product XML.");
        }
        // Every end but a reboot removes the run's traces.
        EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
        EXPECT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
    }
}

TEST_F(QuorvaneRunTest, RebootStopsTheRunAndTheNextLogonFinishesItUnderItsPrefix) {
    WriteInstaller("alpha.exe", RebootingInstaller("alpha"));
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    m_machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe")));

    const Result first = Quorvane({"/q", "/n", "lab1", "/i", "prod.xml"});

    EXPECT_EQ(first.code, 1641u) << first.err;
    EXPECT_EQ(Runs(), Strings{"alpha "});
    // The run files, and the start marker of the installer that was started.
    EXPECT_EQ(FolderEntries("C:\\QVN"), (Strings{"lab1_QVN_execution_history.txt", "lab1_QVN_execution_list.xml",
                                                 "lab1_QVN_installer_started.1"}));
    const std::string resume = QuorvaneCommand() + " /e /i \"C:\\QVN\\lab1_QVN_execution_list.xml\" /n lab1 /q";
    EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER), resume);
    EXPECT_FALSE(RunOnceValue(simwin::HKEY_LOCAL_MACHINE));
    // The list on disk tells how far the run got.
    const std::string list = m_machine.readFile("C:\\QVN\\lab1_QVN_execution_list.xml");
    EXPECT_NE(list.find("<workingDir>C:\\media</workingDir>"), std::string::npos) << list;
    const size_t alpha = list.find("<AppName>Alpha</AppName>");
    const size_t bravo = list.find("<AppName>Bravo</AppName>");
    ASSERT_NE(alpha, std::string::npos);
    ASSERT_NE(bravo, std::string::npos);
    EXPECT_NE(list.rfind("<status>active</status>", alpha), std::string::npos);
    EXPECT_NE(list.find("<status>pending</status>", alpha), std::string::npos);
    EXPECT_EQ(EventTexts().back(), "Starting installation of 'alpha.exe' .");

    // The next logon runs the resume command, which finishes the run.
    std::string logon;
    const uint32_t rebooted = runHost({simwin::testing::binDir() + "/simwin", "reboot"}, {}, &logon);
    EXPECT_EQ(rebooted, 0u);
    EXPECT_NE(logon.find(resume + " -> exit code 0"), std::string::npos) << logon;

    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo "}));
    const Strings events = EventTexts();
    const Strings resumed(events.end() - 5, events.end());
    EXPECT_EQ(resumed, (Strings{
                           "Installation of alpha.exe was successful.",
                           "Machine successfully rebooted",
                           "Starting installation of 'bravo.exe' .",
                           "Installation of 'bravo.exe' was successful.",
                           "Installation finished.",
                       }));
    EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
    EXPECT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
    EXPECT_FALSE(RunOnceValue(simwin::HKEY_LOCAL_MACHINE));
    EXPECT_EQ(Dialogs(), Strings{});
}

// Whether the journal holds a start of the program whose exit code it has.
bool JournalHasExit(const std::string& programSuffix, int64_t exitCode) {
    for (const simwin::JournalEntry& entry : simwin::readProcessJournal()) {
        const std::string& program = entry.programPath;
        if (program.size() >= programSuffix.size() &&
            program.compare(program.size() - programSuffix.size(), programSuffix.size(), programSuffix) == 0 &&
            entry.exitCode == exitCode)
            return true;
    }
    return false;
}

// A windowed run whose installer started a restart (1641) keeps its log up
// with Ok disabled until Windows ends the program: the restart ends it, as it
// ends every program of the session (started on the machine, or ours from a
// host shell), and the logon's resumed run finishes beside nothing.
TEST_F(QuorvaneRunTest, RestartEndsTheWindowedRunStoppedAtItAndTheResumedRunFinishes) {
    if (!simwin::testing::haveTool("xdotool"))
        GTEST_SKIP() << "xdotool is needed to see the log window (./scripts/setup installs it)";
    for (const bool onTheMachine : {true, false}) {
        SCOPED_TRACE(onTheMachine ? "started on the machine" : "started from a host shell");
        simwin::testing::TempMachine machine;
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        WriteInstaller("alpha.exe", RebootingInstaller("alpha"));
        WriteInstaller("bravo.exe", Installer("bravo", 0));
        machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe")));

        // No script: the log window stays as a person would see it.
        simwin::testing::clearDialogScript();
        std::optional<WindowedQuorvane> started;
        std::optional<simwin::testing::HostProgram> fromShell;
        if (onTheMachine) {
            started.emplace("/e /n lab1 /i prod.xml");
            ASSERT_TRUE(started->Started());
        } else {
            fromShell.emplace(Strings{simwin::testing::binDir() + "/quorvane", "/e", "/n", "lab1", "/i", "prod.xml"});
            ASSERT_TRUE(fromShell->started());
        }
        // Stopped at the restart: the installer's 1641 journaled, the resume
        // entry written, the log window up.
        ASSERT_TRUE(simwin::testing::waitFor([&] {
            return JournalHasExit("alpha.exe", 1641) && RunOnceValue(simwin::HKEY_CURRENT_USER) &&
                   !simwin::testing::visibleWindows("QVN execution log - lab1").empty();
        }));
        if (fromShell) {
            EXPECT_TRUE(fromShell->running());
        }
        // The resumed run answers its boxes by default.
        simwin::testing::setDialogScript("");

        std::string logon;
        EXPECT_EQ(runHost({simwin::testing::binDir() + "/simwin", "reboot"}, {}, &logon), 0u);

        // Gone once the restart is over.
        ASSERT_TRUE(started ? started->Ended() : !fromShell->running()) << "the first run outlived the restart";
        EXPECT_EQ(started ? started->Wait() : fromShell->wait(), simwin::EXIT_CODE_KILLED);
        EXPECT_NE(logon.find(" /n lab1 -> exit code 0"), std::string::npos) << logon;
        EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo "}));
        EXPECT_EQ(EventTexts().back(), "Installation finished.");
        EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
        EXPECT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
        if (onTheMachine) {
            bool endedByRestart = false;
            for (const simwin::JournalEntry& entry : simwin::readProcessJournal())
                if (entry.commandLine.find(" /e /n lab1 /i prod.xml") != std::string::npos)
                    endedByRestart = entry.endedByRestart;
            EXPECT_TRUE(endedByRestart);
        }
    }
}

// The statuses of the applications in an execution list, in list order.
Strings ListStatuses(const std::string& list) {
    Strings statuses;
    const std::string open = "<status>";
    for (size_t at = list.find(open); at != std::string::npos; at = list.find(open, at + 1)) {
        const size_t begin = at + open.size();
        statuses.push_back(list.substr(begin, list.find('<', begin) - begin));
    }
    return statuses;
}

TEST_F(QuorvaneRunTest, AResumedRunKilledWhileItCleansUpLeavesNoWorkWithoutItsResumeEntry) {
    // The resumed run is killed at its first deletion of a run file: of the
    // history (the resume entry is gone, the start markers are still there)
    // and of the list (entry, history and markers gone).
    for (const char* killedAt : {"C:\\QVN\\QVN_execution_history.txt", "C:\\QVN\\QVN_execution_list.xml"}) {
        SCOPED_TRACE(killedAt);
        simwin::testing::TempMachine machine;
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        WriteInstaller("alpha.exe", Installer("alpha", 0));
        WriteInstaller("bravo.exe", RebootingInstaller("bravo"));
        machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe")));
        ASSERT_EQ(Quorvane({"/q", "/i", "prod.xml"}).code, 1641u);

        std::string logon;
        runHost({simwin::testing::binDir() + "/simwin", "reboot"},
                {std::string("SIMWIN_TEST_CRASH_AT_DELETE=") + killedAt}, &logon);
        ASSERT_NE(logon.find("exit code -1073741510"), std::string::npos)
            << "the resumed run was not killed: " << logon;

        // Without its resume entry the list may hold no work: nothing would
        // ever finish it.
        ASSERT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
        const Strings statuses = ListStatuses(machine.readFile("C:\\QVN\\QVN_execution_list.xml"));
        EXPECT_EQ(statuses, (Strings{"success", "success"}));

        // Run again by hand, the list installs nothing a second time and
        // finishes the clean-up.
        const Result again = Quorvane({"/e", "/i", "C:\\QVN\\QVN_execution_list.xml", "/q"});
        EXPECT_EQ(again.code, 0u) << again.err;
        EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo "})) << "bravo, whose reboot came, ran again";
        for (const std::string& text : EventTexts()) EXPECT_EQ(text.find("had not started"), std::string::npos) << text;
        EXPECT_EQ(EventTexts().back(), "Installation finished.");
        EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
        EXPECT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
    }
}

TEST_F(QuorvaneRunTest, ANamePrefixThatLeavesTheWorkFolderIsRefusedBeforeAnythingIsWritten) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    m_machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe")));

    const Result run = Quorvane({"/q", "/n", "..\\outside", "/i", "prod.xml"});

    EXPECT_EQ(run.code, kStartFailed);
    const Strings events = EventTexts();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("The name prefix '..\\outside' is not valid", 0), 0u) << events[0];
    EXPECT_TRUE(HasEvent("ERROR", events[0]));
    EXPECT_EQ(Runs(), Strings{});
    // No execution list anywhere: neither beside the work folder nor in it.
    EXPECT_FALSE(simwin::pathExists("C:\\outside_QVN_execution_list.xml"));
    EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
    EXPECT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(QuorvaneRunTest, QuietStartWithAnEmptyRequiredParameterRunsNothing) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    m_machine.writeFile(
        "C:\\media\\prod.xml",
        Product(App("Alpha", "alpha.exe") +
                App("Bravo", "bravo.exe",
                    "   <installSwitches><switch name=\"/key\" type=\"string\"></switch></installSwitches>\n")));

    const Result run = Quorvane({"/q", "/i", "prod.xml"});

    EXPECT_EQ(run.code, kStartFailed);
    EXPECT_EQ(Runs(), Strings{});
    EXPECT_EQ(EventTexts(), Strings{kNotValid});
    EXPECT_TRUE(HasEvent("ERROR", kNotValid));
    EXPECT_EQ(Dialogs(), Strings{});
    EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
}

TEST_F(QuorvaneRunTest, UnattendedStartWithoutThePasswordKeyReportsTheKeyError) {
    // A product whose password was stored encrypted: without the key it can
    // be neither checked nor run, and the operator learns why.
    const char* previous = std::getenv("QVN_PASSWORD_KEY_FILE");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    unsetenv("QVN_PASSWORD_KEY_FILE");
    const std::string keyError = "No password key: the environment variable QVN_PASSWORD_KEY_FILE";
    struct Case {
        const char* mode;
        Strings dialogs;
    };
    const Case cases[] = {{"/q", {}}, {"/e", {"Quorvane Error|default:OK"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        simwin::testing::TempMachine machine;
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        machine.writeFile("C:\\media\\alpha.exe", Installer("alpha", 0), true);
        machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe", EncryptedPasswordSwitch())));

        const Result run = Quorvane({c.mode, "/i", "prod.xml"});

        EXPECT_EQ(run.code, kStartFailed);
        EXPECT_EQ(Runs(), Strings{});
        const Strings events = EventTexts();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].rfind(keyError, 0), 0u) << events[0];
        EXPECT_FALSE(HasEvent("ERROR", kNotValid));
        EXPECT_EQ(Dialogs(), c.dialogs);
        if (!c.dialogs.empty()) {
            const std::optional<simwin::UiEntry> box = FindDialog("Quorvane Error");
            ASSERT_TRUE(box);
            EXPECT_EQ(box->message, events[0]);
            EXPECT_EQ(box->controls, "icon=error");
        }
    }
    if (saved) setenv("QVN_PASSWORD_KEY_FILE", saved->c_str(), 1);
}

TEST_F(QuorvaneRunTest, QuietStartWithoutApplicationsToInstallFails) {
    m_machine.writeFile("C:\\media\\prod.xml",
                        Product("  <app>\n   <install>false</install>\n   <filePath>a.exe</filePath>\n  </app>\n"));

    const Result run = Quorvane({"/q", "/i", "prod.xml"});

    EXPECT_EQ(run.code, kStartFailed);
    EXPECT_EQ(EventTexts(), Strings{kNotValid});
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(QuorvaneRunTest, ExecuteStartOpensTheEditorForAnEmptyParameterAndRunsWhenAnswered) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    m_machine.writeFile("C:\\media\\prod.xml",
                        Product(App("Alpha", "alpha.exe") +
                                App("Bravo", "bravo.exe",
                                    "   <installSwitches>\n"
                                    "    <switch name=\"/S\" type=\"switch\"/>\n"
                                    "    <switch name=\"/key\" type=\"string\" description=\"Licence key\"></switch>\n"
                                    "   </installSwitches>\n")));
    // The editor of application 2 (named by its identifier) gets the value
    // typed into the Value cell of its second row.
    simwin::testing::setDialogScript(
        "Settings for 2 => Ok; grid(1,4)=KEY-123\n"
        "QVN execution log => Ok\n");

    const Result run = Quorvane({"/e", "/i", "prod.xml"});

    EXPECT_EQ(run.code, 0u) << run.err;
    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo /S /key KEY-123"}));
    EXPECT_EQ(Dialogs(), (Strings{"Settings for 2|Ok", "QVN execution log|Ok"}));
    // The progress window showed the run's text before it waited for Ok.
    const std::optional<simwin::UiEntry> log = FindDialog("QVN execution log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->controls.find("Installation started."), std::string::npos) << log->controls;
    EXPECT_NE(log->controls.find("Installation of 'bravo.exe' was successful."), std::string::npos);
    EXPECT_NE(log->controls.find("Installation finished."), std::string::npos);
    EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
}

TEST_F(QuorvaneRunTest, ExecuteStartLeftWithoutTheValueEndsWithTheErrorBox) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    m_machine.writeFile(
        "C:\\media\\prod.xml",
        Product(App("Alpha", "alpha.exe",
                    "   <installSwitches><switch name=\"/key\" type=\"string\"></switch></installSwitches>\n")));
    simwin::testing::setDialogScript("Settings for 1 => Cancel\n");

    const Result run = Quorvane({"/e", "/i", "prod.xml"});

    EXPECT_EQ(run.code, kStartFailed);
    EXPECT_EQ(Runs(), Strings{});
    EXPECT_EQ(Dialogs(), (Strings{"Settings for 1|Cancel", "Quorvane Error|default:OK"}));
    const std::optional<simwin::UiEntry> box = FindDialog("Quorvane Error");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message, kNotValid);
    EXPECT_TRUE(HasEvent("ERROR", kNotValid));
}

TEST_F(QuorvaneRunTest, QuietStartUsesTheDefaultInstallListOfTheCurrentFolder) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    // The default list is read without schema validation.
    m_machine.writeFile("C:\\media\\QVN_install_list.xml",
                        "<installer><applications><app><install>true</install>"
                        "<filePath>alpha.exe</filePath><unknownElement/></app></applications></installer>");

    const Result run = Quorvane({"/q"});

    EXPECT_EQ(run.code, 0u) << run.err;
    EXPECT_EQ(Runs(), Strings{"alpha "});
}

TEST_F(QuorvaneRunTest, ABrokenDefaultInstallListIsReportedAndTheStartGoesOn) {
    m_machine.writeFile("C:\\media\\QVN_install_list.xml", "<installer><applications>");

    const Result run = Quorvane({"/q"});

    // Reported, then the start goes on with an empty model: nothing to install.
    EXPECT_EQ(run.code, kStartFailed);
    EXPECT_EQ(EventTexts(), (Strings{"Could not load file : 'QVN_install_list.xml'", kNotValid}));
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(QuorvaneRunTest, AnInvalidInputFileIsReportedAndTheNextOneStillRuns) {
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    m_machine.writeFile("C:\\media\\bad.xml", "<installer><applications/></installer>");
    m_machine.writeFile("C:\\media\\good.xml", Product(App("Alpha", "alpha.exe")));

    const Result run = Quorvane({"/q", "/i", "bad.xml", "good.xml"});

    EXPECT_EQ(run.code, 0u) << run.err;
    EXPECT_EQ(Runs(), Strings{"alpha "});
    EXPECT_TRUE(HasEvent("ERROR", "XML document (bad.xml) is invalid: schema validation failed"));
    EXPECT_EQ(Dialogs(), Strings{});
}

TEST_F(QuorvaneRunTest, StartsThatEndEarlyGiveTheirMessagesAndMinusOne) {
    struct Case {
        const char* what;
        Strings args;
        bool blockWorkFolder;
        Strings dialogs;
        Strings events;
        bool usage;
    };
    const std::string stray = "Unknown option: 'prod.xml'";
    const std::string noFolder = "Could not create directory for QVN files :C:\\QVN";
    const Case cases[] = {
        {"stray parameter", {"prod.xml"}, false, {"Quorvane Error|default:OK"}, {stray}, true},
        {"stray parameter, quiet", {"/q", "prod.xml"}, false, {}, {stray}, true},
        {"input switch without files", {"/i"}, false, {}, {}, false},
        {"input switch without files, quiet", {"/q", "/i"}, false, {}, {}, false},
        {"work folder blocked", {}, true, {"Quorvane Error|default:OK"}, {noFolder}, false},
        {"work folder blocked, quiet", {"/q", "/i", "prod.xml"}, true, {}, {noFolder}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simwin::testing::TempMachine machine;
        ASSERT_TRUE(simwin::createDirectory("C:\\media"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
        machine.writeFile("C:\\media\\alpha.exe", Installer("alpha", 0), true);
        machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe")));
        if (c.blockWorkFolder) machine.writeFile("C:\\QVN", "a file where the work folder belongs");

        const Result run = Quorvane(c.args);

        EXPECT_EQ(run.code, kStartFailed);
        EXPECT_EQ(Dialogs(), c.dialogs);
        EXPECT_EQ(EventTexts(), c.events);
        for (const std::string& text : c.events) EXPECT_TRUE(HasEvent("ERROR", text)) << text;
        EXPECT_EQ(run.err.find("Usage:") != std::string::npos, c.usage) << run.err;
        EXPECT_EQ(Runs(), Strings{});
        if (!c.dialogs.empty()) {
            const std::optional<simwin::UiEntry> box = FindDialog("Quorvane Error");
            ASSERT_TRUE(box);
            EXPECT_EQ(box->message, c.events.front());
        }
    }
}

TEST_F(QuorvaneRunTest, InteractiveStartClearsTheLeftoversOfItsOwnPrefix) {
    if (!simwin::testing::haveTool("xdotool"))
        GTEST_SKIP() << "xdotool is needed to find and drive the main window (./scripts/setup installs it)";
    struct Case {
        const char* what;
        std::string arguments;
        std::string title;
        Strings remaining;  // run files in C:\QVN afterwards
    };
    const Case cases[] = {
        {"no prefix", "", "Quorvane", {"lab1_QVN_execution_history.txt", "lab1_QVN_execution_list.xml", "notes.txt"}},
        {"prefix lab1",
         "/n lab1",
         "Quorvane - lab1",
         {"QVN_execution_history.txt", "QVN_execution_list.xml", "notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simwin::testing::TempMachine machine;
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\"));
        for (const char* file : {"QVN_execution_list.xml", "QVN_execution_history.txt", "lab1_QVN_execution_list.xml",
                                 "lab1_QVN_execution_history.txt", "notes.txt"})
            machine.writeFile(std::string("C:\\QVN\\") + file, "left over\r\n");
        // The resume entries of an earlier run, whatever their prefix, in both
        // hives; other programs' entries stay.
        SetRunOnceValue(simwin::HKEY_CURRENT_USER, "Quorvane", "\"C:\\x\\quorvane.exe\" /e /i \"y\" /n other");
        SetRunOnceValue(simwin::HKEY_LOCAL_MACHINE, "Quorvane", "\"C:\\x\\quorvane.exe\" /e /i \"y\" /l");
        SetRunOnceValue(simwin::HKEY_CURRENT_USER, "!Quorvane", "\"C:\\x\\quorvane.exe\" /e /i \"z\" /n other");
        SetRunOnceValue(simwin::HKEY_LOCAL_MACHINE, "!Quorvane", "\"C:\\x\\quorvane.exe\" /e /i \"z\" /l");
        SetRunOnceValue(simwin::HKEY_CURRENT_USER, "Other", "other.exe");
        SetRunOnceValue(simwin::HKEY_LOCAL_MACHINE, "Other", "other.exe");

        WindowedQuorvane quorvane(c.arguments);
        ASSERT_TRUE(quorvane.Started());
        const std::string window = quorvane.WaitForWindow(c.title);
        ASSERT_FALSE(window.empty()) << "main window not shown";

        EXPECT_FALSE(RunOnceValue(simwin::HKEY_CURRENT_USER));
        EXPECT_FALSE(RunOnceValue(simwin::HKEY_LOCAL_MACHINE));
        EXPECT_EQ(RunOnceValue(simwin::HKEY_CURRENT_USER, "Other"), "other.exe");
        EXPECT_EQ(RunOnceValue(simwin::HKEY_LOCAL_MACHINE, "Other"), "other.exe");
        EXPECT_EQ(FolderEntries("C:\\QVN"), c.remaining);

        // "E&xit\tAlt-X" ends the program normally.
        WindowedQuorvane::Type(window, "alt+x");
        EXPECT_EQ(quorvane.Wait(), 0u);
        EXPECT_EQ(Dialogs(), Strings{});
    }
}

TEST_F(QuorvaneRunTest, ExecuteRunCancelledAtAFailureShowsTheWindowWhichResumesLikeAnInteractiveOne) {
    if (!simwin::testing::haveTool("xdotool"))
        GTEST_SKIP() << "xdotool is needed to find and drive the main window (./scripts/setup installs it)";
    WriteInstaller("alpha.exe", Installer("alpha", 0));
    WriteInstaller("bravo.exe", Installer("bravo", 1603));
    m_machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe") + App("Bravo", "bravo.exe")));
    simwin::testing::setDialogScript(
        "Installation Error - lab1 => Cancel\n"
        "QVN execution log - lab1 => Ok\n");

    WindowedQuorvane quorvane("/e /n lab1 /i prod.xml");
    ASSERT_TRUE(quorvane.Started());
    const std::string window = quorvane.WaitForWindow("Quorvane - lab1");
    ASSERT_FALSE(window.empty()) << "main window not shown after the cancelled run";
    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo "}));
    EXPECT_EQ(Dialogs(), (Strings{"Installation Error - lab1|Cancel", "QVN execution log - lab1|Ok"}));

    // The operator mends the installer and chooses File > Resume installation
    // (the fifth item).
    WriteInstaller("bravo.exe", Installer("bravo", 0));
    quorvane.ChooseFromMenu(window, "alt+f", {"Down", "Down", "Down", "Down", "Return"});
    // After the resumed run the window is back, as after any interactive run.
    // Wait for the run's end (its log answered), not only for the installer:
    // until the program next handles events, the X server may still show the
    // window it hid for the run, and the search below would find that one.
    ASSERT_TRUE(simwin::testing::waitFor([&] { return Runs().size() == 3 && Dialogs().size() == 3; }))
        << "resumed run did not end";
    const std::string again = quorvane.WaitForWindow("Quorvane - lab1");
    ASSERT_FALSE(again.empty()) << "main window not shown after the resumed run";
    EXPECT_EQ(Runs(), (Strings{"alpha ", "bravo ", "bravo "}));
    EXPECT_EQ(Dialogs(), (Strings{"Installation Error - lab1|Cancel", "QVN execution log - lab1|Ok",
                                  "QVN execution log - lab1|Ok"}));
    EXPECT_EQ(EventTexts().back(), "Installation finished.");

    WindowedQuorvane::Type(again, "alt+x");
    EXPECT_EQ(quorvane.Wait(), 0u);
    EXPECT_EQ(FolderEntries("C:\\QVN"), Strings{});
}

TEST_F(QuorvaneRunTest, ExampleCommandRunsRebootsAndFinishes) {
    std::string out;
    std::string err;
    const uint32_t code = runHost({simwin::testing::sourceDir() + "/examples/run-example"},
                                  {"QVN_BIN_DIR=" + simwin::testing::binDir()}, &out, &err);
    EXPECT_EQ(code, 0u) << out << err;
    EXPECT_NE(out.find("exit code: 1641"), std::string::npos) << out;
    EXPECT_NE(out.find("Lab Drivers                active"), std::string::npos) << out;
    EXPECT_NE(out.find("/e /i \"C:\\QVN\\lab1_QVN_execution_list.xml\" /n lab1 /q"), std::string::npos);
    EXPECT_NE(out.find("INFORMATION Machine successfully rebooted"), std::string::npos) << out;
    EXPECT_NE(out.find("INFORMATION Installation finished."), std::string::npos) << out;
    EXPECT_NE(out.find("work folder C:\\QVN: empty"), std::string::npos) << out;
    EXPECT_NE(out.find("resumed run exit code: 0"), std::string::npos) << out;
}
