// The installation run of the program end to end: ZarbPatch.exe on the
// fixture machine with a medium whose patches no catalog knows (so every
// one is to be installed), stand-in installers, antivirus services with
// delays on the machine's fixed clock, a dialog script that presses Patch
// and answers the boxes and the missing-file window; judged by the UI
// journal, the log, the process journal, the registry and the machine's
// restart requests.
#include "program_fixture.h"

#include "simwin/drives.h"
#include "simwin/files.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/services.h"
#include "simwin/shutdown.h"
#include "simwin/test_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace zarbpatch::test_support;
using simwin::testing::addService;

const char* const kPatches = "C:\\ZarbMedia\\patches";

// Three bulletins for Windows XP Service Pack 2 that neither catalog knows:
// a patch without switches and both custom steps, one with switches, one
// whose cmdline wins over its switches and that registers Bootmend.
const char* const kScript =
    "<?xml version=\"1.0\"?>\n<PatchScript>\n"
    "<Bulletin BulletinID=\"MS07-001\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>KB910001.exe</exe>"
    "<prerun>FixInstallShieldDiskSpace(C:\\temp)</prerun><postrun>RemoveTempFix</postrun></patch></OS></Bulletin>\n"
    "<Bulletin BulletinID=\"MS07-002\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>KB910002.exe</exe>"
    "<switches>/quiet /norestart</switches></patch></OS></Bulletin>\n"
    "<Bulletin BulletinID=\"MS07-003\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>KB910003.exe</exe>"
    "<switches>/ignored</switches><cmdline>KB910003.exe /q:a /r:n</cmdline><prerun>PatchOnReboot</prerun>"
    "<restart>no</restart></patch></OS></Bulletin>\n"
    "</PatchScript>\n";

// The lines of the run in the log, from its first line to the end of the
// log, each record without its CR LF; the lines of a verification that the
// run made first (from " Building Patch List" to its status) left out.
Strings PatchRoutine(const std::string& log) {
    Strings lines;
    size_t start = log.find(": Begin Patch Routine");
    if (start == std::string::npos) return lines;
    start = log.rfind("\r\n", start);
    start = start == std::string::npos ? 0 : start + 2;
    bool verifying = false;
    for (size_t end = log.find("\r\n", start); end != std::string::npos; end = log.find("\r\n", start)) {
        const std::string line = log.substr(start, end - start);
        start = end + 2;
        if (line.find(" Building Patch List") != std::string::npos) verifying = true;
        if (!verifying) lines.push_back(line);
        if (line.rfind("Status: As of ", 0) == 0) verifying = false;
    }
    return lines;
}

std::string ServiceState(const std::string& name) {
    for (const auto& s : simwin::listServices()) {
        if (s.name == name)
            return s.state == simwin::SERVICE_RUNNING   ? "running"
                   : s.state == simwin::SERVICE_STOPPED ? "stopped"
                                                        : "pending";
    }
    return "absent";
}

