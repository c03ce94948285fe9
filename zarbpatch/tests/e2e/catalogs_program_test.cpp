// The program on the README's machine and medium (examples/zarbpatch: a
// Windows XP Service Pack 2 with ole32.dll and msxml3.dll of known versions,
// an antivirus that takes a second to stop and start, five bulletins with
// stand-in installers) with its catalogs absent or broken, Verify then Patch
// pressed through the dialog script; judged by the UI journal, the log, the
// report and the process journal. With both catalogs absent every patch is
// unverifiable and installed; an absent mssecure.xml beside a zarbsecure.xml,
// or a catalog that exists and does not load, ends the verification with the
// reason, and Patch then installs nothing.
#include "program_fixture.h"

#include "simwin/files.h"
#include "simwin/process.h"
#include "simwin/shutdown.h"
#include "simwin/test_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zarbpatch::test_support;

const char* const kExampleLog = "C:\\ZARBDST\\2007.06 (Example).txt";
const char* const kExampleReport = "C:\\ZARBDST\\patch_inventory_03_07_2007.txt";
const char* const kPublicCatalog = "C:\\ZarbMedia\\Data\\mssecure.xml";
const char* const kOwnCatalog = "C:\\ZarbMedia\\Data\\zarbsecure.xml";
const char* const kPatchesFolder = "C:\\ZarbMedia\\patches";

const char* const kVerifyThenPatch =
    "End User License Agreement => I Accept\n"
    "once window ZARBDST => Verify\n"
    "once window ZARBDST => Patch\n"
    "Reboot Required => OK\n"
    "once window ZARBDST => close\n";

const char* const kNotPatched =
    "Status: As of June 12, 2007 this machine is NOT patched.\n\n"
    "If you have already patched your system with this version of ZARBDST\n"
    "and still receive this message, contact the Halvorn System Support Center";

const char* const kRebootBox =
    "wxMessageDialog|Reboot Required|OK|You must restart this machine before all of the patches will take "
    "affect.\nClick OK and your machine will reboot.";

// The script's patches for this system, in its order: bulletin, installer,
// the command line Patch runs and the code the stand-in ends with.
struct ScriptPatch {
    const char* bulletin;
    const char* exe;
    const char* commandLine;
    int64_t code;
};
const ScriptPatch kPatches[] = {
    {"MS07-010", "KB910010.exe", "KB910010.exe /quiet /norestart", 0},
    {"MS07-011", "KB910011.exe", "KB910011.exe /quiet /norestart", 3010},
    {"MS07-012", "KB910012.exe", "KB910012.exe /quiet", 0},
    {"MS07-013", "KB910013.exe", "KB910013.exe /q", 0},
    {"MS07-014", "KB910014.exe", "KB910014.exe ", 0},
};

class CatalogsProgram : public ZarbPatchProgram {
protected:
    void SetUp() override {
        ZarbPatchProgram::SetUp();
        // The README's medium in place of the fixture's.
        namespace fs = std::filesystem;
        const fs::path medium = machine.host(kMedium);
        for (const char* folder : {"Data", "patches"}) fs::remove_all(medium / folder);
        fs::copy(simwin::testing::sourceDir() + "/examples/zarbpatch/medium", medium, fs::copy_options::recursive);
        // MS07-012 is for Windows 2000 in the medium's catalogs, which is why
        // the medium has no installer for it; without catalogs it is to be
        // installed like the others.
        machine.writeFile(std::string(kPatchesFolder) + "\\KB910012.exe", "#!/bin/sh\nexec \"$SIMWIN_BIN\" exit 0\n",
                          true);
        for (const fs::path& folder : {medium / "patches", medium / "patches" / "Data"}) {
            for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
                if (file.is_regular_file()) fs::permissions(file.path(), fs::perms::owner_exec, fs::perm_options::add);
            }
        }
        // The README's machine: the fixture's, with ole32.dll of the version
        // KB910010 installs and its antivirus.
        ASSERT_EQ(simwin::writeVersionedProgram("C:\\Windows\\system32\\ole32.dll", "5.1.2600.3000"),
                  simwin::ERROR_SUCCESS);
        simwin::testing::addService("Symantec AntiVirus", true, 1000);
    }

    // The installers the run started, from the process journal:
    // "command line in folder -> code".
    static Strings Installers() {
        Strings out;
        for (const simwin::JournalEntry& e : simwin::readProcessJournal()) {
            if (e.commandLine.rfind("KB9100", 0) != 0) continue;
            out.push_back(e.commandLine + " in " + e.workingDirectory + " -> " + std::to_string(e.exitCode));
        }
        return out;
    }
    std::string LogText() const { return simwin::pathExists(kExampleLog) ? machine.readFile(kExampleLog) : ""; }
};

