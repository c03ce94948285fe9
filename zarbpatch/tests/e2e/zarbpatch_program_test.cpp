// ZarbPatch end to end: the built program copied onto a simulated machine
// beside its medium (C:\ZarbMedia\ZarbPatch.exe with Data and patches),
// started as a user starts it from another folder, driven by a dialog
// script, and judged by what it leaves: the UI journal, the log, the
// inventory report, the work folder, its exit code.
#include "program_fixture.h"

#include "simwin/file_version.h"
#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace zarbpatch::test_support;
using simwin::testing::runHost;

// The session of a user: accept, verify, read the summary, close.
const char* const kSession =
    "End User License Agreement => I Accept\n"
    "once window ZARBDST => Verify\n"
    "once window ZARBDST => close\n";

TEST_F(ZarbPatchProgram, AVerificationSessionFromStartToEnd) {
    ASSERT_EQ(Run(kSession), 0u) << output;
    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 4u) << output;
    EXPECT_EQ(journal[0].substr(0, journal[0].rfind('|')), "EULA|End User License Agreement|I Accept");
    EXPECT_EQ(journal[1].substr(0, journal[1].rfind('|')), "frmMain|ZARBDST|Verify");
    EXPECT_EQ(journal[2],
              "wxMessageDialog|ZARBDST|default:OK|"
              "Total Patches: 16\nInstalled Patches: 4\nNon-Applicable Patches: 5\nMissing Patches: 7\n"
              "Status: As of March 7, 2007 this machine is NOT patched.\n\n"
              "If you have already patched your system with this version of ZARBDST\n"
              "and still receive this message, contact the Halvorn System Support Center");
    EXPECT_EQ(journal[3].substr(0, journal[3].rfind('|')), "frmMain|ZARBDST|close");

    EXPECT_EQ(machine.readFile(kLog), Expected("expected_session_log.txt"));
    EXPECT_EQ(machine.readFile(kReport), Expected("expected_report.txt"));
}

// A machine whose database is empty: the program ends before anything else
// with its fatal-error code and the reason on the error stream (no box: the
// machine that would show and journal it is not there), and the database
// stays as it was.
TEST_F(ZarbPatchProgram, AnEmptyMachineDatabaseEndsItAtOnce) {
    machine.emptyDatabase();
    std::string out, err;
    EXPECT_EQ(simwin::testing::runHost({machine.host(kProgram)}, {}, &out, &err), 1u);
    EXPECT_EQ(err, "zarbpatch: " + machine.emptyDatabaseError() + "\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(machine.databaseSize(), 0);
}

TEST_F(ZarbPatchProgram, WindowsNtEndsSilently) {
    SetMachineVersion("4.0", "Service Pack 6a");
    EXPECT_EQ(Run(kSession), 0u) << output;
    EXPECT_EQ(Journal(), Strings{}) << "no agreement, no box, no window";
    EXPECT_FALSE(simwin::pathExists("C:\\ZARBDST"));
}

TEST_F(ZarbPatchProgram, AnUnsupportedSystemGetsItsBoxAndNeverTheWindow) {
    struct Case {
        const char* version;
        const char* servicePack;
        const char* box;
        const char* logged;
    };
    const Case cases[] = {
        {"4.10", "", "Not Supported Gold not supported", "Gold"},
        {"6.0", "Service Pack 1", "Not Supported Service Pack 1 not supported", "Service Pack 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SetMachineVersion(c.version, c.servicePack);
        std::filesystem::remove_all(machine.host("C:\\ZARBDST"));
        const size_t before = Journal().size();
        // A window rule would act on the main window if it were ever shown.
        EXPECT_EQ(Run(std::string(kSession) + "window ZARBDST => Verify\n"), 0u) << output;
        const Strings journal = Journal(before);
        ASSERT_EQ(journal.size(), 2u) << output;
        EXPECT_EQ(journal[0].substr(0, journal[0].rfind('|')), "EULA|End User License Agreement|I Accept");
        EXPECT_EQ(journal[1], std::string("wxMessageDialog|ZARBDST|default:OK|") + c.box);
        EXPECT_EQ(machine.readFile(kLog), std::string("ZARBDST 2007.03 (Q1)\r\r\n"
                                                      "Detected OS: Not Supported\r\r\n"
                                                      "Detected OS Service Pack: ") +
                                              c.logged + "\r\r\nOS Not supported!\r\r\n\r\r\n\r\r\n");
    }
}

TEST_F(ZarbPatchProgram, IDeclineEndsTheProgramAtOnce) {
    EXPECT_EQ(Run("End User License Agreement => I Decline\nwindow ZARBDST => Verify\n"), 0u) << output;
    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].substr(0, journal[0].rfind('|')), "EULA|End User License Agreement|I Decline");
    EXPECT_FALSE(simwin::pathExists("C:\\ZARBDST")) << "nothing created, nothing logged";
}

