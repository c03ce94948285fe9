// The installation run on a simulated machine: stand-in installers run as
// real child processes in the medium's patches folder, antivirus services
// with delays on a fixed clock (so a minute of polls or a long missing-file
// wait takes no real time), the log read back record by record, and the
// window's side seen through the recording window.
#include "install_patches.h"

#include "custom_functions.h"
#include "data_files.h"
#include "service.h"
#include "verification_fixture.h"
#include "zarbpatch_error.h"

#include "simwin/drives.h"
#include "simwin/logon.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/services.h"
#include "simwin/shutdown.h"
#include "simwin/test_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

using namespace zarbpatch;
using simwin::testing::addService;
using test_support::VerificationTest;

const char* const kStart = "2007-03-07T09:05:01";

// A patch of a patch list, as a verification copies it from the script.
std::string Patch(const std::string& bulletin, const std::string& exe, const std::string& more = "") {
    return "<patch BulletinName=\"" + bulletin + "\"><exe>" + exe + "</exe>" + more + "</patch>";
}

// The date-time and tick texts of the log at a moment of the machine's
// clock.
struct Stamp {
    std::string now;
    std::string tick;
    std::string event(const std::string& text) const { return now + " " + tick + text; }
};

Stamp StampAt(const std::string& clock) {
    const std::string saved = simwin::getSetting("clock", "");
    simwin::setSetting("clock", clock);
    Stamp stamp{NowText(), TickText()};
    simwin::setSetting("clock", saved);
    return stamp;
}

class PatchRunTest : public VerificationTest {
protected:
    void SetUp() override {
        VerificationTest::SetUp();
        CloseLog();  // the run opens and closes the log itself
    }

    // A stand-in installer in the patches folder that ends with the code.
    void installer(const std::string& name, int32_t code = 0, const std::string& body = "") {
        machine.writeFile("C:\\Medium\\patches\\" + name,
                          "#!/bin/sh\n" + body + "\n\"$SIMWIN_BIN\" exit " + std::to_string(code) + "\n", true);
    }
    // frmMain().patchList, as a verification leaves it.
    void patchList(const std::string& patches) {
        XmlDocument doc;
        ASSERT_TRUE(doc.loadXML("<ROOT>" + patches + "</ROOT>"));
        frmMain().patchList = PatchListPatches(doc);
    }
    // The runs of the process journal: command line and folder.
    static std::vector<std::string> runs() {
        std::vector<std::string> out;
        for (const auto& e : simwin::readProcessJournal()) {
            out.push_back("[" + e.commandLine + "] in " + e.workingDirectory + " -> " + std::to_string(e.exitCode));
        }
        return out;
    }
    std::vector<std::string> statuses() const { return eventsStartingWith("status: "); }
    std::vector<std::string> eventsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : window.events) {
            if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
        }
        return out;
    }
    // The log's records; the log stays closed, as the run leaves it.
    std::vector<std::string> logLines() {
        std::vector<std::string> lines = VerificationTest::logLines();
        CloseLog();
        return lines;
    }
    // Asked right after a run, before the log is read.
    bool logIsClosed() {
        try {
            WriteLog("probe");
        } catch (const ZarbPatchError& e) {
            return e.number() == kErrBadFileNumber;
        }
        return false;
    }
};