class PatchRunProgram : public ZarbPatchProgram {
protected:
    void SetUp() override {
        ZarbPatchProgram::SetUp();
        machine.writeFile("C:\\ZarbMedia\\Data\\patchScript.xml", kScript);
        // Free space well above a multiple of 4 GiB: KB910001's step writes
        // no filler unless a test asks for one.
        ASSERT_EQ(simwin::setDriveFreeSpace('C', (8ull << 30) + (60ull << 20)), "");
        for (const char* name : {"KB910001.exe", "KB910002.exe", "KB910003.exe"}) Installer(name);
        // The after-reboot program, which KB910003's step registers.
        machine.writeFile(std::string(kPatches) + "\\Data\\Bootmend.exe",
                          "#!/bin/sh\n\"$SIMWIN_BIN\" reg add 'HKLM\\SOFTWARE\\Bootmend' /v Ran /d yes /f >/dev/null\n",
                          true);
    }
    // A stand-in installer: records its command line beside itself, runs
    // the body and ends with the code.
    void Installer(const std::string& name, int code = 0, const std::string& body = "") {
        machine.writeFile(std::string(kPatches) + "\\" + name,
                          "#!/bin/sh\nprintf '%s\\n' \"$(cat \"$SIMWIN_CMDLINE_FILE\")\" >> installs.txt\n" + body +
                              "\n\"$SIMWIN_BIN\" exit " + std::to_string(code) + "\n",
                          true);
    }
    Strings Installs() const {
        Strings lines;
        if (!simwin::fileExists(std::string(kPatches) + "\\installs.txt")) return lines;
        std::string text = machine.readFile(std::string(kPatches) + "\\installs.txt");
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
    // The journal entries without their messages.
    static Strings Actions() {
        Strings out;
        for (const std::string& e : Journal()) out.push_back(e.substr(0, e.rfind('|')));
        return out;
    }
    Strings Routine() const { return PatchRoutine(machine.readFile(kLog)); }
};

// The whole road on the 64-bit machine (ZarbPatch being a 32-bit program):
// the antivirus polled until it stops, the filler in SysWOW64 while the
// first installer runs, each patch's lines, a 3010 that asks for the
// restart, the box answered, the request recorded; the next logon runs
// Bootmend from the 32-bit RunOnce view.
TEST_F(PatchRunProgram, AFullRunFromVerifyToTheRestart) {
    simwin::setSetting("is64bit", "1");
    ASSERT_EQ(simwin::setDriveFreeSpace('C', (8ull << 30) + (20ull << 20)), "");
    addService("Symantec AntiVirus", true, 2000);
    Installer(
        "KB910001.exe", 0,
        "[ -f \"$(\"$SIMWIN_BIN\" path tohost 'C:\\Windows\\SysWOW64\\temp.fix')\" ] && echo filler >> installs.txt");
    Installer("KB910002.exe", 3010);
    Installer("KB910003.exe", 3010);  // restart "no": this one does not count

    ASSERT_EQ(Run("End User License Agreement => I Accept\n"
                  "once window ZARBDST => Verify\n"
                  "once window ZARBDST => Patch\n"
                  "Reboot Required => OK\n"
                  "once window ZARBDST => close\n"),
              0u)
        << output;

    const Strings actions = Actions();
    ASSERT_EQ(actions.size(), 6u) << output;
    EXPECT_EQ(actions[1], "frmMain|ZARBDST|Verify");
    EXPECT_EQ(actions[2], "wxMessageDialog|ZARBDST|default:OK");
    EXPECT_EQ(actions[3], "frmMain|ZARBDST|Patch");
    EXPECT_EQ(Journal()[4],
              "wxMessageDialog|Reboot Required|OK|You must restart this machine before all of the patches will take "
              "affect.\nClick OK and your machine will reboot.");
    EXPECT_EQ(actions[5], "frmMain|ZARBDST|close");

    // The clock is fixed at 9:05:01 and moved only by the polls; the tick
    // count is fixed.
    EXPECT_EQ(Routine(), (Strings{
                             "3/7/2007 9:05:01 AM 4212450: Begin Patch Routine",
                             "3/7/2007 9:05:01 AM: Antivirus status: Running\r",
                             "3/7/2007 9:05:01 AM 4212450: Disable Antivirus",
                             "Installing Patches (3)...\r",
                             "3/7/2007 9:05:03 AM 4212450: Installing MS07-001 KB910001.exe \r",
                             "3/7/2007 9:05:03 AM 4212450: Prerun FixInstallShieldDiskSpace with args C:\\temp\r",
                             "3/7/2007 9:05:03 AM 4212450: PostRun RemoveTempFix with args \r",
                             "  Elapsed Time: 0\r",
                             "  Return Code: 0\r",
                             "3/7/2007 9:05:03 AM 4212450: Installing MS07-002 KB910002.exe /quiet /norestart\r",
                             "  Elapsed Time: 0\r",
                             "  Return Code: 3010\r",
                             "3/7/2007 9:05:03 AM 4212450: Installing MS07-003 KB910003.exe /q:a /r:n\r",
                             "3/7/2007 9:05:03 AM 4212450: Prerun PatchOnReboot with args \r",
                             "  Elapsed Time: 0\r",
                             "  Return Code: 3010\r",
                             "3/7/2007 9:05:03 AM 4212450: End Patch Routine\r",
                             "\r",  // the unload lines
                             "\r",
                         }));
    EXPECT_EQ(Installs(),
              (Strings{"KB910001.exe ", "filler", "KB910002.exe /quiet /norestart", "KB910003.exe /q:a /r:n"}));
    EXPECT_FALSE(simwin::fileExists("C:\\Windows\\SysWOW64\\temp.fix")) << "removed after KB910001";
    for (const auto& entry : simwin::readProcessJournal()) {
        if (entry.commandLine.rfind("KB91", 0) == 0) {
            EXPECT_EQ(entry.workingDirectory, kPatches);
        }
    }

    EXPECT_EQ(ServiceState("Symantec AntiVirus"), "stopped") << "left for the restart";
    const auto requests = simwin::shutdownRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, "restart");
    EXPECT_EQ(requests[0].requestedBy, "ExitWindowsEx 0x7 C:\\ZarbMedia\\ZarbPatch.exe");
    EXPECT_EQ(machine.readFile("C:\\ZARBDST\\Bootmend.exe"),
              machine.readFile(std::string(kPatches) + "\\Data\\Bootmend.exe"));