// The verification's records of a patch found in neither catalog.
std::string UnverifiableRecords(const ScriptPatch& p) {
    const std::string exe = p.exe;
    return std::string("Verifying ") + p.bulletin + "\r\n  Checking " + exe + "\r\n  " + exe +
           " not found in zarbsecure.xml, checking mssecure.xml\r\r\n  No verification info found - " + exe +
           " not found in mssecure.xml\r\r\n";
}

TEST_F(CatalogsProgram, WithBothCatalogsAbsentEveryPatchIsUnverifiableAndInstalled) {
    ASSERT_EQ(simwin::deleteFile(kPublicCatalog), 0u);
    ASSERT_EQ(simwin::deleteFile(kOwnCatalog), 0u);
    ASSERT_EQ(Run(kVerifyThenPatch), 0u) << output;

    // The summary box, the restart question of KB910011's 3010, and no
    // other box: no service-pack look-up was made.
    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 6u) << output;
    EXPECT_EQ(journal[1].substr(0, journal[1].rfind('|')), "frmMain|ZARBDST|Verify");
    EXPECT_EQ(journal[2], std::string("wxMessageDialog|ZARBDST|default:OK|"
                                      "Total Patches: 5\nInstalled Patches: 0\nNon-Applicable Patches: 0\n"
                                      "Missing Patches: 5\n") +
                              kNotPatched);
    EXPECT_EQ(journal[3].substr(0, journal[3].rfind('|')), "frmMain|ZARBDST|Patch");
    EXPECT_EQ(journal[4], kRebootBox);
    EXPECT_EQ(journal[5].substr(0, journal[5].rfind('|')), "frmMain|ZARBDST|close");

    const std::string log = LogText();
    std::string verification;
    for (const ScriptPatch& p : kPatches) verification += UnverifiableRecords(p);
    verification +=
        "Total Patches: 5\r\r\nInstalled Patches: 0\r\r\nNon-Applicable Patches: 0\r\r\nMissing Patches: 5\r\r\n"
        "Status: As of June 12, 2007 this machine is NOT patched.  If you have already patched your system with "
        "this version of ZARBDST and still receive this message, contact the Halvorn System Support Center\r\r\n";
    EXPECT_NE(log.find(" Building Patch List\r\n" + verification), std::string::npos) << log;
    EXPECT_EQ(log.find("Error loading"), std::string::npos);
    EXPECT_NE(log.find("Installing Patches (5)...\r\r\n"), std::string::npos);

    std::string unknown = "Status Unknown (5)\r\r\n-----------------\r\r\n";
    for (const ScriptPatch& p : kPatches) unknown += std::string("  ") + p.bulletin + " (" + p.exe + ")\r\r\n";
    const std::string report = machine.readFile(kExampleReport);
    EXPECT_NE(report.find(unknown), std::string::npos) << report;
    for (const char* none :
         {"  There are no installed patches detected", "  There are no non-applicable patches detected",
          "  There are no missing patches detected"}) {
        EXPECT_NE(report.find(none), std::string::npos) << none;
    }

    Strings expected;
    for (const ScriptPatch& p : kPatches) {
        expected.push_back(std::string(p.commandLine) + " in " + kPatchesFolder + " -> " + std::to_string(p.code));
    }
    EXPECT_EQ(Installers(), expected);
    ASSERT_EQ(simwin::shutdownRequests().size(), 1u);
    EXPECT_EQ(simwin::shutdownRequests()[0].kind, "restart");
}