// Three patches: no switches with both custom steps, switches and a 3010,
// a cmdline over switches that registers Bootmend; the antivirus found
// running and stopped with a delay, the restart asked for and answered,
// the request recorded; the next logon runs Bootmend.
TEST_F(PatchRunTest, AFullRunInstallsEveryPatchAndAsksForTheRestart) {
    addService(kSymantecAntivirus, true, 2000);
    ASSERT_EQ(simwin::setDriveFreeSpace('C', (8ull << 30) + (20ull << 20)), "");
    const std::string filler = machine.host("C:\\Windows\\system32\\temp.fix");
    installer("a.exe", 0, "[ -f '" + filler + "' ] && echo filler > seen.txt");
    installer("b.exe", 3010);
    installer("c.exe", 0);
    machine.writeFile("C:\\Medium\\patches\\Data\\Bootmend.exe",
                      "#!/bin/sh\n\"$SIMWIN_BIN\" reg add 'HKLM\\SOFTWARE\\Bootmend' /v Ran /d yes /f >/dev/null\n",
                      true);
    patchList(
        Patch("MS06-001", "a.exe", "<prerun>FixInstallShieldDiskSpace(x)</prerun><postrun>RemoveTempFix</postrun>") +
        Patch("MS06-002", "b.exe", "<switches>/quiet /norestart</switches>") +
        Patch("MS06-003", "c.exe",
              "<switches>/ignored</switches><cmdline>c.exe /q:a /r:n</cmdline><prerun>PatchOnReboot()</prerun>"));
    const Stamp start = StampAt(kStart);
    const Stamp stopped = StampAt("2007-03-07T09:05:03");  // after 2 s of polls

    ApplyPatches();
    EXPECT_TRUE(logIsClosed());

    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              start.event(": Begin Patch Routine"),
                              start.now + ": Antivirus status: Running\r",
                              start.event(": Disable Antivirus"),
                              "Installing Patches (3)...\r",
                              stopped.event(": Installing MS06-001 a.exe \r"),
                              stopped.event(": Prerun FixInstallShieldDiskSpace with args x\r"),
                              stopped.event(": PostRun RemoveTempFix with args \r"),
                              "  Elapsed Time: 0\r",
                              "  Return Code: 0\r",
                              stopped.event(": Installing MS06-002 b.exe /quiet /norestart\r"),
                              "  Elapsed Time: 0\r",
                              "  Return Code: 3010\r",
                              stopped.event(": Installing MS06-003 c.exe /q:a /r:n\r"),
                              stopped.event(": Prerun PatchOnReboot with args \r"),
                              "  Elapsed Time: 0\r",
                              "  Return Code: 0\r",
                              stopped.event(": End Patch Routine\r"),
                          }));
    const std::string patches = "C:\\Medium\\patches";
    EXPECT_EQ(runs(), (std::vector<std::string>{"[a.exe ] in " + patches + " -> 0",
                                                "[b.exe /quiet /norestart] in " + patches + " -> 3010",
                                                "[c.exe /q:a /r:n] in " + patches + " -> 0"}));
    EXPECT_EQ(machine.readFile("C:\\Medium\\patches\\seen.txt"), "filler\n") << "the prerun ran before a.exe";
    EXPECT_FALSE(simwin::fileExists("C:\\Windows\\system32\\temp.fix")) << "and the postrun after it";

    // The antivirus was polled on the machine's clock until it stopped, and
    // stays stopped for the restart.
    EXPECT_EQ(zarbpatch::ServiceStatus(kSymantecAntivirus), "Stopped");
    EXPECT_GE(window.eventPasses, 20);
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"Initializing Patch Script...", "Disabling Antivirus...",
                                        "Installing MS06-001 (a.exe)", "Installing MS06-002 (b.exe)",
                                        "Installing MS06-003 (c.exe)", "Patching Complete (Pending Restart)"}));
    EXPECT_EQ(eventsStartingWith("progress: "),
              (std::vector<std::string>{"1 of 3", "2 of 3", "3 of 3", "3 patches processed"}));
    std::vector<double> widths;
    for (const auto& w : eventsStartingWith("width: ")) widths.push_back(std::stod(w));
    ASSERT_EQ(widths.size(), 5u);
    EXPECT_EQ(widths[0], 0);
    EXPECT_NEAR(widths[1], 7000.0 / 6, 1e-3);
    EXPECT_NEAR(widths[2], 3500, 1e-3) << "during patch 2 of 3";
    EXPECT_NEAR(widths[3], 7000.0 * 5 / 6, 1e-3);
    EXPECT_EQ(widths[4], 7000);

    EXPECT_TRUE(frmMain().restartNeeded);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text,
              "You must restart this machine before all of the patches will take affect.\rClick OK and your machine "
              "will reboot.");
    EXPECT_EQ(window.boxes[0].title, "Reboot Required");
    EXPECT_EQ(window.boxes[0].buttons, MessageBoxButtons::Ok);
    const auto requests = simwin::shutdownRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, "restart");
    EXPECT_EQ(requests[0].requestedBy.rfind("ExitWindowsEx 0x7 ", 0), 0u) << "reboot and force";
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Medium");
    EXPECT_EQ(frmMain().patchList->length(), 3) << "the run never changes the list";

    std::vector<simwin::LogonCommand> ran;
    ASSERT_EQ(simwin::rebootMachine(&ran), 1);
    EXPECT_EQ(ran[0].commandLine, "C:\\ZARBDST\\Bootmend.exe");
    EXPECT_EQ(ran[0].result.exitCode, 0u);
    EXPECT_EQ(zarbpatch::ServiceStatus(kSymantecAntivirus), "Running") << "the restart starts the antivirus again";
}

TEST_F(PatchRunTest, TheRestartFlagComesFromTheCodeOrTheRestartChild) {
    struct Case {
        int32_t code;
        const char* restart;  // nullptr: no restart child
        bool expected;
    };
    const Case cases[] = {
        {3010, nullptr, true}, {0, nullptr, false},  {1641, nullptr, false}, {3010, "no", false},
        {0, "yes", true},      {3010, "Yes", false}, {-1, "yes", true},
    };
    for (const auto& c : cases) {
        frmMain().restartNeeded = false;
        window.boxes.clear();
        installer("x.exe", c.code);
        patchList(Patch("MS06-010", "x.exe", c.restart ? std::string("<restart>") + c.restart + "</restart>" : ""));
        ApplyPatches();
        const std::string which = std::to_string(c.code) + " " + (c.restart ? c.restart : "(none)");
        EXPECT_EQ(frmMain().restartNeeded, c.expected) << which;
        EXPECT_EQ(!window.boxes.empty() && window.boxes[0].title == "Reboot Required", c.expected) << which;
        EXPECT_EQ(logLines().rbegin()[1], "  Return Code: " + std::to_string(c.code) + "\r") << which;
    }
    EXPECT_EQ(simwin::shutdownRequests().size(), 3u);
}