TEST_F(ZarbPatchProgram, AMissingContentFileIsAnErrorBeforeTheWindow) {
    ASSERT_EQ(simwin::deleteFile("C:\\ZarbMedia\\Data\\content.info"), 0u);
    EXPECT_EQ(Run(std::string(kSession) + "window ZARBDST => Verify\n"), 1u) << output;
    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 2u) << output;
    EXPECT_EQ(journal[1], "wxMessageDialog|ZARBDST|default:OK|Run-time error '53':\n\nFile not found");
    EXPECT_FALSE(simwin::pathExists("C:\\ZARBDST"));

    // A content file of one line is as bad.
    machine.writeFile("C:\\ZarbMedia\\Data\\content.info", "2007.03 (Q1)\r\n");
    EXPECT_EQ(Run(kSession), 1u) << output;
    ASSERT_EQ(Journal(2).size(), 2u);
    EXPECT_EQ(Journal(2)[1], "wxMessageDialog|ZARBDST|default:OK|Run-time error '62':\n\nInput past end of file");
}

TEST_F(ZarbPatchProgram, ASecondVerificationOfTheSessionReplacesTheSummary) {
    // The check of KB900011 finds it installed from its second run on.
    machine.writeFile(
        "C:\\ZarbMedia\\patches\\qfecheck.exe",
        "#!/bin/sh\n"
        "if [ \"$1\" = KB900011 ] && [ -e once ]; then printf '\\r\\nKB900011 installed\\r\\n'; exit 0; fi\n"
        "[ \"$1\" = KB900011 ] && : > once\n"
        "case \"$1\" in KB900010) s='KB900010 installed';; KB900012) s='KB900012 not applicable';;"
        " *) s=\"$1 not found\";; esac\n"
        "printf '\\r\\n%s\\r\\n' \"$s\"\n",
        true);
    ASSERT_EQ(Run("End User License Agreement => I Accept\n"
                  "once window ZARBDST => Verify\n"
                  "once window ZARBDST => Verify\n"
                  "once window ZARBDST => close\n"),
              0u)
        << output;
    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 6u) << output;
    EXPECT_EQ(journal[1].substr(0, journal[1].rfind('|')), "frmMain|ZARBDST|Verify");
    EXPECT_NE(journal[2].find("Installed Patches: 4\nNon-Applicable Patches: 5\nMissing Patches: 7\n"),
              std::string::npos);
    // The buttons came back after the first run: the second press is a press.
    EXPECT_EQ(journal[3].substr(0, journal[3].rfind('|')), "frmMain|ZARBDST|Verify");
    EXPECT_NE(journal[4].find("Installed Patches: 5\nNon-Applicable Patches: 5\nMissing Patches: 6\n"),
              std::string::npos)
        << journal[4];
    EXPECT_EQ(journal[5].substr(0, journal[5].rfind('|')), "frmMain|ZARBDST|close");
    // Two reports of the day in one file, one log with both runs.
    const std::string report = machine.readFile(kReport);
    EXPECT_NE(report.find("Installed Patches (4)"), std::string::npos);
    EXPECT_NE(report.find("Installed Patches (5)"), std::string::npos);
    const std::string log = machine.readFile(kLog);
    EXPECT_EQ(log.substr(log.size() - 6), "\r\r\n\r\r\n");
}