    std::vector<simwin::LogonCommand> ran;
    ASSERT_EQ(simwin::rebootMachine(&ran), 1);
    EXPECT_EQ(ran[0].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    EXPECT_EQ(ran[0].valueName, "ZARBPATCH_BMD");
    EXPECT_EQ(ran[0].commandLine, "C:\\ZARBDST\\Bootmend.exe");
    EXPECT_EQ(ran[0].result.exitCode, 0u);
    EXPECT_TRUE(simwin::shutdownRequests().empty());
    EXPECT_EQ(ServiceState("Symantec AntiVirus"), "running") << "started again by the restart";
}

// A patch run killed anywhere: at each atomic write of the run (once its
// temporary holds the content, and right after the rename), before and
// after the installer of the patch that asks for the filler, and after the
// last installer. Whatever the killed run left of the filler in the system
// folder (the filler itself, or the temporary of its write) and of the copy
// of Bootmend in the work folder (the temporary of the copy), the next start
// of the program removes before anything else; the filler's removal is
// logged as a RemoveTempFix step once its log is open. After that run only a
// whole copy of Bootmend is there, as a finished copy leaves it.
TEST_F(PatchRunProgram, AKilledRunLeavesNoFillerAndNoTemporaryAfterTheNextRun) {
    simwin::setSetting("is64bit", "1");
    // Free space just above a multiple of 4 GiB: KB910001 writes the filler.
    ASSERT_EQ(simwin::setDriveFreeSpace('C', (8ull << 30) + (20ull << 20)), "");
    const std::string bootmend = "Bootmend.exe";
    // What the system folder holds of the filler ("temp.fix" and its
    // temporaries), then what the work folder holds of Bootmend (its copy
    // and the copy's temporaries).
    auto left = [] {
        Strings names;
        for (const char* pattern : {"C:\\Windows\\SysWOW64\\*temp.fix*", "C:\\ZARBDST\\*Bootmend.exe*"}) {
            std::vector<simwin::FindData> found;
            simwin::findFiles(pattern, simwin::FIND_EVERYTHING, &found);
            for (const auto& f : found) names.push_back(f.name);
        }
        return names;
    };
    // Kills a patch run at the hook; false when the run never got there.
    // Then checks what it left and what the next start leaves.
    auto killAndRunAgain = [&](const std::string& hook, const Strings& leftByKill) {
        SCOPED_TRACE(hook);
        simwin::deleteFile(kLog);
        simwin::deleteFile("C:\\ZARBDST\\" + bootmend);
        const uint32_t code =
            Run("End User License Agreement => I Accept\n"
                "once window ZARBDST => Patch\n"
                "Reboot Required => OK\n"
                "once window ZARBDST => close\n",
                {hook});
        if (code != simwin::EXIT_CODE_KILLED) {
            EXPECT_EQ(code, 0u) << output;
            return false;
        }
        EXPECT_EQ(left(), leftByKill);

        simwin::deleteFile(kLog);
        EXPECT_EQ(Run("End User License Agreement => I Accept\nonce window ZARBDST => close\n"), 0u) << output;
        Strings kept;
        for (const std::string& name : leftByKill) {
            if (name == bootmend) kept.push_back(name);
        }
        EXPECT_EQ(left(), kept);
        const std::string log = machine.readFile(kLog);
        Strings records;
        for (size_t from = 0, end; (end = log.find("\r\n", from)) != std::string::npos; from = end + 2) {
            records.push_back(log.substr(from, end - from));
        }
        const bool logged =
            records.size() > 3 && records[3].find(": Prerun RemoveTempFix with args \r") != std::string::npos;
        const bool fillerLeft = std::any_of(leftByKill.begin(), leftByKill.end(), [](const std::string& name) {
            return name.find("temp.fix") != std::string::npos;
        });
        EXPECT_EQ(logged, fillerLeft) << "after the start's three lines:\n" << log;
        return true;
    };
    // The atomic writes of the run, in order, as long as there is an Nth:
    // the filler, then the copy of Bootmend for KB910003.
    const std::vector<Strings> leftAtWrite = {
        {".temp.fix.tmp000"},      // the filler's temporary, full, not yet renamed
        {".Bootmend.exe.tmp000"},  // the copy's, full; the filler went with KB910001's RemoveTempFix
    };
    const std::vector<Strings> leftAfterRename = {{"temp.fix"}, {bootmend}};
    size_t writes = 0;
    while (writes < 8 && killAndRunAgain("SIMWIN_TEST_CRASH_AT_WRITE=written:" + std::to_string(writes + 1) + ":",
                                         writes < leftAtWrite.size() ? leftAtWrite[writes] : Strings{"?"})) {
        ++writes;
    }
    EXPECT_EQ(writes, leftAtWrite.size());
    for (size_t n = 1; n <= writes && n <= leftAfterRename.size(); ++n) {
        EXPECT_TRUE(
            killAndRunAgain("SIMWIN_TEST_CRASH_AT_WRITE=renamed:" + std::to_string(n) + ":", leftAfterRename[n - 1]));
    }
    EXPECT_TRUE(killAndRunAgain("SIMWIN_TEST_CRASH_AT_START=before:KB910001", {"temp.fix"}));
    // Its installer done, its RemoveTempFix not.
    EXPECT_TRUE(killAndRunAgain("SIMWIN_TEST_CRASH_AT_START=after:KB910001", {"temp.fix"}));
    EXPECT_TRUE(killAndRunAgain("SIMWIN_TEST_CRASH_AT_START=after:KB910003", {bootmend}));
}

// Patch without a verification first: the run verifies, finds nothing for
// this system, and asks about the antivirus that was stopped before it.
TEST_F(PatchRunProgram, AnEmptyListAndAnAntivirusStoppedBefore) {
    machine.writeFile("C:\\ZarbMedia\\Data\\patchScript.xml",
                      "<PatchScript><Bulletin BulletinID=\"MS07-009\"><OS ver=\"Windows 2000\" sp=\"Service Pack 4\">"
                      "<patch><exe>W2K.exe</exe></patch></OS></Bulletin></PatchScript>");
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        addService("Norton AntiVirus Server", false);
        const size_t before = Journal().size();
        simwin::deleteFile(kLog);
        ASSERT_EQ(Run(std::string("End User License Agreement => I Accept\n"
                                  "once window ZARBDST => Patch\n"
                                  "Start Antivirus => ") +
                      answer + "\nonce window ZARBDST => close\n"),
                  0u)
            << output;
        const Strings journal = Journal(before);
        ASSERT_EQ(journal.size(), 4u) << output;
        EXPECT_EQ(journal[2], std::string("wxMessageDialog|Start Antivirus|") + answer +
                                  "|Antivirus was stopped prior to patching.  Do you wish to start it now?");
        const Strings routine = Routine();
        ASSERT_GE(routine.size(), 5u);
        EXPECT_EQ(routine[1], "3/7/2007 9:05:01 AM: Antivirus status: Stopped\r");
        EXPECT_EQ(routine[2], "No patches found to install\r");
        EXPECT_EQ(routine[3], "3/7/2007 9:05:01 AM 4212450: End Patch Routine\r");
        if (std::string(answer) == "No") {
            EXPECT_EQ(routine[4], "3/7/2007 9:05:01 AM 4212450: User elected not to restart antivirus\r");
            EXPECT_EQ(ServiceState("Norton AntiVirus Server"), "stopped");
        } else {
            EXPECT_EQ(routine[4], "3/7/2007 9:05:01 AM 4212450: Renable Antivirus");
            EXPECT_EQ(ServiceState("Norton AntiVirus Server"), "running");
        }
        EXPECT_TRUE(Installs().empty());
    }
}