TEST_F(PatchRunTest, AnEmptyListRunsNothing) {
    addService(kNortonAntivirus, true);
    patchList("");
    const Stamp start = StampAt(kStart);
    ApplyPatches();
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              start.event(": Begin Patch Routine"), start.now + ": Antivirus status: Running\r",
                              "No patches found to install\r", start.event(": End Patch Routine\r")}));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Initializing Patch Script...", "No patching necessary",
                                                    "No patches to install"}));
    EXPECT_EQ(window.progressText, "");
    EXPECT_EQ(window.progressWidth, 15);
    EXPECT_FALSE(window.patchButtonVisible);
    EXPECT_TRUE(window.closeButtonVisible);
    EXPECT_EQ(zarbpatch::ServiceStatus(kNortonAntivirus), "Running") << "not stopped";
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(window.boxes.empty());
}

// What a killed run left of the filler in the system folder (the filler,
// the temporary of its write, or both) goes before the run does anything
// else, logged as a RemoveTempFix step; with nothing left, no such line.
// The temporaries of a killed copy of Bootmend in the work folder go too,
// with no line (no step of the run is undone), the last whole copy stays.
// A read-only filler ends the run as RemoveTempFix would.
TEST_F(PatchRunTest, WhatAKilledRunLeftOfTheFillerGoesFirst) {
    patchList("");
    const Stamp start = StampAt(kStart);
    struct Case {
        const char* name;
        std::vector<std::string> filler;    // in the system folder
        std::vector<std::string> bootmend;  // in the work folder
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"the filler", {"temp.fix"}, {}},
        {"a temporary", {".temp.fix.tmp000"}, {}},
        {"both, and a random temporary", {"temp.fix", ".temp.fix.tmp000", ".temp.fix.tmp003", ".temp.fix.k3Xq9Z"}, {}},
        {"temporaries of the copy of Bootmend", {}, {".Bootmend.exe.tmp000", ".Bootmend.exe.Zq81xA"}},
        {"of both", {".temp.fix.tmp001"}, {".Bootmend.exe.tmp002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simwin::deleteFile(LogFilePath(frmMain().contentVersion));
        for (const std::string& name : c.filler) machine.writeFile("C:\\Windows\\system32\\" + name, "left");
        for (const std::string& name : c.bootmend) machine.writeFile("C:\\ZARBDST\\" + name, "left");
        machine.writeFile("C:\\Windows\\system32\\temp.fixed", "not the filler's");
        machine.writeFile("C:\\ZARBDST\\Bootmend.exe", "the last whole copy");
        machine.writeFile("C:\\ZARBDST\\.Bootmend.exe.notes", "not a temporary");
        ApplyPatches();
        std::vector<std::string> expected = {start.event(": Begin Patch Routine")};
        if (!c.filler.empty()) expected.push_back(start.event(": Prerun RemoveTempFix with args \r"));
        for (const std::string& line :
             {start.now + ": Antivirus not found\r", std::string("No patches found to install\r"),
              start.event(": End Patch Routine\r")}) {
            expected.push_back(line);
        }
        EXPECT_EQ(logLines(), expected);
        for (const std::string& name : c.filler)
            EXPECT_FALSE(simwin::pathExists("C:\\Windows\\system32\\" + name)) << name;
        for (const std::string& name : c.bootmend) EXPECT_FALSE(simwin::pathExists("C:\\ZARBDST\\" + name)) << name;
        EXPECT_TRUE(simwin::fileExists("C:\\Windows\\system32\\temp.fixed"));
        EXPECT_EQ(machine.readFile("C:\\ZARBDST\\Bootmend.exe"), "the last whole copy");
        EXPECT_TRUE(simwin::fileExists("C:\\ZARBDST\\.Bootmend.exe.notes"));
        EXPECT_TRUE(window.boxes.empty());
    }
    machine.writeFile("C:\\Windows\\system32\\temp.fix", "left");
    ASSERT_EQ(simwin::setFileAttributes("C:\\Windows\\system32\\temp.fix", simwin::FILE_ATTRIBUTE_READONLY), 0u);
    ApplyPatches();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "ApplyPatches: Permission denied ZARBDST");
    EXPECT_TRUE(simwin::fileExists("C:\\Windows\\system32\\temp.fix"));
}

