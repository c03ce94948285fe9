// ZARBDST end to end: the real `zarbdst` started as a child process on fresh
// machines, installed in "C:\Program Files\Zarb DST" (a folder with blanks)
// with test.bat, a ZarbPatch.exe stand-in and the time-zone tool beside it;
// its dialogs answered by the dialog script; the process journal, the UI
// journal and the stored rule looked at afterwards.
#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"
#include "simwin/test_registry.h"
#include "simwin/time_zone.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using simwin::testing::TempMachine;
using Strings = std::vector<std::string>;

const std::string kFolder = "C:\\Program Files\\Zarb DST";
const std::string kProgram = kFolder + "\\ZARBDST.exe";
const std::string kTool = "\"" + kFolder + "\\patches\\timezone.exe\"";
// The runner closes the console input a windowed program does not have, and
// tells the debugger so, once for every tool it runs.
const std::string kCloseHandleReport =
    "ERROR: API    = CloseHandle.\n   error code = 6.\n   message    = The handle is invalid.\r\n.\n";

class Zarbdst : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(m_.host("C:\\Program Files\\Zarb DST").c_str(), 0755);
        link(simwin::testing::binDir() + "/zarbdst", kProgram);
        // test.bat takes a moment, so a start that did not wait for it shows.
        program("test.bat", "sleep 0.2; echo test.bat >> \"$(dirname \"$0\")/runs.log\"");
        program("ZarbPatch.exe", "echo \"ZarbPatch $#\" >> \"$(dirname \"$0\")/runs.log\"");
        // Planted in the folder ZARBDST is started from: never to run.
        ASSERT_TRUE(simwin::createDirectory("C:\\Work"));
        m_.writeFile("C:\\Work\\test.bat", "#!/bin/sh\necho planted >> /dev/null\n", true);
        m_.writeFile("C:\\Work\\ZarbPatch.exe", "#!/bin/sh\nexit 9\n", true);
    }
    void TearDown() override { ::unsetenv("SIMWIN_UI_SCRIPT"); }

    void link(const std::string& target, const std::string& windowsPath) {
        ASSERT_EQ(::symlink(target.c_str(), m_.host(windowsPath).c_str()), 0) << windowsPath;
    }
    void program(const std::string& name, const std::string& body) {
        m_.writeFile(kFolder + "\\" + name, "#!/bin/sh\n" + body + "\n", true);
    }
    void placeTool() {
        ::mkdir(m_.host(kFolder + "\\patches").c_str(), 0755);
        link(simwin::testing::binDir() + "/simwin", kFolder + "\\patches\\timezone.exe");
    }
    void setVersion(const std::optional<std::string>& version, const std::string& servicePack = "Service Pack 6a") {
        simwin::testing::setMachineString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", version);
        simwin::testing::setMachineString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CSDVersion", servicePack);
    }

    // Starts ZARBDST from C:\Work with the dialog script, as a person would
    // start it there, and waits for it.
    simwin::ProcessResult run(const std::string& script) {
        const std::string file = m_.root() + "/script.txt";
        std::ofstream(file) << script;
        ::setenv("SIMWIN_UI_SCRIPT", file.c_str(), 1);
        simwin::StartInfo info;
        info.commandLine = "\"" + kProgram + "\"";
        info.currentDirectory = "C:\\Work";
        info.captureOutput = true;
        return simwin::createProcess(info);
    }

    // The command lines ZARBDST started, in order.
    Strings started() const {
        Strings lines;
        for (const auto& entry : simwin::readProcessJournal()) {
            if (entry.parent == kProgram) lines.push_back(entry.commandLine);
        }
        return lines;
    }
    Strings dialogs() const {
        Strings lines;
        for (const auto& entry : simwin::readUiJournal()) {
            lines.push_back(entry.dialogClass + "|" + entry.title + "|" + entry.answer + "|" + entry.message);
        }
        return lines;
    }
    std::string runsLog() const { return m_.readFile(kFolder + "\\runs.log"); }
    // The machine's debugger output, as `simwin debuglog` prints it.
    static std::string debugLog() {
        std::string out;
        EXPECT_EQ(simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "debuglog"}, {}, &out), 0u);
        return out;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    void AcceptAndUpdate();

    TempMachine m_;
};