// A stuck antivirus: a minute of polls on the machine's clock, not on the
// host's (the fixed clock moves on only through the machine's sleep, which
// then waits for nothing; the log's times show the minute), and the run
// goes on.
TEST_F(PatchRunProgram, AnAntivirusThatNeverStops) {
    addService("Norton AntiVirus Server", true, 0, true);
    ASSERT_EQ(Run("End User License Agreement => I Accept\n"
                  "once window ZARBDST => Patch\n"
                  "once window ZARBDST => close\n"),
              0u)
        << output;
    const Strings routine = Routine();
    ASSERT_GE(routine.size(), 6u);
    EXPECT_EQ(routine[2], "3/7/2007 9:05:01 AM 4212450: Disable Antivirus");
    EXPECT_EQ(routine[3], "Antivirus failed to stop...  Continuing with patching.\r");
    EXPECT_EQ(routine[4], "Installing Patches (3)...\r");
    EXPECT_EQ(routine[5], "3/7/2007 9:06:01 AM 4212450: Installing MS07-001 KB910001.exe \r");
    EXPECT_EQ(Installs().size(), 3u);
    EXPECT_EQ(ServiceState("Norton AntiVirus Server"), "pending");
}

// KB910002.exe is not on the medium: the missing-file window shows; the
// dialog script closes it once (as a key would) and, once that is in the
// journal, the test puts the file back. The run goes on and the wait counts
// in the patch's elapsed time (the tick count follows the clock here).
TEST_F(PatchRunProgram, AMissingInstallerThatComesBack) {
    simwin::setSetting("ticks", "");
    ASSERT_EQ(simwin::deleteFile(std::string(kPatches) + "\\KB910002.exe"), 0u);
    std::atomic<bool> done{false};
    std::thread medium([&] {
        while (!done) {
            for (const simwin::UiEntry& e : simwin::readUiJournal()) {
                if (e.dialogClass == "frmMissingFile") {
                    Installer("KB910002.exe");
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const uint32_t code =
        Run("End User License Agreement => I Accept\n"
            "once window ZARBDST => Patch\n"
            "once window * => close\n"
            "once window ZARBDST => close\n");
    done = true;
    medium.join();
    ASSERT_EQ(code, 0u) << output;
    EXPECT_EQ(Actions(), (Strings{"EULA|End User License Agreement|I Accept", "frmMain|ZARBDST|Patch",
                                  "frmMissingFile||close", "frmMain|ZARBDST|close"}));
    EXPECT_EQ(Journal()[2], "frmMissingFile||close|Cannot find file: ");
    const Strings routine = Routine();
    const auto at = std::find_if(routine.begin(), routine.end(), [](const std::string& line) {
        return line.find(": Installing MS07-002 KB910002.exe /quiet /norestart\r") != std::string::npos;
    });
    ASSERT_NE(at, routine.end());
    const long elapsed = std::stol(at[1].substr(std::string("  Elapsed Time: ").size()));
    EXPECT_GE(elapsed, 250);
    EXPECT_EQ(elapsed % 250, 0) << "whole 250 ms waits";
    EXPECT_EQ(at[2], "  Return Code: 0\r");
    EXPECT_EQ(Installs().size(), 3u);
    EXPECT_NE(routine.rbegin()[2].find(": End Patch Routine\r"), std::string::npos);
}

// Abort in the missing-file window: the run ends there.
TEST_F(PatchRunProgram, AbortInTheMissingFileWindow) {
    addService("Symantec AntiVirus", true);
    ASSERT_EQ(simwin::deleteFile(std::string(kPatches) + "\\KB910002.exe"), 0u);
    ASSERT_EQ(Run("End User License Agreement => I Accept\n"
                  "once window ZARBDST => Patch\n"
                  "once window * => Abort\n"
                  "once window ZARBDST => close\n"),
              0u)
        << output;
    EXPECT_EQ(Actions(), (Strings{"EULA|End User License Agreement|I Accept", "frmMain|ZARBDST|Patch",
                                  "frmMissingFile||Abort", "frmMain|ZARBDST|close"}));
    const Strings routine = Routine();
    ASSERT_GE(routine.size(), 3u);
    EXPECT_EQ(routine.rbegin()[2], "Patching Aborted.\r") << "then only the unload lines";
    EXPECT_EQ(Installs(), Strings{"KB910001.exe "});
    EXPECT_EQ(ServiceState("Symantec AntiVirus"), "stopped") << "an aborted run leaves it stopped";
    EXPECT_TRUE(simwin::shutdownRequests().empty());
}

// A patch step the program does not have: the handler's box, then a
// Verify that reads the medium as before.
TEST_F(PatchRunProgram, AnErrorInAPatchThenAVerification) {
    addService("Symantec AntiVirus", true);
    std::string script = kScript;
    script.replace(script.find("<switches>/quiet"), 0, "<postrun>Reboot()</postrun>");
    machine.writeFile("C:\\ZarbMedia\\Data\\patchScript.xml", script);
    ASSERT_EQ(Run("End User License Agreement => I Accept\n"
                  "once window ZARBDST => Patch\n"
                  "once window ZARBDST => Verify\n"
                  "once window ZARBDST => close\n"),
              0u)
        << output;
    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 6u) << output;
    EXPECT_EQ(journal[2],
              "wxMessageDialog|ZARBDST|default:OK|ApplyPatches.lblBulletinNodeErr: Object doesn't support this "
              "property or method ZARBDST");
    EXPECT_EQ(journal[3].substr(0, journal[3].rfind('|')), "frmMain|ZARBDST|Verify");
    EXPECT_EQ(journal[4].rfind("wxMessageDialog|ZARBDST|default:OK|Total Patches: 3\nInstalled Patches: 0\n", 0), 0u)
        << journal[4];
    EXPECT_EQ(Installs(), (Strings{"KB910001.exe ", "KB910002.exe /quiet /norestart"}));
    EXPECT_EQ(ServiceState("Symantec AntiVirus"), "running") << "started again after the error";
    const std::string log = machine.readFile(kLog);
    EXPECT_NE(log.find(": Renable Antivirus\r\n"), std::string::npos);
}

}  // namespace