TEST_F(PatchRunTest, ARestartAskedForByAnEarlierRunIsAskedAgain) {
    frmMain().restartNeeded = true;
    patchList("");
    ApplyPatches();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].title, "Reboot Required");
    EXPECT_EQ(simwin::shutdownRequests().size(), 1u);
    EXPECT_EQ(window.status, "No patching necessary") << "the run ends after the question";
    EXPECT_TRUE(window.patchButtonVisible);
}

TEST_F(PatchRunTest, WithoutAnAntivirusNothingIsStoppedOrStarted) {
    addService("Spooler", true);
    installer("a.exe");
    patchList(Patch("MS06-001", "a.exe"));
    const Stamp start = StampAt(kStart);
    ApplyPatches();
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], start.now + ": Antivirus not found\r");
    EXPECT_EQ(lines[2], "Installing Patches (1)...\r");
    EXPECT_EQ(lines.back(), start.event(": End Patch Routine\r"));
    EXPECT_TRUE(window.boxes.empty()) << "no question about an antivirus";
    EXPECT_EQ(statuses().back(), "Patching Complete");
    EXPECT_FALSE(window.patchButtonVisible);
    EXPECT_TRUE(window.closeButtonVisible);
}

// Stopped before the run, or stopped by it: at the end the user is asked
// whether to start it, and Yes starts it and polls until it runs.
TEST_F(PatchRunTest, AStoppedAntivirusIsStartedOnlyWhenTheUserSaysYes) {
    struct Case {
        bool runningBefore;
        MessageBoxAnswer answer;
    };
    for (const Case c : {Case{false, MessageBoxAnswer::Yes}, Case{false, MessageBoxAnswer::No},
                         Case{true, MessageBoxAnswer::Yes}, Case{true, MessageBoxAnswer::No}}) {
        const std::string which = std::string(c.runningBefore ? "running" : "stopped") + " before, " +
                                  (c.answer == MessageBoxAnswer::Yes ? "Yes" : "No");
        simwin::setSetting("clock", kStart);
        addService(kNortonAntivirus, c.runningBefore, 1000);
        window.events.clear();
        window.boxes.clear();
        window.answers = {c.answer};
        installer("a.exe");
        patchList(Patch("MS06-001", "a.exe"));
        simwin::deleteFile("C:\\ZARBDST\\verify.txt");
        ApplyPatches();
        EXPECT_TRUE(logIsClosed()) << which;

        const auto lines = logLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), StampAt(kStart).event(": Disable Antivirus")),
                  c.runningBefore ? 1 : 0)
            << which << ": a stopped antivirus is not stopped again";
        ASSERT_EQ(window.boxes.size(), 1u) << which;
        EXPECT_EQ(window.boxes[0].text, "Antivirus was stopped prior to patching.  Do you wish to start it now?");
        EXPECT_EQ(window.boxes[0].title, "Start Antivirus");
        EXPECT_EQ(window.boxes[0].buttons, MessageBoxButtons::YesNo);
        const Stamp end = StampAt(simwin::getSetting("clock", ""));
        if (c.answer == MessageBoxAnswer::Yes) {
            EXPECT_EQ(zarbpatch::ServiceStatus(kNortonAntivirus), "Running") << which;
            EXPECT_EQ(lines.back(),
                      StampAt(c.runningBefore ? "2007-03-07T09:05:02" : kStart).event(": Renable Antivirus"))
                << which;
            EXPECT_EQ(statuses().back(), "Patching Complete") << which;
            EXPECT_FALSE(window.patchButtonVisible) << which;
        } else {
            EXPECT_EQ(zarbpatch::ServiceStatus(kNortonAntivirus), "Stopped") << which;
            EXPECT_EQ(lines.back(), end.event(": User elected not to restart antivirus\r")) << which;
            EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "btnPatch: hidden"), 0) << which;
        }
        window.patchButtonVisible = true;
    }
}

// A minute of polls on the machine's clock, not on the host's: the fixed
// clock moves on only through the machine's sleep, which then waits for
// nothing, and it has moved by exactly the minute.
TEST_F(PatchRunTest, AnAntivirusThatNeverStopsIsGivenUpAfterAMinute) {
    addService(kNortonAntivirus, true, 0, true);
    installer("a.exe");
    patchList(Patch("MS06-001", "a.exe"));
    ApplyPatches();
    EXPECT_EQ(simwin::getSetting("clock", ""), "2007-03-07T09:06:01");
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], StampAt(kStart).event(": Disable Antivirus"));
    EXPECT_EQ(lines[3], "Antivirus failed to stop...  Continuing with patching.\r");
    EXPECT_EQ(lines[4], "Installing Patches (1)...\r");
    EXPECT_EQ(statuses()[2], "Antivirus failed to stop...  Continuing with patching.");
    EXPECT_EQ(runs().size(), 1u) << "the run goes on";
    EXPECT_EQ(zarbpatch::ServiceStatus(kNortonAntivirus), "Stop Pending");
    EXPECT_TRUE(window.boxes.empty()) << "not stopped, so neither asked about nor started";
}