TEST_F(Zarbdst, EverySystemButWindowsNtRunsTestBatThenStartsZarbPatch) {
    for (const std::optional<std::string>& version :
         {std::optional<std::string>("5.1"), std::optional<std::string>("5.0"), std::optional<std::string>("5.2"),
          std::optional<std::string>("4.10"), std::optional<std::string>("6.0"), std::optional<std::string>()}) {
        SCOPED_TRACE(version.value_or("<unreadable>"));
        setVersion(version);
        ::unlink(m_.host(kFolder + "\\runs.log").c_str());
        const size_t before = simwin::readProcessJournal().size();
        const auto result = run("");
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_EQ(result.exitCode, 0u) << result.standardError;

        const auto journal = simwin::readProcessJournal();
        ASSERT_EQ(journal.size(), before + 3);
        EXPECT_EQ(journal[before].programPath, kProgram);
        EXPECT_EQ(journal[before + 1].commandLine, "test.bat");
        EXPECT_EQ(journal[before + 1].programPath, kFolder + "\\test.bat") << "the program's own folder first";
        EXPECT_EQ(journal[before + 1].exitCode, 0) << "waited for";
        EXPECT_EQ(journal[before + 2].commandLine, "ZarbPatch.exe");
        EXPECT_EQ(journal[before + 2].programPath, kFolder + "\\ZarbPatch.exe");
        EXPECT_TRUE(journal[before + 1].consoleHidden) << "test.bat runs out of sight";
        EXPECT_FALSE(journal[before + 2].consoleHidden) << "ZarbPatch's window is shown";
        // Not waited for: it records itself when it gets to it, however
        // late (the journal above shows it was started).
        for (std::string log = runsLog(); std::count(log.begin(), log.end(), '\n') < 2; log = runsLog())
            ::usleep(10000);
        EXPECT_EQ(runsLog(), "test.bat\nZarbPatch 0\n");
        EXPECT_TRUE(dialogs().empty()) << "nothing is shown";
        EXPECT_EQ(result.standardError, "") << "debugger output is not the terminal's";
    }
    // test.bat of each of the six runs.
    EXPECT_EQ(count(debugLog(), kCloseHandleReport), 6u) << debugLog();
}