// Beside it, the catalogs that still end the verification: an absent
// mssecure.xml beside a zarbsecure.xml (whose patches would not apply
// without the service packs of mssecure.xml), and each catalog present but
// broken. The log and the status name the file and the reason, the summary
// box is empty, no report is written, and Patch, finding no list, verifies
// again, ends with its box and starts no installer. An absent zarbsecure.xml
// alone goes on: its patch is unverifiable and installed with the others.
TEST_F(CatalogsProgram, TheCatalogsThatEndTheVerificationAndTheOneThatMayBeAbsent) {
    const std::string ms = machine.readFile(kPublicCatalog);
    const std::string own = machine.readFile(kOwnCatalog);
    const std::optional<std::string> absent;
    struct Case {
        const char* name;
        std::optional<std::string> mssecure;
        std::optional<std::string> zarbsecure;
        const char* endsOn;  // nullptr: the verification goes on
        const char* reason;  // how the reason begins
    };
    const Case cases[] = {
        {"mssecure.xml absent", absent, own, "mssecure.xml", "The system cannot find the file specified."},
        {"mssecure.xml cut short", ms.substr(0, 600), own, "mssecure.xml", "AttValue: "},
        {"mssecure.xml not well-formed", ms + "<Trailing/>\n", own, "mssecure.xml", "Extra content at the end"},
        {"zarbsecure.xml cut short", ms, own.substr(0, 300), "zarbsecure.xml", "Couldn't find end of Start Tag"},
        {"zarbsecure.xml not well-formed", ms, own + "<Trailing/>\n", "zarbsecure.xml", "Extra content at the end"},
        {"mssecure.xml absent, zarbsecure.xml cut short", absent, own.substr(0, 300), "mssecure.xml",
         "The system cannot find the file specified."},
        {"mssecure.xml cut short, zarbsecure.xml absent", ms.substr(0, 600), absent, "mssecure.xml", "AttValue: "},
        {"zarbsecure.xml absent", ms, absent, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* catalog : {kPublicCatalog, kOwnCatalog}) simwin::deleteFile(catalog);
        if (c.mssecure) machine.writeFile(kPublicCatalog, *c.mssecure);
        if (c.zarbsecure) machine.writeFile(kOwnCatalog, *c.zarbsecure);
        simwin::deleteFile(kExampleLog);
        simwin::deleteFile(kExampleReport);
        const size_t journalFrom = Journal().size();
        const size_t installersBefore = Installers().size();
        ASSERT_EQ(Run(kVerifyThenPatch), 0u) << output;
        const Strings journal = Journal(journalFrom);
        const std::string log = LogText();
        const Strings all = Installers();
        const Strings installers(all.begin() + static_cast<long>(installersBefore), all.end());

        if (!c.endsOn) {
            ASSERT_EQ(journal.size(), 6u) << output;
            EXPECT_EQ(journal[2], std::string("wxMessageDialog|ZARBDST|default:OK|"
                                              "Total Patches: 5\nInstalled Patches: 1\nNon-Applicable Patches: 1\n"
                                              "Missing Patches: 3\n") +
                                      kNotPatched);
            EXPECT_EQ(journal[4], kRebootBox);
            EXPECT_NE(log.find(UnverifiableRecords(kPatches[3])), std::string::npos) << log;
            EXPECT_NE(machine.readFile(kExampleReport)
                          .find("Status Unknown (2)\r\r\n-----------------\r\r\n"
                                "  MS07-013 (KB910013.exe)\r\r\n"
                                "  MS07-014 (KB910014.exe)\r\r\n"),
                      std::string::npos);
            EXPECT_EQ(installers, (Strings{"KB910011.exe /quiet /norestart in C:\\ZarbMedia\\patches -> 3010",
                                           "KB910013.exe /q in C:\\ZarbMedia\\patches -> 0",
                                           "KB910014.exe  in C:\\ZarbMedia\\patches -> 0"}));
            continue;
        }
        ASSERT_EQ(journal.size(), 6u) << output;
        EXPECT_EQ(journal[2], "wxMessageDialog|ZARBDST|default:OK|") << "the summary as it was: empty";
        EXPECT_EQ(journal[4],
                  "wxMessageDialog|ZARBDST|default:OK|ApplyPatches: Object variable or With block variable not set "
                  "ZARBDST");
        // The event line's text: "Error loading FILE: " and the reason, the
        // parser's with its line for a file that exists.
        const std::string head = std::string(": Error loading ") + c.endsOn + ": ";
        const size_t at = log.find(head);
        ASSERT_NE(at, std::string::npos) << log;
        const std::string reason = log.substr(at + head.size(), log.find("\r\r\n", at) - at - head.size());
        std::printf("[ catalogs ] %-48s Error loading %s: %s\n", c.name, c.endsOn, reason.c_str());
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        if ((std::string(c.endsOn) == "mssecure.xml" ? c.mssecure : c.zarbsecure).has_value()) {
            EXPECT_NE(reason.find("(line "), std::string::npos) << reason;
        }
        EXPECT_EQ(log.find("Verifying "), std::string::npos);
        EXPECT_FALSE(simwin::pathExists(kExampleReport)) << "no report";
        EXPECT_EQ(installers, Strings{});
    }
}

}  // namespace