TEST_F(PatchRunTest, AnAntivirusThatNeverRestartsIsReported) {
    addService(kSymantecAntivirus, false, 0, true);
    installer("a.exe");
    patchList(Patch("MS06-001", "a.exe"));
    window.answers = {MessageBoxAnswer::Yes};
    ApplyPatches();
    ASSERT_EQ(window.boxes.size(), 2u);
    EXPECT_EQ(window.boxes[1].text, "Antivirus failed to restart.  Please make sure you restart antivirus manually.");
    EXPECT_EQ(window.boxes[1].title, "ZARBDST");
    EXPECT_EQ(simwin::getSetting("clock", ""), "2007-03-07T09:06:01");
    EXPECT_EQ(statuses().back(), "Patching Complete");
}

// The medium comes back after 8 tests of 250 ms: the window shows the
// name at each test, the run goes on, and the wait counts in the patch's
// elapsed time. The file is looked for under exe, not cmdline.
TEST_F(PatchRunTest, AMissingInstallerIsWaitedForUntilItIsThere) {
    installer("a.exe");
    installer("setup.exe");
    patchList(Patch("MS06-001", "a.exe") + Patch("MS06-002", "late.exe", "<cmdline>setup.exe /late</cmdline>"));
    window.onEvents = [&] {
        if (window.missingFileShows == 4) window.missingFile.reset();  // a key press closes it
        if (window.missingFileShows == 8 && !simwin::fileExists("C:\\Medium\\patches\\late.exe")) installer("late.exe");
    };
    ApplyPatches();
    EXPECT_EQ(window.missingFileShows, 8) << "shown again at each test, also after a key closed it";
    EXPECT_EQ(eventsStartingWith("missing file: "), std::vector<std::string>(8, "late.exe"));
    EXPECT_FALSE(window.missingFile.has_value());
    EXPECT_EQ(eventsStartingWith("missing file hidden").size(), 1u);
    const auto lines = logLines();
    const auto at =
        std::find(lines.begin(), lines.end(), StampAt(kStart).event(": Installing MS06-002 setup.exe /late\r"));
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(at[1], "  Elapsed Time: 2000\r");
    EXPECT_EQ(at[2], "  Return Code: 0\r");
    EXPECT_EQ(runs().back(), "[setup.exe /late] in C:\\Medium\\patches -> 0");
    EXPECT_EQ(lines.back(), StampAt("2007-03-07T09:05:03").event(": End Patch Routine\r"));
}

// Abort leaves the loop at once: no end line, no antivirus restart, no
// restart question, the log closed. A second run without a new
// verification works on the same list, with the abort forgotten.
TEST_F(PatchRunTest, AbortInTheMissingFileWindowEndsTheRun) {
    addService(kSymantecAntivirus, true);
    installer("a.exe", 3010);
    installer("c.exe");
    patchList(Patch("MS06-001", "a.exe") + Patch("MS06-002", "b.exe") + Patch("MS06-003", "c.exe"));
    window.onEvents = [&] {
        if (window.missingFileShows == 3 && window.missingFile) window.PressAbort();
    };
    ApplyPatches();
    EXPECT_TRUE(logIsClosed());
    EXPECT_EQ(window.status, "Aborted!");
    EXPECT_EQ(logLines().back(), "Patching Aborted.\r");
    EXPECT_EQ(runs().size(), 1u) << "c.exe is not run";
    EXPECT_EQ(zarbpatch::ServiceStatus(kSymantecAntivirus), "Stopped") << "the antivirus stays stopped";
    EXPECT_TRUE(window.boxes.empty()) << "no restart question, though a.exe asked for one";
    EXPECT_TRUE(frmMain().restartNeeded);
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Medium");
    EXPECT_TRUE(frmMain().abortOperation);

    window.onEvents = nullptr;
    installer("b.exe");
    ApplyPatches();
    EXPECT_FALSE(frmMain().abortOperation);
    EXPECT_EQ(runs().size(), 4u) << "the same three patches";
    EXPECT_EQ(window.boxes.size(), 1u) << "the restart question now";
}

struct ErrorCase {
    const char* what;
    std::string patch;
    bool first;  // the list's first patch, else between two good ones
    const char* message;
    size_t installersRun;
};

class PatchRunErrors : public PatchRunTest, public ::testing::WithParamInterface<ErrorCase> {};