TEST_F(Zarbdst, AnEmptyMachineDatabaseEndsItAtOnce) {
    m_.emptyDatabase();
    std::string out, err;
    EXPECT_EQ(simwin::testing::runHost({m_.host(kProgram)}, {}, &out, &err), 255u);
    EXPECT_EQ(err, "zarbdst: " + m_.emptyDatabaseError() + "\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(runsLog(), "") << "nothing was started";
    EXPECT_EQ(m_.databaseSize(), 0);
}

TEST_F(Zarbdst, DecliningTheAgreementEndsTheProgram) {
    setVersion("4.0");
    placeTool();
    const auto result = run("End User License Agreement => I Decline\n");
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_EQ(dialogs(), Strings{"CAgreementDlg|End User License Agreement|I Decline|"});
    EXPECT_EQ(started(), Strings{"test.bat"}) << "no status, no tool, no ZarbPatch";
    EXPECT_EQ(runsLog(), "test.bat\n");
}

// Accepts the agreement, presses "Update DST", and checks what followed.
void Zarbdst::AcceptAndUpdate() {
    placeTool();
    const auto result =
        run("End User License Agreement => I Accept\n"
            "once ZARBDST => Update DST\n"
            "once ZARBDST => OK\n"
            "# Updated: the button is disabled now, which the journal shows.\n"
            "once ZARBDST => Update DST\n");
    EXPECT_EQ(result.exitCode, 0u) << result.standardError;
    EXPECT_EQ(dialogs(), (Strings{
                             "CAgreementDlg|End User License Agreement|I Accept|",
                             "CDstStatusDlg|ZARBDST|Update DST|Operating System: Windows NT",
                             "wxMessageDialog|ZARBDST|OK|Update Successfull",
                             "CDstStatusDlg|ZARBDST|disabled:Update DST|Operating System: Windows NT",
                         }));
    EXPECT_EQ(started(), (Strings{"test.bat", kTool + " /g", kTool + " /s 02:0:2:03 02:0:1:11", kTool + " /g"}));
    EXPECT_EQ(simwin::getDaylightRule().begin, "02:0:2:03");
    EXPECT_EQ(simwin::getDaylightRule().end, "02:0:1:11");
    EXPECT_EQ(runsLog(), "test.bat\n") << "ZarbPatch is not started on Windows NT";
    // test.bat and the three runs of the tool: reported to the debugger only.
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(count(debugLog(), kCloseHandleReport), 4u) << debugLog();
}

TEST_F(Zarbdst, AcceptedOnWindowsNt40TheRuleIsUpdated) {
    setVersion("4.0");
    AcceptAndUpdate();
}

TEST_F(Zarbdst, AWindows95Family40TakesTheSameRoad) {
    setVersion(std::nullopt, "");
    simwin::testing::setMachineString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", "4.00.950");
    AcceptAndUpdate();
}

TEST_F(Zarbdst, WithoutTheToolTheRuleStaysNotUpdated) {
    setVersion("4.0");
    const auto result =
        run("End User License Agreement => I Accept\n"
            "once ZARBDST => Update DST\n"
            "once ZARBDST => OK\n"
            "once ZARBDST => Update DST\n"
            "once ZARBDST => OK\n"
            "ZARBDST => close\n");
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(dialogs(), (Strings{
                             "CAgreementDlg|End User License Agreement|I Accept|",
                             "CDstStatusDlg|ZARBDST|Update DST|Operating System: Windows NT",
                             "wxMessageDialog|ZARBDST|OK|Update Failed!",
                             "CDstStatusDlg|ZARBDST|Update DST|Operating System: Windows NT",
                             "wxMessageDialog|ZARBDST|OK|Update Failed!",
                             "CDstStatusDlg|ZARBDST|close|Operating System: Windows NT",
                         }));
    // Every run of the tool failed to start, and said so to the debugger.
    for (const auto& entry : simwin::readProcessJournal()) {
        if (entry.commandLine.rfind(kTool, 0) == 0) {
            EXPECT_FALSE(entry.started);
        }
    }
    EXPECT_EQ(result.standardError, "");
    EXPECT_NE(debugLog().find("Shell CreateProc: 3ERROR: API    = CreateProcess.\n   error code = 3.\n"),
              std::string::npos)
        << debugLog();
}

// No script: the agreement, the status dialog and the box are really drawn
// and wait; the test plays the person with real key presses and looks at
// the box on the screen.
TEST_F(Zarbdst, UpdateSuccessfullIsARealBoxAnsweredByAKeyPress) {
    using namespace simwin::testing;
    if (!haveTool("xdotool") || !haveTool("import"))
        GTEST_SKIP() << "xdotool and ImageMagick drive and photograph the windows (./scripts/setup installs them)";
    setVersion("4.0");
    placeTool();
    HostProgram program({binDir() + "/simwin", "run", "--cwd", "C:\\Work", "--", "\"" + kProgram + "\""},
                        {"SIMWIN_UI_SCRIPT="});
    ASSERT_TRUE(program.started());
    const auto running = [&] { return program.running(); };

    // Each window is acted on once it is drawn and still, as a person would.
    const std::string agreement = waitForWindow("End User License Agreement", {}, running);
    ASSERT_FALSE(agreement.empty()) << program.standardError();
    ASSERT_FALSE(windowScreenshot(agreement, m_.root() + "/agreement.png").empty());
    // The program's own window, before any dialog of it.
    Strings known = visibleWindows("ZARBDST");
    // "I Accept" has the focus.
    typeKeys(agreement, {"Return"});
    const std::string status = waitForWindow("ZARBDST", known, running);
    ASSERT_FALSE(status.empty()) << program.standardError();
    ASSERT_FALSE(windowScreenshot(status, m_.root() + "/status.png").empty());
    known.push_back(status);
    // "Update DST" has the focus.
    typeKeys(status, {"space"});
    const std::string box = waitForWindow("ZARBDST", known, running);
    ASSERT_FALSE(box.empty()) << "no box; the program said: " << program.standardError();
    const std::string shot = windowScreenshot(box, artefactDir() + "/zarbdst_update_successfull.png");
    ASSERT_FALSE(shot.empty());
    RecordProperty("screenshot", shot);
    // A box with OK alone and no icon named: wx's choice, the information
    // sign, left of the text; never the error icon.
    const wxPoint icon = findPicture(shot, messageBoxIcon(wxICON_INFORMATION));
    EXPECT_NE(icon, wxPoint(-1, -1)) << shot;
    EXPECT_LT(icon.x, 40) << shot;
    EXPECT_EQ(findPicture(shot, messageBoxIcon(wxICON_ERROR)), wxPoint(-1, -1)) << shot;
    EXPECT_EQ(pixelCensus(shot).red, 0) << shot;

    typeKeys(box, {"Return"});
    ASSERT_TRUE(waitForWindowGone(box)) << "Return did not answer the box";
    typeKeys(status, {"Escape"});
    EXPECT_EQ(program.wait(), 0u) << program.standardError();
    EXPECT_EQ(simwin::getDaylightRule().begin, "02:0:2:03");
    // Nothing on the terminal: the runner's reports (test.bat and the three
    // runs of the tool) went to the debugger output.
    EXPECT_EQ(program.standardError(), "");
    EXPECT_EQ(count(debugLog(), kCloseHandleReport), 4u) << debugLog();
}

}  // namespace