// ZarbPatch is a 32-bit program: on a 64-bit machine %programfiles% is the
// (x86) folder, though its starter's environment names the 64-bit one. The
// Outlook Express files of KB900006 lie there at the version the catalog
// wants; older copies in the 64-bit folder must not be the ones checked.
TEST_F(ZarbPatchProgram, On64BitWindowsProgramFilesIsThe32BitFolder) {
    simwin::setSetting("is64bit", "1");
    for (const char* name : {"msoe.dll", "inetcomm.dll"}) {
        ASSERT_EQ(simwin::writeVersionedProgram(std::string("C:\\Program Files (x86)\\Outlook Express\\") + name,
                                                "6.0.2900.2180"),
                  simwin::ERROR_SUCCESS);
        ASSERT_EQ(
            simwin::writeVersionedProgram(std::string("C:\\Program Files\\Outlook Express\\") + name, "6.0.2600.0"),
            simwin::ERROR_SUCCESS);
    }
    ASSERT_EQ(Run(kSession, {"ProgramFiles=C:\\Program Files", "CommonProgramFiles=C:\\Program Files\\Common Files"}),
              0u)
        << output;
    const std::string log = machine.readFile(kLog);
    const size_t from = log.find("Verifying MS06-006\r\n");
    ASSERT_NE(from, std::string::npos) << log;
    const std::string lines = log.substr(from, log.find("Verifying MS06-007", from) - from);
    EXPECT_EQ(lines,
              "Verifying MS06-006\r\n"
              "  Checking KB900006.exe\r\n"
              "  KB900006.exe not found in zarbsecure.xml, checking mssecure.xml\r\r\n"
              "    OK C:\\Program Files (x86)\\Outlook Express\\msoe.dll (6.0.2900.2180)\r\r\n"
              "    OK C:\\Program Files (x86)\\Outlook Express\\inetcomm.dll (6.0.2900.2180)\r\r\n"
              "    Verifiable: True\r\n"
              "    Verify Count: 1\r\n");  // the first patch found installed
    const std::string report = machine.readFile(kReport);
    const size_t installed = report.find("Installed Patches (");
    ASSERT_NE(installed, std::string::npos) << report;
    EXPECT_NE(report.find("MS06-006 (KB900006.exe)", installed), std::string::npos) << report;
    EXPECT_LT(report.find("MS06-006 (KB900006.exe)", installed), report.find("Missing Patches (")) << report;
}

TEST(ZarbPatchExample, VerifiesAndPatchesTheSampleMediumThenRestarts) {
    std::string out, err;
    const uint32_t code = runHost({simwin::testing::sourceDir() + "/examples/zarbpatch/run-example"},
                                  {"QVN_BIN_DIR=" + simwin::testing::binDir()}, &out, &err);
    EXPECT_EQ(code, 0u) << out << err;
    for (const char* expected : {
             "exit code: 0",
             "  Total Patches: 5\n  Installed Patches: 1\n  Non-Applicable Patches: 1\n  Missing Patches: 3\n"
             "  Status: As of June 12, 2007 this machine is NOT patched.",
             "Installed Patches (1)\n  -----------------\n    MS07-010 (KB910010.exe)",
             "Missing Patches (2)\n  -----------------\n    MS07-011 (KB910011.exe)\n    MS07-013 (KB910013.exe)",
             "Status Unknown (1)\n  -----------------\n    MS07-014 (KB910014.exe)",
             "      Found: KB910013 not installed",
             "    KB910012.exe does not apply - no applicable products installed",
             // The patch run: the restart question answered, the installers'
             // own record of their command lines, the request, the logon.
             "  frmMain          ZARBDST                      Patch\n"
             "  wxMessageDialog  Reboot Required              OK\n",
             ": Prerun PatchOnReboot with args \n    Elapsed Time: ",
             "    Return Code: 3010\n",
             "  KB910011.exe /quiet /norestart\n  KB910013.exe /q\n  KB910014.exe \n",
             "\trestart\tExitWindowsEx 0x7 C:\\ZarbMedia\\ZarbPatch.exe\n  Symantec AntiVirus\tSTOPPED\n",
             "RunOnce\\ZARBPATCH_BMD: C:\\ZARBDST\\Bootmend.exe -> exit code 0\n  Logon ran 1 command.\n"
             "  Bootmend ran at the logon after the restart\n  Symantec AntiVirus\tRUNNING\n",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
    }
}

}  // namespace