// The handler's message, then the folder, the missing-file window and the
// antivirus as before the run; the log closed; the patches after the
// failing one not run.
TEST_P(PatchRunErrors, AnErrorEndsTheRunWithEverythingPutBack) {
    const ErrorCase& c = GetParam();
    addService(kSymantecAntivirus, true);
    installer("a.exe");
    installer("b.exe");
    installer("c.exe");
    patchList(c.first ? c.patch + Patch("MS06-003", "c.exe")
                      : Patch("MS06-001", "a.exe") + c.patch + Patch("MS06-003", "c.exe"));
    ApplyPatches();
    EXPECT_TRUE(logIsClosed());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, c.message);
    EXPECT_EQ(window.boxes[0].title, "ZARBDST");
    EXPECT_EQ(window.boxes[0].buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Medium");
    EXPECT_EQ(zarbpatch::ServiceStatus(kSymantecAntivirus), "Running");
    EXPECT_EQ(logLines().back(), StampAt(kStart).event(": Renable Antivirus"));
    EXPECT_EQ(runs().size(), c.installersRun) << "none after the failing patch";

    // A verification after it reads the medium from the program's folder.
    medium(test_support::Script({{"MS06-009", "z.exe"}}), test_support::Catalog(""), test_support::Catalog(""));
    OpenLog();
    const auto verified = VerifyPatches(summary);
    CloseLog();
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ(verified->length(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchRunErrors,
    ::testing::Values(
        // Until the first patch's bulletin name is read, the run's own label.
        ErrorCase{"no exe first", "<patch BulletinName=\"MS06-002\"><switches>/q</switches></patch>", true,
                  "ApplyPatches: Object variable or With block variable not set ZARBDST", 0},
        ErrorCase{"no bulletin name first", "<patch><exe>b.exe</exe></patch>", true,
                  "ApplyPatches.lblBulletinNodeErr: Object variable or With block variable not set ZARBDST", 0},
        // From then on, the bulletin label for every error.
        ErrorCase{"no exe later", "<patch BulletinName=\"MS06-002\"><switches>/q</switches></patch>", false,
                  "ApplyPatches.lblBulletinNodeErr: Object variable or With block variable not set ZARBDST", 1},
        ErrorCase{"no bulletin name later", "<patch><exe>b.exe</exe></patch>", false,
                  "ApplyPatches.lblBulletinNodeErr: Object variable or With block variable not set ZARBDST", 1},
        ErrorCase{"BigMod named", Patch("MS06-002", "b.exe", "<prerun>BigMod(1)</prerun>"), false,
                  "ApplyPatches.lblBulletinNodeErr: Wrong number of arguments or invalid property assignment ZARBDST",
                  1},
        ErrorCase{"an unknown method", Patch("MS06-002", "b.exe", "<postrun>Reboot()</postrun>"), false,
                  "ApplyPatches.lblBulletinNodeErr: Object doesn't support this property or method ZARBDST", 2},
        ErrorCase{"a ( with nothing after it", Patch("MS06-002", "b.exe", "<prerun>RemoveTempFix(</prerun>"), false,
                  "ApplyPatches.lblBulletinNodeErr: Invalid procedure call or argument ZARBDST", 1},
        ErrorCase{"Bootmend not on the medium", Patch("MS06-002", "b.exe", "<prerun>PatchOnReboot</prerun>"), false,
                  "ApplyPatches.lblBulletinNodeErr: Path not found ZARBDST", 1}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
        std::string name;
        for (const char ch : std::string(info.param.what)) {
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        }
        return name;
    });

// An error while the missing-file window is up (here from the window's
// events during the wait): the handler hides it.
TEST_F(PatchRunTest, AnErrorDuringTheMissingFileWaitHidesItsWindow) {
    patchList(Patch("MS06-002", "b.exe"));
    window.onEvents = [&] {
        if (window.missingFileShows == 2) throw ZarbPatchError(kErrPathFileAccess, "Path/File access error");
    };
    ApplyPatches();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "ApplyPatches.lblBulletinNodeErr: Path/File access error ZARBDST");
    EXPECT_FALSE(window.missingFile.has_value());
    EXPECT_EQ(window.events.back(), "missing file hidden");
}

TEST_F(PatchRunTest, AMissingPatchesFolderEndsTheRun) {
    addService(kSymantecAntivirus, true);
    ASSERT_EQ(simwin::removeFolder("C:\\Medium\\patches"), simwin::ERROR_SUCCESS);
    patchList(Patch("MS06-001", "a.exe"));
    ApplyPatches();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "ApplyPatches: Path not found ZARBDST");
    EXPECT_EQ(zarbpatch::ServiceStatus(kSymantecAntivirus), "Running") << "stopped before, started again";
    EXPECT_EQ(simwin::getCurrentDirectory(), "C:\\Medium");
}

