// Installation runs against faults and hostile values: what a kill between
// saving "active" and starting the installer leaves, the run's leftovers,
// and parameter values that try to start a second command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simwin/eventlog.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include "command_quoting.h"
#include "executor.h"
#include "executor_support.h"
#include "executor_test_support.h"
#include "run_files.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

using simwin::testing::TempMachine;
using namespace executor_test;
using Strings = std::vector<std::string>;

// An installer that records its arguments, one record each (0x1E between
// them), into <its name>.args beside itself, a line per start.
std::string RecordingInstaller() {
    return "#!/bin/sh\n"
           "{ for a in \"$@\"; do printf '%s\\036' \"$a\"; done; printf '\\n'; } >> \"$0.args\"\n"
           "exec \"$SIMWIN_BIN\" exit 0\n";
}

class ExecutorFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        simwin::setProgramIs32Bit(true);
        ASSERT_TRUE(simwin::createDirectory("C:\\QVN"));
    }
    void TearDown() override { simwin::setProgramIs32Bit(false); }

    void WriteInstaller(const std::string& name, const std::string& script) {
        machine_.writeFile(kMedia + "\\" + name, script, true);
    }
    // The arguments of each start of an installer.
    std::vector<Strings> Starts(const std::string& name) const {
        std::vector<Strings> starts;
        std::istringstream lines(machine_.readFile(kMedia + "\\" + name + ".args"));
        for (std::string line; std::getline(lines, line);) {
            Strings args;
            std::istringstream records(line);
            for (std::string arg; std::getline(records, arg, '\036');) args.push_back(arg);
            starts.push_back(args);
        }
        return starts;
    }
    static Strings Programs() {
        Strings programs;
        for (const auto& entry : simwin::readProcessJournal()) {
            if (entry.programPath.find("eventcreate") == std::string::npos) programs.push_back(entry.programPath);
        }
        return programs;
    }
    static int CountEvents(const std::string& text) {
        int n = 0;
        for (const auto& e : simwin::readEventLog(std::string("Quorvane"))) n += e.text == text ? 1 : 0;
        return n;
    }
    Strings WorkFolder() const {
        Strings names;
        for (const wxString& name : FindMatchingEntries(wxS("C:\\QVN"), wxS("*"), 1000)) {
            names.push_back(name.utf8_string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempMachine machine_;
};

// The list says "active", as a run killed after saving it leaves it: without
// the start marker the installer never ran, and it runs now; with it, it
// counts as installed.
TEST_F(ExecutorFaultsTest, ActiveWithoutStartMarkerRunsAgain) {
    WriteInstaller("a.exe", RecordingInstaller());
    WriteInstaller("b.exe", RecordingInstaller());
    const std::string active = "   <status>active</status>\n";
    machine_.writeFile(ListPath(), ListXml(App("a.exe", active) + App("b.exe")));
    machine_.writeFile(HistoryPath(), "");  // a resumed run

    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_EQ(Starts("a.exe").size(), 1u) << "the interrupted application is installed now";
    EXPECT_EQ(Starts("b.exe").size(), 1u);
    EXPECT_EQ(CountEvents("Installation of 'a.exe' had not started when the run was interrupted; it is started "
                          "again."),
              1);
    EXPECT_EQ(CountEvents("Installation of  was successful."), 1) << "no installer is named as installed";
    EXPECT_EQ(CountEvents("Installation of 'a.exe' was successful."), 1);
}

TEST_F(ExecutorFaultsTest, ActiveWithItsStartMarkerCountsAsInstalled) {
    WriteInstaller("a.exe", RecordingInstaller());
    WriteInstaller("b.exe", RecordingInstaller());
    machine_.writeFile(ListPath("lab1"), ListXml(App("a.exe", "   <status>active</status>\n") + App("b.exe")));
    machine_.writeFile(HistoryPath("lab1"), "");
    ASSERT_TRUE(RecordInstallerStart(wxS("lab1"), wxS("1")));
    // A marker of another prefix, or of another application, vouches for nothing.
    ASSERT_TRUE(RecordInstallerStart(wxEmptyString, wxS("2")));

    Executor executor(RUN_MODE_QUIET, false, wxS("lab1"), true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    EXPECT_TRUE(Starts("a.exe").empty());
    EXPECT_EQ(Starts("b.exe").size(), 1u);
    EXPECT_EQ(CountEvents("Installation of a.exe was successful."), 1);
    // The run's own marker goes with its run files; the other prefix's stays.
    EXPECT_EQ(WorkFolder(), Strings{"QVN_installer_started.2"});
}

// A marker is made for each installer once it has started, and a stale
// marker of the same application does not survive the next "active".
TEST_F(ExecutorFaultsTest, MarkerFollowsTheStartOfEachInstaller) {
    WriteInstaller("a.exe",
                   "#!/bin/sh\nls \"$SIMWIN_ROOT/drive_c/QVN\" > \"$0.seen\"\nexec \"$SIMWIN_BIN\" exit 1641\n");
    machine_.writeFile(ListPath(), ListXml(App("a.exe")));
    ASSERT_TRUE(RecordInstallerStart(wxEmptyString, wxS("1")));  // left by an older run
    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_REBOOT_STARTED);
    // While the installer ran, the old marker was gone (the new one may
    // already be there: it is made right after the process was created).
    const std::string seen = machine_.readFile(kMedia + "\\a.exe.seen");
    EXPECT_NE(seen.find("QVN_execution_list.xml"), std::string::npos) << seen;
    EXPECT_TRUE(InstallerWasStarted(wxEmptyString, wxS("1")));
    EXPECT_EQ(WorkFolder(),
              (Strings{"QVN_execution_history.txt", "QVN_execution_list.xml", "QVN_installer_started.1"}));
}

// Once an application's status has moved on from "active", its marker goes:
// the work folder does not fill up with one marker per application of a
// long list, and what is left is only the marker of an application still
// active (the failed one's goes with its "failed").
TEST_F(ExecutorFaultsTest, MarkersOfFinishedApplicationsDoNotPileUp) {
    const std::string listing = "#!/bin/sh\nls \"$SIMWIN_ROOT/drive_c/QVN\" > \"$0.seen\"\n";
    WriteInstaller("a.exe", listing + "exit 0\n");
    WriteInstaller("b.exe", listing + "exit 1\n");
    WriteInstaller("c.exe", listing + "exec \"$SIMWIN_BIN\" exit 1641\n");
    machine_.writeFile(ListPath(), ListXml(App("a.exe") + App("b.exe") + App("c.exe")));
    Executor executor(RUN_MODE_QUIET, true, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_REBOOT_STARTED);
    const std::string seenByC = machine_.readFile(kMedia + "\\c.exe.seen");
    EXPECT_EQ(seenByC.find("QVN_installer_started.1"), std::string::npos) << seenByC;
    EXPECT_EQ(seenByC.find("QVN_installer_started.2"), std::string::npos) << seenByC;
    EXPECT_EQ(WorkFolder(),
              (Strings{"QVN_execution_history.txt", "QVN_execution_list.xml", "QVN_installer_started.3"}));
}

TEST_F(ExecutorFaultsTest, CleanupRemovesMarkersAndWhatKilledWritesLeft) {
    for (const char* name :
         {"QVN_execution_list.xml", "QVN_execution_history.txt", "QVN_installer_started.1", "QVN_installer_started.12",
          ".QVN_execution_list.xml.Ab3dE9", ".QVN_execution_history.txt.zzzzzz", "QVN_execution_list.xml.tmp.999999999",
          "prod.xml.tmp.999999998",
          // of another prefix, or not ours at all
          "lab1_QVN_installer_started.1", ".lab1_QVN_execution_list.xml.Ab3dE9", "QVN_installer_started.x",
          "QVN_execution_list.xml.tmp.x", "notes.txt"}) {
        machine_.writeFile(std::string("C:\\QVN\\") + name, "x");
    }
    // The copy of a load that still goes on (this process's).
    const std::string live = "other.xml.tmp." + std::to_string(getpid());
    machine_.writeFile("C:\\QVN\\" + live, "x");
    Executor executor(RUN_MODE_INTERACTIVE, false, wxEmptyString, false);
    executor.Cleanup();
    EXPECT_EQ(WorkFolder(), (Strings{".lab1_QVN_execution_list.xml.Ab3dE9", "QVN_execution_list.xml.tmp.x",
                                     "QVN_installer_started.x", "lab1_QVN_installer_started.1", "notes.txt", live}));
}

// ----- values on command lines ---------------------------------------------------------

struct QuoteCase {
    const char* value;
    const char* forCmd;
    const char* forPowerShell;
};

TEST(CommandQuoting, ValuesWithoutSpecialCharactersStayAsTheyAre) {
    const QuoteCase cases[] = {
        {"plain", "plain", "plain"},
        {"C:\\Lab\\x.cfg", "C:\\Lab\\x.cfg", "C:\\Lab\\x.cfg"},
        {"192.0.2.25", "192.0.2.25", "192.0.2.25"},
        {"a=b", "a=b", "a=b"},
        {"100%", "100%", "100%"},
        {"a b", "\"a b\"", "'a b'"},
        {"x & y", "\"x & y\"", "'x & y'"},
        {"a;b", "a;b", "'a;b'"},
        {"it's", "it's", "'it''s'"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "'say \\\"hi\\\"'"},
        {"C:\\dir\\", "C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\"", "'C:\\my dir\\'"},
        {"$(calc)", "\"$(calc)\"", "'$(calc)'"},
        {"a^b", "\"a^b\"", "a^b"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteForCmdArgument(wxString::FromUTF8(c.value)).utf8_string(), c.forCmd) << c.value;
        EXPECT_EQ(QuoteForPowerShellArgument(wxString::FromUTF8(c.value)).utf8_string(), c.forPowerShell) << c.value;
    }
    // cmd's escape goes only where cmd reads outside its quotes.
    EXPECT_EQ(JoinForCmd({{"\"x.bat\" /a", false}, {" a&b", true}, {" \"c&d\"", true}, {" e&f", false}}).utf8_string(),
              "\"x.bat\" /a a^&b \"c&d\" e&f");
    EXPECT_EQ(JoinForCmd({{"\"", false}, {"x\" & y", true}}).utf8_string(), "\"x\" ^& y");
}

// Values with every character an interpreter reads specially reach a
// batch file, a PowerShell script and an interpreter's script each as one
// argument, and nothing else runs.
TEST_F(ExecutorFaultsTest, HostileValuesReachTheInstallerWholeAndStartNothingElse) {
    const Strings values = {
        "a; C:\\media\\other.exe",
        "b & C:\\media\\other.exe",
        "c | C:\\media\\other.exe",
        "d && C:\\media\\other.exe || C:\\media\\other.exe",
        "e ^& f",
        "say \"hi\" & C:\\media\\other.exe",
        "x\" & C:\\media\\other.exe & \"",
        "it's 'quoted'",
        "$(C:\\media\\other.exe)",
        "`$(C:\\media\\other.exe)",
        "<in >out",
        "(paren)",
        "tail\\",
        "plain",
    };
    std::string switches = "   <installSwitches>\n";
    for (size_t i = 0; i < values.size(); ++i) {
        switches += "    <switch name=\"/v" + std::to_string(i) + "\" valueOnly=\"yes\" type=\"string\">" +
                    simwin::testing::xmlEscaped(values[i]) + "</switch>\n";
    }
    switches += "    <switch name=\"/p\" type=\"password\"></switch>\n   </installSwitches>\n";
    WriteInstaller("x.bat", RecordingInstaller());
    WriteInstaller("x.ps1", RecordingInstaller());
    WriteInstaller("x.pl", RecordingInstaller());
    // The interpreter runs the script it is given with the rest of its arguments.
    WriteInstaller("perl.exe", "#!/bin/sh\nscript=\"$1\"; shift; exec \"./$script\" \"$@\"\n");
    WriteInstaller("other.exe", RecordingInstaller());
    machine_.writeFile(ListPath(), ListXml(App("x.bat", switches) + App("x.ps1", switches) +
                                           App("x.pl", switches)
                                               .replace(App("x.pl", switches).find("<filePath>"), 10,
                                                        "<filePath interpreter=\"C:\\media\\perl.exe\">")));

    Executor executor(RUN_MODE_QUIET, false, wxEmptyString, true);
    EXPECT_EQ(executor.Run(nullptr), RUN_RESULT_DONE);
    const Strings expected = values;  // the empty password adds only its name
    for (const char* installer : {"x.bat", "x.ps1", "x.pl"}) {
        const auto starts = Starts(installer);
        ASSERT_EQ(starts.size(), 1u) << installer;
        Strings got = starts[0];
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "/p") << installer;
        got.pop_back();
        EXPECT_EQ(got, expected) << installer;
    }
    EXPECT_TRUE(Starts("other.exe").empty()) << "a value started another program";
    for (const std::string& program : Programs()) {
        EXPECT_EQ(program.find("other.exe"), std::string::npos) << program;
    }
}

}  // namespace