// No list yet, or the last verification ended with its error report: the
// run verifies first and installs what that verification found, without
// keeping the list.
TEST_F(PatchRunTest, WithoutAListTheRunVerifiesFirst) {
    medium(test_support::Script({{"MS06-001", "a.exe"}, {"MS06-002", "b.exe"}}), test_support::Catalog(""),
           test_support::Catalog(""));
    installer("a.exe");
    installer("b.exe");
    for (const bool afterAnErrorReport : {false, true}) {
        if (afterAnErrorReport) {
            frmMain().patchList = std::nullopt;
            simwin::setSetting("clock", kStart);
        }
        ApplyPatches();
        EXPECT_EQ(runs().size(), afterAnErrorReport ? 4u : 2u);
        const auto lines = logLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Installing Patches (2)...\r"), lines.end());
        EXPECT_FALSE(frmMain().patchList.has_value()) << "the run does not keep the list";
        EXPECT_TRUE(window.boxes.empty());
    }
}

TEST_F(PatchRunTest, AVerificationThatReportsAnErrorEndsTheRun) {
    patchList("");
    frmMain().patchList = std::nullopt;  // no Data\patchScript.xml on the medium
    ApplyPatches();
    EXPECT_TRUE(logIsClosed());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "ApplyPatches: Object variable or With block variable not set ZARBDST");
    EXPECT_TRUE(runs().empty());
}

// Both catalogs missing: the run verifies first, finds every patch of the
// script unverifiable, and installs them all.
TEST_F(PatchRunTest, WithoutCatalogsEveryPatchOfTheScriptIsInstalled) {
    medium(test_support::Script({{"MS06-001", "a.exe"}, {"MS06-002", "b.exe"}}), std::nullopt, std::nullopt);
    installer("a.exe");
    installer("b.exe");
    frmMain().patchList = std::nullopt;
    ApplyPatches();
    EXPECT_EQ(runs(), (std::vector<std::string>{"[a.exe ] in C:\\Medium\\patches -> 0",
                                                "[b.exe ] in C:\\Medium\\patches -> 0"}));
    const auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Installing Patches (2)...\r"), lines.end());
    EXPECT_TRUE(window.boxes.empty()) << window.boxes.front().text;
}

// A script whose <switches> would lose their text (a document that names an
// external DTD, which is never read, or an entity of no declaration at all)
// does not load: the
// run that verifies first ends there, saying why, and the installer is never
// started, with or without its switches. Only this run and this installer
// are looked at: the run's own log (removed before each case), the
// installer's own record of each start and the journal's starts of it. The
// same script with the entity declared shows that a start would be seen.
TEST_F(PatchRunTest, NoInstallerStartsFromAScriptThatWouldLoseText) {
    installer("KB910011.exe", 0, "printf '%s\\n' \"$(cat \"$SIMWIN_CMDLINE_FILE\")\" >> started.txt");
    const std::string started = "C:\\Medium\\patches\\started.txt";
    // The installer's starts: its own record, then the journal's.
    const auto starts = [&] {
        std::vector<std::string> out;
        if (simwin::fileExists(started)) out.push_back(machine.readFile(started));
        for (const auto& e : simwin::readProcessJournal()) {
            if (e.commandLine.rfind("KB910011.exe", 0) == 0) out.push_back(e.commandLine);
        }
        return out;
    };
    struct Case {
        const char* name;
        std::string doctype;
        bool loads;
    };
    const Case cases[] = {
        {"an entity of an external DTD", "<!DOCTYPE PatchScript SYSTEM \"file:///etc/passwd\">\n", false},
        {"an entity declared nowhere", "", false},
        {"the entity declared", "<!DOCTYPE PatchScript [<!ENTITY quiet \"/quiet\">]>\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        medium("<?xml version=\"1.0\"?>\n" + c.doctype +
                   "<PatchScript><Bulletin BulletinID=\"MS07-099\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\">"
                   "<patch><exe>KB910011.exe</exe><switches>&quiet;</switches></patch></OS></Bulletin></PatchScript>",
               test_support::Catalog(""), test_support::Catalog(""));
        simwin::deleteFile(LogFilePath(frmMain().contentVersion));
        const std::vector<std::string> before = starts();
        frmMain().patchList = std::nullopt;
        window.boxes.clear();
        ApplyPatches();
        std::vector<std::string> now = starts();
        now.erase(now.begin(), now.begin() + static_cast<long>(before.size()));
        if (c.loads) {
            EXPECT_EQ(now, (std::vector<std::string>{"KB910011.exe /quiet\n", "KB910011.exe /quiet"}));
            simwin::deleteFile(started);
            continue;
        }
        EXPECT_EQ(now, std::vector<std::string>{});
        const std::vector<std::string> lines = logLines();
        // The external DTD is refused before its entity is met.
        const std::string reason = c.doctype.empty() ? "The entity \"quiet\" is not declared in the document"
                                                     : "The document type names the external DTD";
        const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(": Error loading patchScript.xml: " + reason) != std::string::npos;
        });
        EXPECT_TRUE(said);
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].text, "ApplyPatches: Object variable or With block variable not set ZARBDST");
    }
}

TEST_F(PatchRunTest, TheClickSaysItStartsThenRuns) {
    patchList("");
    PatchClick();
    const auto all = statuses();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], "Initializing...");
    EXPECT_EQ(all[1], "Initializing Patch Script...");
    EXPECT_TRUE(window.boxes.empty());
}

}  // namespace

namespace {

// The preparation step comes before the wait for a missing installer: its
// notice has been shown (and closed) before the missing-file window first
// appears, and the installer runs once it is there.
TEST_F(PatchRunTest, ThePrerunComesBeforeTheWaitForTheInstaller) {
    patchList(Patch("MS06-001", "late.exe", "<prerun>SAVNotice</prerun>"));
    window.onEvents = [&] {
        if (window.missingFileShows == 1 && !simwin::fileExists("C:\\Medium\\patches\\late.exe")) installer("late.exe");
    };
    ApplyPatches();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].title, "SAV Patch Notification");
    std::vector<std::string> order;
    for (const std::string& e : window.events) {
        if (e.rfind("box: ", 0) == 0 || e.rfind("missing file", 0) == 0) order.push_back(e);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"box: " + window.boxes[0].text, "missing file: late.exe",
                                               "missing file hidden"}));
    const auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), StampAt(kStart).event(": Prerun SAVNotice with args \r")),
              lines.end());
    EXPECT_EQ(runs(), std::vector<std::string>{"[late.exe ] in C:\\Medium\\patches -> 0"});
}

// Norton is asked for first and, when installed, is the antivirus of the
// run, stopped or not: Symantec beside it is left as it is.
TEST_F(PatchRunTest, NortonIsAskedForBeforeSymantec) {
    struct Case {
        bool nortonRunning;
        const char* statusLine;   // the state the run found
        const char* nortonAfter;  // the user declines the restart
    };
    for (const Case c : {Case{true, "Running", "Stopped"}, Case{false, "Stopped", "Stopped"}}) {
        SCOPED_TRACE(c.statusLine);
        simwin::setSetting("clock", kStart);
        addService(kNortonAntivirus, c.nortonRunning);
        addService(kSymantecAntivirus, true);
        window.boxes.clear();
        window.answers = {MessageBoxAnswer::No};
        installer("a.exe");
        patchList(Patch("MS06-001", "a.exe"));
        simwin::deleteFile("C:\\ZARBDST\\verify.txt");
        ApplyPatches();
        const auto lines = logLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], StampAt(kStart).now + ": Antivirus status: " + c.statusLine + "\r");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), StampAt(kStart).event(": Disable Antivirus")),
                  c.nortonRunning ? 1 : 0);
        EXPECT_EQ(zarbpatch::ServiceStatus(kNortonAntivirus), c.nortonAfter);
        EXPECT_EQ(zarbpatch::ServiceStatus(kSymantecAntivirus), "Running") << "never stopped";
        ASSERT_EQ(window.boxes.size(), 1u);
        EXPECT_EQ(window.boxes[0].title, "Start Antivirus") << "asked about Norton, stopped at the end";
    }
}

// Two wrong files of one patch: the verification the run makes first lists
// the patch once, and its installer runs once.
TEST_F(PatchRunTest, APatchWithTwoWrongFilesIsInstalledOnce) {
    const auto file = [](const std::string& name, const std::string& id) {
        return "<File LocationID=\"30\" Name=\"" + name + "\"><FileChanges><FileChange FileChangeID=\"" + id +
               "\" Version=\"2.0\"/></FileChanges></File>";
    };
    medium(test_support::Script({{"MS06-001", "KB1.exe"}}), test_support::Catalog(""),
           test_support::Catalog("<Location LocationID=\"30\" Path=\"%windir%\\system32\"/>" + file("one.dll", "1") +
                                 file("two.dll", "2") + "<Patch PatchName=\"KB1.exe\">" + test_support::kThisSystem +
                                 "<FileChgs><FileChg FileChangeID=\"1\"/><FileChg FileChangeID=\"2\"/></FileChgs>"
                                 "</Patch>"));
    programFile("C:\\Windows\\system32\\one.dll", "1.0");
    programFile("C:\\Windows\\system32\\two.dll", "1.0");
    installer("KB1.exe");
    frmMain().patchList = std::nullopt;
    ApplyPatches();
    EXPECT_EQ(runs(), std::vector<std::string>{"[KB1.exe ] in C:\\Medium\\patches -> 0"});
    const auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Installing Patches (1)...\r"), lines.end());
    EXPECT_TRUE(window.boxes.empty());
}

}  // namespace
