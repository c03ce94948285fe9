// The verification run on a simulated Windows XP Service Pack 2 machine:
// real catalogs and patch scripts, real program files with versions, real
// check commands started as child processes; the outcome of each patch is
// read back from the log, the inventory report and the patch list.
#include "verification_fixture.h"

#include "data_files.h"
#include "inventory_report.h"

#include "simwin/drives.h"
#include "simwin/environment.h"
#include "simwin/text.h"

#include <functional>

namespace {

using namespace zarbpatch;
using namespace zarbpatch::test_support;

// A folder location for the file changes: %windir%\system32.
const char* const kSystemFolder = "<Location LocationID=\"30\" Path=\"%windir%\\system32\"/>";

// One changed file: a holder (grandparent of the FileChange) naming the
// location and the file.
std::string File(const std::string& locationId, const std::string& name, const std::string& id,
                 const std::string& version) {
    return "<File LocationID=\"" + locationId + "\" Name=\"" + name + "\"><FileChanges><FileChange FileChangeID=\"" +
           id + "\" Version=\"" + version + "\"/></FileChanges></File>";
}

// A catalog patch named KB1.exe with these products and this body.
std::string Patch(const std::string& products, const std::string& body) {
    return "<Patch PatchName=\"KB1.exe\">" + products + body + "</Patch>";
}

std::string FileChgs(const std::string& changes, bool countMissing = false) {
    return std::string("<FileChgs") + (countMissing ? " countMissingAsBadVersion=\"true\"" : "") + ">" + changes +
           "</FileChgs>";
}

std::string VerifySet(const std::string& cmd, const std::string& result, const std::string& resultNA = "") {
    return "<VerifySet><cmd>" + cmd + "</cmd><result>" + result + "</result>" +
           (resultNA.empty() ? "" : "<resultNA>" + resultNA + "</resultNA>") + "</VerifySet>";
}

struct OutcomeCase {
    const char* name;
    std::string mssecure;                            // catalog body
    std::function<void(VerificationTest&)> prepare;  // the machine's files and commands
    std::string section;                             // where the report lists the patch
    std::vector<std::string> lines;                  // the patch's log records after "Checking"
};

const std::string kNotInOwnCatalog = "  KB1.exe not found in zarbsecure.xml, checking mssecure.xml\r";
const std::string kLib = "C:\\Windows\\system32\\lib.dll";

std::vector<OutcomeCase> OutcomeCases() {
    const std::string oneFile = kSystemFolder + File("30", "lib.dll", "1", "5.1.2600.2180");
    const std::string twoFiles = oneFile + File("30", "two.dll", "2", "5.1.2600.2180");
    const auto program = [](const std::string& path, const std::string& version) {
        return [=](VerificationTest&) { ASSERT_EQ(simwin::writeVersionedProgram(path, version), 0u); };
    };
    const auto nothing = [](VerificationTest&) {};
    const auto check = [](const std::string& output) {
        return [=](VerificationTest& t) {
            t.machine.writeFile("C:\\Medium\\patches\\check.exe", "#!/bin/sh\nprintf '%s' '" + output + "'\n", true);
        };
    };
    return {
        {"InstalledByEqualVersion",
         oneFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")),
         program(kLib, "5.1.2600.2180"),
         "Installed",
         {kNotInOwnCatalog, "    OK " + kLib + " (5.1.2600.2180)\r", "    Verifiable: True", "    Verify Count: 1"}},
        {"InstalledByNewerVersion",
         oneFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")),
         program(kLib, "5.1.2600.3100"),
         "Installed",
         {kNotInOwnCatalog, "    OK " + kLib + " (5.1.2600.3100)\r", "    Verifiable: True", "    Verify Count: 1"}},
        {"MissingByOlderVersion",
         oneFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")),
         program(kLib, "5.1.2600.1106"),
         "Missing",
         {kNotInOwnCatalog, "    " + kLib + " File Version does not match.\r", "      Expected version 5.1.2600.2180\r",
          "      Found 5.1.2600.1106\r", "    Verifiable: True"}},
        {"MissingByAFileWithoutVersion",
         oneFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")),
         [](VerificationTest& t) { t.machine.writeFile(kLib, "no program"); },
         "Missing",
         {kNotInOwnCatalog, "    " + kLib + " File Version does not match.\r", "      Expected version 5.1.2600.2180\r",
          "      Found \r", "    Verifiable: True"}},
        {"MissingByCountMissing",
         oneFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>", true)),
         nothing,
         "Missing",
         {kNotInOwnCatalog, "    " + kLib + " file not found (file expected).\r", "    Verifiable: True"}},
        {"NotApplicableByAbsentFiles",
         twoFiles + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>"
                                                "<FileChg SFileChangeID=\"2\"/>")),
         nothing,
         "Non-Applicable",
         {kNotInOwnCatalog, "    " + kLib + " file not found.\r",
          "    C:\\Windows\\system32\\two.dll file not found.\r", "    KB1.exe not applicable\r",
          "    NonApplicable: 1", "    Verifiable: True"}},
        {"InstalledWhenSomeFilesAreOkAndTheOthersAbsent",
         twoFiles + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/><FileChg FileChangeID=\"2\"/>")),
         program(kLib, "5.1.2600.2180"),
         "Installed",
         {kNotInOwnCatalog, "    OK " + kLib + " (5.1.2600.2180)\r",
          "    C:\\Windows\\system32\\two.dll file not found.\r", "    Verifiable: True", "    Verify Count: 1"}},
        {"NotApplicableByProductId",
         oneFile + Patch("<AffectedProduct ProductID=\"146\"/>", FileChgs("<FileChg FileChangeID=\"1\"/>")),
         nothing,
         "Non-Applicable",
         {kNotInOwnCatalog, "  KB1.exe does not apply - no applicable products installed\r", "    NonApplicable: 1",
          "    Verifiable: True"}},
        {"NotApplicableByProductNotSupported",
         Patch("<AffectedProduct ProductID=\"24\"/>", ""),
         nothing,
         "Non-Applicable",
         {kNotInOwnCatalog, "  **Product Not Supported 24\r",
          "  KB1.exe does not apply - no applicable products installed\r", "    NonApplicable: 1",
          "    Verifiable: True"}},
        {"UnknownWhenNoProductCanBeDetected",
         Patch("<AffectedProduct ProductID=\"-9\"/>", ""),
         nothing,
         "Status Unknown",
         {kNotInOwnCatalog, "  **Cannot detect productID -9\r",
          "  No verification info found - KB1.exe not found in mssecure.xml\r"}},
        {"UnknownWhenNoCatalogKnowsIt",
         "<Patch PatchName=\"KB2.exe\">" + std::string(kThisSystem) + "</Patch>",
         nothing,
         "Status Unknown",
         {kNotInOwnCatalog, "  No verification info found - KB1.exe not found in mssecure.xml\r"}},
        {"UnknownWithoutFileChangesOrCommands",
         Patch(kThisSystem, ""),
         nothing,
         "Status Unknown",
         {kNotInOwnCatalog, "    No verification info found (FileChgs) or CustomVerify\r"}},
        {"UnknownWhenNoFileChangeHasAnId",
         oneFile + Patch(kThisSystem, FileChgs("<FileChg/><FileChg Other=\"1\"/>")),
         program(kLib, "5.1.2600.2180"),
         "Status Unknown",
         {kNotInOwnCatalog, "    No verification info found (FileChgs) or CustomVerify\r"}},
        {"InstalledByCommandOutput",
         Patch(kThisSystem, "<CustomVerify>" + VerifySet("check.exe KB1", "installed") + "</CustomVerify>"),
         check("installed"),
         "Installed",
         {kNotInOwnCatalog, "    CustomSet: check.exe KB1\r", "    Verifiable: True", "    Verify Count: 1"}},
        {"MissingByCommandOutput",
         Patch(kThisSystem, "<CustomVerify>" + VerifySet("check.exe KB1", "installed") + "</CustomVerify>"),
         check("absent"),
         "Missing",
         {kNotInOwnCatalog, "    CustomSet: check.exe KB1\r", "    Found: absent\r", "    Expected: installed\r",
          "    Verifiable: True"}},
        {"NotApplicableByResultNA",
         Patch(kThisSystem,
               "<CustomVerify>" + VerifySet("check.exe KB1", "installed", "no product") + "</CustomVerify>"),
         check("no product"),
         "Non-Applicable",
         {kNotInOwnCatalog, "    CustomSet: check.exe KB1\r", "    NonApplicable: 1", "    Verifiable: True"}},
        {"EverySetMustMatch",
         Patch(kThisSystem, "<CustomVerify>" + VerifySet("check.exe A", "installed") +
                                VerifySet("check.exe B", "other") + "</CustomVerify>"),
         check("installed"),
         "Missing",
         {kNotInOwnCatalog, "    CustomSet: check.exe A\r", "    CustomSet: check.exe B\r", "    Found: installed\r",
          "    Expected: other\r", "    Verifiable: True"}},
        {"FileChangesWinOverCommands",
         oneFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>") + "<CustomVerify>" +
                                          VerifySet("check.exe KB1", "never run") + "</CustomVerify>"),
         program(kLib, "5.1.2600.2180"),
         "Installed",
         {kNotInOwnCatalog, "    OK " + kLib + " (5.1.2600.2180)\r", "    Verifiable: True", "    Verify Count: 1"}},
    };
}

class Outcome : public VerificationTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, LogReportAndPatchList) {
    const OutcomeCase& c = GetParam();
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(c.mssecure));
    c.prepare(*this);
    const std::optional<XmlNodeList> list = run();

    std::vector<std::string> expected = {"  Checking KB1.exe"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(patchLines("KB1.exe"), expected);
    EXPECT_EQ(sectionOf("  MS06-001 (KB1.exe)"), c.section);
    ASSERT_TRUE(list.has_value());
    const bool toInstall = c.section == "Missing" || c.section == "Status Unknown";
    EXPECT_EQ(names(list), toInstall ? std::vector<std::string>{"MS06-001 (KB1.exe)"} : std::vector<std::string>{});
    const int installed = c.section == "Installed";
    const int notApplicable = c.section == "Non-Applicable";
    EXPECT_EQ(summary.substr(0, summary.find("Status")),
              "Total Patches: 1\rInstalled Patches: " + std::to_string(installed) +
                  "\rNon-Applicable Patches: " + std::to_string(notApplicable) +
                  "\rMissing Patches: " + std::to_string(1 - installed - notApplicable) + "\r");
    EXPECT_TRUE(window.boxes.empty()) << window.boxes.front().text;
}

INSTANTIATE_TEST_SUITE_P(EveryOutcome, Outcome, ::testing::ValuesIn(OutcomeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerificationTest, AWholeRunLogsSummaryAndStatusAndWritesTheReport) {
    const std::string catalog = kSystemFolder + File("30", "lib.dll", "1", "5.1.2600.2180") +
                                Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>"));
    std::string script = Script({{"MS06-001", "KB1.exe"}, {"MS06-002", "KB2.exe"}});
    // A bulletin without patches for this system.
    script.insert(script.find("</PatchScript>"),
                  "  <Bulletin BulletinID=\"MS06-003\"><OS ver=\"Windows 2000\" sp=\"Service Pack 4\">"
                  "<patch><exe>KB3.exe</exe></patch></OS></Bulletin>\n");
    medium(script, Catalog(""), Catalog(catalog));
    programFile(kLib, "5.1.2600.2180");
    simwin::setSetting("clock", "2007-03-07T09:05:01");
    simwin::setSetting("ticks", "123456");

    ASSERT_TRUE(run().has_value());
    const std::vector<std::string> lines = logLines();
    const std::vector<std::string> expected = {
        "3/7/2007 9:05:01 AM 123456 Building Patch List",
        "Verifying MS06-001",
        "  Checking KB1.exe",
        kNotInOwnCatalog,
        "    OK " + kLib + " (5.1.2600.2180)\r",
        "    Verifiable: True",
        "    Verify Count: 1",
        "Verifying MS06-002",
        "  Checking KB2.exe",
        "  KB2.exe not found in zarbsecure.xml, checking mssecure.xml\r",
        "  No verification info found - KB2.exe not found in mssecure.xml\r",
        "Verifying MS06-003",
        "  No patches defined for MS06-003",
        "Total Patches: 2\r",
        "Installed Patches: 1\r",
        "Non-Applicable Patches: 0\r",
        "Missing Patches: 1\r",
        "Status: As of March 7, 2007 this machine is NOT patched.  If you have already patched your system with "
        "this version of ZARBDST and still receive this message, contact the Halvorn System Support Center\r",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(summary,
              "Total Patches: 2\rInstalled Patches: 1\rNon-Applicable Patches: 0\rMissing Patches: 1\r"
              "Status: As of March 7, 2007 this machine is NOT patched.\r\r"
              "If you have already patched your system with this version of ZARBDST\r"
              "and still receive this message, contact the Halvorn System Support Center");
    EXPECT_TRUE(window.patchButtonVisible);
    EXPECT_FALSE(window.closeButtonVisible);
    EXPECT_EQ(report(),
              "3/7/2007 9:05:01 AM\r\r\n"
              "ZARBDST Inventory Report - Approved Patches through March 7, 2007\r\r\n"
              "\r\r\n"
              "Installed Patches (1)\r\r\n-----------------\r\r\n  MS06-001 (KB1.exe)\r\r\n\r\r\n"
              "Non-Applicable Patches (0)\r\r\n-----------------\r\r\n"
              "  There are no non-applicable patches detected\r\r\n\r\r\n"
              "Missing Patches (0)\r\r\n-----------------\r\r\n  There are no missing patches detected\r\r\n\r\r\n"
              "Status Unknown (1)\r\r\n-----------------\r\r\n  MS06-002 (KB2.exe)\r\r\n");
}

TEST_F(VerificationTest, ProgressAfterEachPatch) {
    medium(Script({{"A", "a.exe"}, {"B", "b.exe"}, {"C", "c.exe"}, {"D", "d.exe"}}), Catalog(""), Catalog(""));
    ASSERT_TRUE(run().has_value());
    std::vector<std::string> progress;
    for (const std::string& event : window.events) {
        if (event.rfind("progress: ", 0) == 0 || event.rfind("width: ", 0) == 0 || event.rfind("status: ", 0) == 0) {
            progress.push_back(event);
        }
    }
    const std::vector<std::string> expected = {
        "width: 15.000000",   "status: Verifying A (a.exe)",  "progress: 1 of 4",
        "width: 1750.000000", "status: Verifying B (b.exe)",  "progress: 2 of 4",
        "width: 3500.000000", "status: Verifying C (c.exe)",  "progress: 3 of 4",
        "width: 5250.000000", "status: Verifying D (d.exe)",  "progress: 4 of 4",
        "width: 7000.000000", "progress: Verified 4 patches",
    };
    EXPECT_EQ(progress, expected);
}

TEST_F(VerificationTest, AScriptWithoutPatchesForThisSystem) {
    medium(
        "<PatchScript><Bulletin BulletinID=\"MS06-001\"><OS ver=\"Windows XP\" sp=\"Service Pack 1\">"
        "<patch><exe>KB1.exe</exe></patch></OS></Bulletin></PatchScript>",
        Catalog(""), Catalog(""));
    window.patchButtonVisible = true;
    const std::optional<XmlNodeList> list = run();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->length(), 0);
    EXPECT_EQ(summary,
              "Total Patches: 0\rInstalled Patches: 0\rNon-Applicable Patches: 0\rMissing Patches: 0\r"
              "Status: As of March 7, 2007 all approved and applicable patches are installed");
    EXPECT_FALSE(window.patchButtonVisible);
    EXPECT_TRUE(window.closeButtonVisible);
    EXPECT_EQ(window.progressText, "Verified 0 patches");
    const std::string text = report();
    EXPECT_NE(text.find("  There are no installed patches detected"), std::string::npos);
    EXPECT_NE(text.find("  There are no non-applicable patches detected"), std::string::npos);
    EXPECT_NE(text.find("  There are no missing patches detected"), std::string::npos);
    EXPECT_EQ(text.find("Status Unknown"), std::string::npos);
    EXPECT_EQ(logLines().back(), "Status: As of March 7, 2007 all approved and applicable patches are installed\r");
}

// A data file that does not load ends the run before anything is made from
// it: the log's event line and the status name the file and the reason (the
// parser's message with its line, or the file error); no summary, no
// report, no patch list.
struct NotLoadedCase {
    const char* name;
    std::string file;                 // in Data
    std::optional<std::string> text;  // absent when nullopt
    std::string reason;               // what the log and the status say after "Error loading FILE: "
};

std::vector<NotLoadedCase> NotLoadedCases() {
    const std::string good = Catalog("");
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE BulletinDatastore SYSTEM \"file:///etc/passwd\">\n"
        "<BulletinDatastore><FileChange FileChangeID=\"1\" Version=\"8.90.&minor;.0\"/></BulletinDatastore>\n";
    const std::string undeclared =
        "<?xml version=\"1.0\"?>\n<BulletinDatastore>\n<Location LocationID=\"1\" Path=\"a/&kb;.exe\"/>\n"
        "</BulletinDatastore>\n";
    return {
        {"ScriptNotWellFormed", "patchScript.xml", std::string("<PatchScript><Bulletin>"),
         "Premature end of data in tag Bulletin line 1 (line 1)"},
        {"ScriptAbsent", "patchScript.xml", std::nullopt, "The system cannot find the file specified."},
        {"ScriptWithAnEntityOfAnExternalDtd", "patchScript.xml",
         std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE PatchScript SYSTEM \"file:///etc/passwd\">\n"
                     "<PatchScript><Bulletin BulletinID=\"MS06-001\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\">"
                     "<patch><exe>KB1.exe</exe>\n<switches>&quiet;</switches></patch></OS></Bulletin></PatchScript>"),
         "The document type names the external DTD \"file:///etc/passwd\", which is not read: its defaults and "
         "entities "
         "would be lost (line 2)."},
        {"PublicCatalogTruncated", "mssecure.xml", good.substr(0, 60),
         "Couldn't find end of Start Tag Ser line 3 (line 3)"},
        {"PublicCatalogNotWellFormed", "mssecure.xml", std::string("<BulletinDatastore><Location></BulletinDatastore>"),
         "Opening and ending tag mismatch: Location line 1 and BulletinDatastore (line 1)"},
        {"PublicCatalogAbsentBesideTheOwn", "mssecure.xml", std::nullopt, "The system cannot find the file specified."},
        {"PublicCatalogWithAnEntityOfAnExternalDtd", "mssecure.xml", external,
         "The document type names the external DTD \"file:///etc/passwd\", which is not read: its defaults and "
         "entities "
         "would be lost (line 2)."},
        {"OwnCatalogTruncated", "zarbsecure.xml", good.substr(0, 60),
         "Couldn't find end of Start Tag Ser line 3 (line 3)"},
        {"OwnCatalogNotWellFormed", "zarbsecure.xml", std::string("<BulletinDatastore><Location></BulletinDatastore>"),
         "Opening and ending tag mismatch: Location line 1 and BulletinDatastore (line 1)"},
        {"OwnCatalogWithAnUndeclaredEntity", "zarbsecure.xml", undeclared,
         "The entity \"kb\" is not declared in the document (line 3)."},
    };
}

void PrintTo(const NotLoadedCase& c, std::ostream* out) { *out << c.name; }

class NotLoaded : public VerificationTest, public ::testing::WithParamInterface<NotLoadedCase> {};

TEST_P(NotLoaded, EndsTheRunSayingWhichFileAndWhy) {
    const NotLoadedCase& c = GetParam();
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(""));
    const std::string path = "C:\\Medium\\Data\\" + c.file;
    ASSERT_EQ(simwin::deleteFile(path), 0u);
    if (c.text) machine.writeFile(path, *c.text);
    summary = "left as it was";

    EXPECT_FALSE(run().has_value());
    const std::string text = "Error loading " + c.file + ": " + c.reason;
    EXPECT_EQ(summary, "left as it was");
    EXPECT_EQ(window.status, text);
    EXPECT_EQ(window.events.back(), "status: " + text);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find(" Building Patch List"), std::string::npos) << lines[lines.size() - 2];
    const std::string last = lines.back();
    EXPECT_EQ(last.substr(last.find(": Error loading")), ": " + text + "\r");
    EXPECT_FALSE(simwin::fileExists(InventoryReportPath())) << "no report";
    EXPECT_TRUE(window.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(DataFiles, NotLoaded, ::testing::ValuesIn(NotLoadedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Which verdict a patch gets with the catalogs as they are, and with each
// of them absent or broken, alone or together: a patch the good catalogs find
// missing is never reported not applicable. KB2.exe is known to
// zarbsecure.xml only, for Windows XP Service Pack 2, whose number the
// product detection reads from mssecure.xml; without that number the patch
// would not apply.
TEST_F(VerificationTest, NoBrokenCatalogMakesAMissingPatchNotApplicable) {
    const std::string own = kSystemFolder + File("30", "two.dll", "2", "5.1.2600.2180") +
                            "<Patch PatchName=\"KB2.exe\">" + kThisSystem + FileChgs("<FileChg FileChangeID=\"2\"/>") +
                            "</Patch>";
    const std::string ms = kSystemFolder + File("30", "lib.dll", "1", "5.1.2600.2180") +
                           Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>"));
    const std::string script = Script({{"MS06-001", "KB1.exe"}, {"MS06-002", "KB2.exe"}});
    programFile(kLib, "5.1.2600.1106");
    programFile("C:\\Windows\\system32\\two.dll", "5.1.2600.1106");

    medium(script, Catalog(own, false), Catalog(ms));
    ASSERT_TRUE(run().has_value());
    ASSERT_EQ(sectionOf("  MS06-001 (KB1.exe)"), "Missing");
    ASSERT_EQ(sectionOf("  MS06-002 (KB2.exe)"), "Missing");

    // What the product detection made of it before: with mssecure.xml
    // empty, KB2.exe did not apply. A catalog that exists and does not load
    // now ends the run, and so does an absent mssecure.xml beside a
    // zarbsecure.xml; an absent zarbsecure.xml leaves its patch unverifiable
    // (and in the patch list), never not applicable, and with both absent
    // every patch is unverifiable.
    const std::optional<std::string> msGood = Catalog(ms);
    const std::optional<std::string> ownGood = Catalog(own, false);
    const std::optional<std::string> msCut = Catalog(ms).substr(0, 200);
    const std::optional<std::string> ownCut = Catalog(own, false).substr(0, 200);
    const std::optional<std::string> absent;
    struct Case {
        const char* name;
        std::optional<std::string> mssecure;
        std::optional<std::string> zarbsecure;
        const char* endsOn;  // the file the run ends on, nullptr when it goes on
        const char* kb1;     // the sections of the patches when it goes on
        const char* kb2;
    };
    const Case cases[] = {
        {"mssecure.xml truncated", msCut, ownGood, "mssecure.xml", "", ""},
        {"mssecure.xml not well-formed", Catalog(ms) + "<x/>", ownGood, "mssecure.xml", "", ""},
        {"mssecure.xml absent", absent, ownGood, "mssecure.xml", "", ""},
        {"zarbsecure.xml truncated", msGood, ownCut, "zarbsecure.xml", "", ""},
        {"zarbsecure.xml not well-formed", msGood, Catalog(own, false) + "<x/>", "zarbsecure.xml", "", ""},
        {"zarbsecure.xml absent", msGood, absent, nullptr, "Missing", "Status Unknown"},
        {"mssecure.xml absent, zarbsecure.xml truncated", absent, ownCut, "mssecure.xml", "", ""},
        {"mssecure.xml truncated, zarbsecure.xml absent", msCut, absent, "mssecure.xml", "", ""},
        {"both truncated", msCut, ownCut, "mssecure.xml", "", ""},
        {"both absent", absent, absent, nullptr, "Status Unknown", "Status Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simwin::deleteFile(InventoryReportPath());
        for (const char* file : {"mssecure.xml", "zarbsecure.xml"})
            simwin::deleteFile(std::string("C:\\Medium\\Data\\") + file);
        medium(script, c.zarbsecure, c.mssecure);
        window.boxes.clear();
        const std::optional<XmlNodeList> list = run();
        EXPECT_TRUE(window.boxes.empty()) << window.boxes.front().text;
        ASSERT_EQ(list.has_value(), c.endsOn == nullptr);
        if (c.endsOn) {
            const std::string head = std::string("Error loading ") + c.endsOn + ": ";
            EXPECT_EQ(window.status.rfind(head, 0), 0u) << window.status;
            if (!(std::string(c.endsOn) == "mssecure.xml" ? c.mssecure : c.zarbsecure)) {
                EXPECT_EQ(window.status, head + "The system cannot find the file specified.");
            }
            EXPECT_FALSE(simwin::fileExists(InventoryReportPath()));
            continue;
        }
        EXPECT_EQ(sectionOf("  MS06-001 (KB1.exe)"), c.kb1);
        EXPECT_EQ(sectionOf("  MS06-002 (KB2.exe)"), c.kb2);
        EXPECT_EQ(names(list), (std::vector<std::string>{"MS06-001 (KB1.exe)", "MS06-002 (KB2.exe)"}));
        EXPECT_EQ(summary.substr(0, summary.find("Status")),
                  "Total Patches: 2\rInstalled Patches: 0\rNon-Applicable Patches: 0\rMissing Patches: 2\r");
    }
}

// Both catalogs missing: every patch of the script for this system is
// looked up in both, found in neither, and logged so; each is unverifiable,
// in the report's Status Unknown and in the patch list, in the script's
// order; all are missing and the machine is not patched. No product is
// asked about, so no service-pack look-up shows its box.
TEST_F(VerificationTest, WithBothCatalogsAbsentEveryPatchIsUnverifiable) {
    std::string script = Script({{"MS06-001", "KB1.exe"}, {"MS06-002", "KB2.exe"}, {"MS06-003", "KB3.exe"}});
    script.insert(script.find("</PatchScript>"),
                  "  <Bulletin BulletinID=\"MS06-004\"><OS ver=\"Windows 2000\" sp=\"Service Pack 4\">"
                  "<patch><exe>KB4.exe</exe></patch></OS></Bulletin>\n");
    medium(script, std::nullopt, std::nullopt);
    summary = "left as it was";

    const std::optional<XmlNodeList> list = run();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"MS06-001 (KB1.exe)", "MS06-002 (KB2.exe)", "MS06-003 (KB3.exe)"}));
    for (const std::string exe : {"KB1.exe", "KB2.exe", "KB3.exe"}) {
        SCOPED_TRACE(exe);
        EXPECT_EQ(patchLines(exe), (std::vector<std::string>{
                                       "  Checking " + exe,
                                       "  " + exe + " not found in zarbsecure.xml, checking mssecure.xml\r",
                                       "  No verification info found - " + exe + " not found in mssecure.xml\r",
                                   }));
        EXPECT_EQ(sectionOf("  MS06-00" + exe.substr(2, 1) + " (" + exe + ")"), "Status Unknown");
    }
    EXPECT_EQ(sectionOf("  MS06-004 (KB4.exe)"), "");
    EXPECT_EQ(summary,
              "Total Patches: 3\rInstalled Patches: 0\rNon-Applicable Patches: 0\rMissing Patches: 3\r"
              "Status: As of March 7, 2007 this machine is NOT patched.\r\r"
              "If you have already patched your system with this version of ZARBDST\r"
              "and still receive this message, contact the Halvorn System Support Center");
    EXPECT_TRUE(window.patchButtonVisible);
    EXPECT_FALSE(window.closeButtonVisible);
    EXPECT_EQ(window.progressText, "Verified 3 patches");
    EXPECT_TRUE(window.boxes.empty()) << window.boxes.front().text;
    const std::string log = logText();
    EXPECT_EQ(log.find("Error loading"), std::string::npos);
    EXPECT_EQ(log.find("NonApplicable"), std::string::npos);
}

TEST_F(VerificationTest, TheOwnCatalogDecidesAlone) {
    const std::string known = kSystemFolder + File("30", "lib.dll", "1", "5.1.2600.2180") +
                              Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>"));
    // Found in zarbsecure.xml: never looked up in mssecure.xml, whose entry
    // would say installed.
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(known, false),
           Catalog(Patch(kThisSystem, "<CustomVerify>" + VerifySet("check.exe", "x") + "</CustomVerify>")));
    run();
    EXPECT_EQ(
        patchLines("KB1.exe"),
        (std::vector<std::string>{"  Checking KB1.exe", "    C:\\Windows\\system32\\lib.dll file not found.\r",
                                  "    KB1.exe not applicable\r", "    NonApplicable: 1", "    Verifiable: True"}));

    // Known there only with products that do not apply: not applicable,
    // without a look into mssecure.xml.
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(Patch("<AffectedProduct ProductID=\"47\"/>", ""), false),
           Catalog(known));
    programFile(kLib, "5.1.2600.2180");
    window.boxes.clear();
    run();
    EXPECT_EQ(
        patchLines("KB1.exe"),
        (std::vector<std::string>{"  Checking KB1.exe", "  KB1.exe does not apply - no applicable products installed\r",
                                  "    NonApplicable: 1", "    Verifiable: True"}));
}

TEST_F(VerificationTest, CatalogPatchesAreFoundByLocationOrByName) {
    // The installer's location names patch 7 ("007" as a number); the patch
    // named after the installer is not the one taken.
    const std::string catalog =
        "<Location LocationID=\"7\" Path=\"http://download.example/patches/KB1.EXE\"/>"
        "<Patch PatchName=\"KB1.exe\" PatchLocationID=\"8\">" +
        std::string(kThisSystem) +
        "</Patch>"
        "<Patch PatchName=\"other\" PatchLocationID=\"007\"><AffectedProduct ProductID=\"146\"/>" +
        kThisSystem + "<CustomVerify>" + VerifySet("check.exe", "by place") + "</CustomVerify></Patch>";
    medium(Script({{"MS06-001", "kb1.exe"}}), Catalog(""), Catalog(catalog));
    checkCommand("check.exe", "by place");
    run();
    EXPECT_EQ(sectionOf("  MS06-001 (kb1.exe)"), "Installed") << "a product answering 1 wins over an earlier 0";

    bool notApplicable = false;
    const XmlNode byName = FindCatalogPatch(msSecureDoc(), "KB1", notApplicable);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName.selectSingleNode("@PatchLocationID").text(), "007");
    EXPECT_TRUE(notApplicable) << "set by the product that answered 0, never cleared";

    const XmlNode copy = FindCatalogPatch(msSecureDoc(), "OTHER", notApplicable);
    ASSERT_TRUE(copy);
    copy.selectSingleNode("@PatchName").setText("changed");
    EXPECT_EQ(msSecureDoc().selectNodes("//Patch[@PatchName='changed']").length(), 0)
        << "a patch found by name is a copy";
}

TEST_F(VerificationTest, AnEmptyInstallerNameMatchesNothing) {
    medium(Script({{"MS06-001", ""}}), Catalog(Patch(kThisSystem, "")), Catalog(Patch(kThisSystem, "")));
    const std::optional<XmlNodeList> list = run();
    EXPECT_EQ(patchLines(""),
              (std::vector<std::string>{"  Checking ", "   not found in zarbsecure.xml, checking mssecure.xml\r",
                                        "  No verification info found -  not found in mssecure.xml\r"}));
    EXPECT_EQ(sectionOf("  MS06-001 ()"), "Status Unknown");
    EXPECT_EQ(names(list), std::vector<std::string>{"MS06-001 ()"});
}

TEST_F(VerificationTest, FilesOfNoFixedPlaceAreSearchedOnTheFixedDrives) {
    ASSERT_EQ(simwin::addDrive('D', simwin::DRIVE_CDROM, std::nullopt), "");
    ASSERT_EQ(simwin::addDrive('E', simwin::DRIVE_FIXED, std::nullopt), "");
    const std::string catalog =
        File("?", "far.dll", "1", "2.0") + File("?", "near.dll", "2", "2.0") +
        Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/><FileChg FileChangeID=\"2\"/>"));
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(catalog));
    programFile("D:\\far.dll", "1.0");                    // a CD: never searched
    programFile("E:\\$NtUninstallKB1$\\far.dll", "1.0");  // a $...$ folder: never searched
    programFile("E:\\Apps\\Sub\\far.dll", "2.0");
    programFile("C:\\Program Files\\App\\near.dll", "2.1");
    programFile("E:\\near.dll", "1.0");  // C: comes first
    run();
    EXPECT_EQ(patchLines("KB1.exe"),
              (std::vector<std::string>{"  Checking KB1.exe", kNotInOwnCatalog, "  Location ? far.dll\r",
                                        "    OK E:\\Apps\\Sub\\far.dll (2.0.0.0)\r", "  Location ? near.dll\r",
                                        "    OK C:\\Program Files\\App\\near.dll (2.1.0.0)\r", "    Verifiable: True",
                                        "    Verify Count: 1"}));
}

TEST_F(VerificationTest, AHiddenFileOfNoFixedPlaceIsNotFound) {
    const std::string catalog =
        File("?", "hidden.dll", "1", "1.0") + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>", true));
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(catalog));
    programFile("C:\\Tools\\hidden.dll", "1.0");
    ASSERT_EQ(simwin::setFileAttributes("C:\\Tools\\hidden.dll", simwin::FILE_ATTRIBUTE_HIDDEN), 0u);
    run();
    EXPECT_EQ(patchLines("KB1.exe"),
              (std::vector<std::string>{"  Checking KB1.exe", kNotInOwnCatalog, "  Location ? hidden.dll\r",
                                        "     file not found (file expected).\r", "    Verifiable: True"}));
}

TEST_F(VerificationTest, FolderPathsWithAnEnvironmentVariable) {
    ASSERT_EQ(simwin::addDrive('E', simwin::DRIVE_FIXED, std::nullopt), "");
    simwin::setEnv("ProgramFiles", "");
    simwin::setEnv("ZARB_TWICE", "tw");
    simwin::unsetEnv("ZARB_NOT_SET");
    const std::string catalog =
        "<Location LocationID=\"40\" Path=\"C:\\%ZARB_TWICE%\\%ZARB_TWICE%\"/>"
        "<Location LocationID=\"41\" Path=\"%ZARB_NOT_SET%\\nowhere\"/>"
        "<Location LocationID=\"42\" Path=\"%programfiles%\\Outlook Express\"/>" +
        File("40", "twice.dll", "1", "1.0") + File("41", "found.dll", "2", "1.0") +
        File("42", "msimn.exe", "3", "6.0") +
        Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/><FileChg FileChangeID=\"2\"/>"
                                    "<FileChg FileChangeID=\"3\"/>"));
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(catalog));
    programFile("C:\\tw\\tw\\twice.dll", "1.0");
    programFile("C:\\Some\\found.dll", "1.5");
    programFile("E:\\Program Files\\Outlook Express\\msimn.exe", "6.0.2900.2180");
    run();
    simwin::unsetEnv("ProgramFiles");
    EXPECT_EQ(patchLines("KB1.exe"),
              (std::vector<std::string>{"  Checking KB1.exe", kNotInOwnCatalog,
                                        "    OK C:\\tw\\tw\\twice.dll (1.0.0.0)\r",  // every occurrence replaced
                                        "  Filepath % found.dll\r", "    OK C:\\Some\\found.dll (1.5.0.0)\r",
                                        "  Searching all drives...\r", "  Trying C:\\Program Files...\r",
                                        "  Trying E:\\Program Files...\r",
                                        "    OK E:\\Program Files\\Outlook Express\\msimn.exe (6.0.2900.2180)\r",
                                        "    Verifiable: True", "    Verify Count: 1"}));
}

TEST_F(VerificationTest, CommandOutputIsTrimmedWhenLongerThanTenCharacters) {
    struct TrimCase {
        std::string output, result;
        bool installed;
    };
    const std::vector<TrimCase> cases = {
        {"0123456789", "0123456789", true},                        // 10 characters: whole
        {"0123456789A", "2345678", true},                          // 11: two off each end
        {"\r\n5.1.2600\r\n", "5.1.2600", true},                    // the line ends go
        {"[[caf\xc3\xa9 au lait]]", "caf\xc3\xa9 au lait", true},  // characters, not bytes
        {"0123456789A", "0123456789A", false},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.output);
        machine.writeFile("C:\\Medium\\patches\\check.exe",
                          "#!/bin/sh\nprintf '%s' '" + simwin::utf8ToOem(c.output) + "'\n", true);
        medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""),
               Catalog(Patch(kThisSystem, "<CustomVerify>" + VerifySet("check.exe", c.result) + "</CustomVerify>")));
        run();
        EXPECT_EQ(sectionOf("  MS06-001 (KB1.exe)"), c.installed ? "Installed" : "Missing");
        simwin::deleteFile(InventoryReportPath());
    }
}

TEST_F(VerificationTest, ACommandThatCannotStartGivesTheFailureTextAsItsOutput) {
    // "Failed to create process, check the path of the command line." less
    // two characters at each end.
    medium(
        Script({{"MS06-001", "KB1.exe"}}), Catalog(""),
        Catalog(Patch(kThisSystem, "<CustomVerify>" +
                                       VerifySet("nothere.exe",
                                                 "iled to create process, check the path of the command lin", "never") +
                                       "</CustomVerify>")));
    run();
    EXPECT_EQ(sectionOf("  MS06-001 (KB1.exe)"), "Installed");
}

TEST_F(VerificationTest, ResultsAreComparedInTheirSerializedForm) {
    medium(
        Script({{"MS06-001", "KB1.exe"}}), Catalog(""),
        Catalog(Patch(kThisSystem, "<CustomVerify>" + VerifySet("check.exe", "a &lt; b &amp; c") + "</CustomVerify>")));
    checkCommand("check.exe", "[[a &lt; b &amp; c]]");
    run();
    EXPECT_EQ(sectionOf("  MS06-001 (KB1.exe)"), "Installed");
}

// Errors end the run with a box: the label of the step entered most
// recently, the description and the source.
struct ErrorCase {
    const char* name;
    std::string script;
    std::string mssecure;
    std::function<void(VerificationTest&)> prepare;
    std::string box;
};

std::vector<ErrorCase> ErrorCases() {
    const std::string okFile = kSystemFolder + File("30", "lib.dll", "1", "5.1.2600.2180");
    const auto libOk = [](VerificationTest& t) { t.programFile(kLib, "5.1.2600.2180"); };
    const auto nothing = [](VerificationTest&) {};
    return {
        {"LocationMissingFromTheCatalog", Script({{"MS06-001", "KB1.exe"}}),
         File("99", "lib.dll", "1", "1.0") + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")), nothing,
         "locationErr: Object variable or With block variable not set:ZARBDST"},
        {"FileChangeMissingFromTheCatalog", Script({{"MS06-001", "KB1.exe"}}),
         okFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"2\"/>")), nothing,
         "locationIDErr: Object variable or With block variable not set:ZARBDST"},
        {"AVersionThatIsNoNumber", Script({{"MS06-001", "KB1.exe"}}),
         kSystemFolder + File("30", "lib.dll", "1", "5.x") +
             Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")),
         libOk, "lblIsVersionEqual: Type mismatch:ZARBDST"},
        {"APathWithoutItsClosingPercent", Script({{"MS06-001", "KB1.exe"}}),
         "<Location LocationID=\"30\" Path=\"%windir\\system32\"/>" + File("30", "lib.dll", "1", "1.0") +
             Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")),
         nothing, "filePathErr: Invalid procedure call or argument:ZARBDST"},
        {"APatchWithoutExeBeforeAnyLabelledStep",
         "<PatchScript><Bulletin BulletinID=\"MS06-001\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch/>"
         "</OS></Bulletin></PatchScript>",
         "", nothing, "VerifyPatches: Object variable or With block variable not set:ZARBDST"},
        {"ALaterErrorCarriesTheLastLabel", Script({{"MS06-001", "KB1.exe"}, {"MS06-002", "KB2.exe"}}),
         okFile + Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/>")) + "<Patch PatchName=\"KB2.exe\">" +
             kThisSystem + "<CustomVerify><VerifySet><cmd>check.exe</cmd></VerifySet></CustomVerify></Patch>",
         [](VerificationTest& t) {
             t.programFile(kLib, "5.1.2600.2180");
             t.checkCommand("check.exe", "x");
         },
         "lblIsVersionEqual: Object variable or With block variable not set:ZARBDST"},
        {"AnEmptyResult", Script({{"MS06-001", "KB1.exe"}}),
         Patch(kThisSystem, "<CustomVerify><VerifySet><cmd>check.exe</cmd><result/></VerifySet></CustomVerify>"),
         [](VerificationTest& t) { t.checkCommand("check.exe", "x"); },
         "VerifyPatches: Invalid procedure call or argument:ZARBDST"},
        {"AnInvalidQueryOfTheProductDetection", Script({{"MS06-001", "KB1.exe"}}),
         Patch("<AffectedProduct ProductID=\"many\"/>", ""), nothing, "VerifyPatches: Type mismatch:ZARBDST"},
    };
}

class ErrorReport : public VerificationTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorReport, ShownThenTheRunEnds) {
    const ErrorCase& c = GetParam();
    medium(c.script, Catalog(""), Catalog(c.mssecure));
    c.prepare(*this);
    summary = "left as it was";
    EXPECT_FALSE(run().has_value());
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, c.box);
    EXPECT_EQ(window.boxes[0].title, "ZARBDST");
    EXPECT_EQ(window.boxes[0].buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(summary, "left as it was");
    EXPECT_FALSE(simwin::fileExists(InventoryReportPath())) << "no report";
    for (const std::string& line : logLines()) EXPECT_EQ(line.rfind("Total Patches", 0), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Labels, ErrorReport, ::testing::ValuesIn(ErrorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerificationTest, AReportThatCannotBeWrittenStillReturnsTheList) {
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(""));
    // A folder where the day's report would go.
    ASSERT_EQ(simwin::createFolder(InventoryReportPath()), simwin::ERROR_SUCCESS);
    const std::optional<XmlNodeList> list = run();
    EXPECT_EQ(names(list), std::vector<std::string>{"MS06-001 (KB1.exe)"});
    EXPECT_EQ(summary.substr(0, 16), "Total Patches: 1");
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text.rfind("VerifyPatches: ", 0), 0u) << window.boxes[0].text;
    EXPECT_TRUE(window.patchButtonVisible) << "the status was set before the report";
}

TEST_F(VerificationTest, ASecondRunReplacesSummaryAndList) {
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(""));
    const std::optional<XmlNodeList> first = run();
    const std::string firstSummary = summary;
    medium(Script({{"MS06-002", "KB2.exe"}, {"MS06-003", "KB3.exe"}}), Catalog(""), Catalog(""));
    const std::optional<XmlNodeList> second = run();
    EXPECT_EQ(summary.rfind("Total Patches: 2\r", 0), 0u);
    EXPECT_EQ(summary.find(firstSummary), std::string::npos);
    EXPECT_EQ(names(first), std::vector<std::string>{"MS06-001 (KB1.exe)"}) << "the first list stays as it was";
    EXPECT_EQ(names(second), (std::vector<std::string>{"MS06-002 (KB2.exe)", "MS06-003 (KB3.exe)"}));
}

TEST_F(VerificationTest, ThePatchListCarriesTheWholeScriptPatch) {
    medium(
        "<PatchScript><Bulletin BulletinID=\"MS06-001\"><OS ver=\"Windows XP\" sp=\" Service Pack 2 \">"
        "<patch><exe>KB1.exe</exe><switches>/q</switches><extra a=\"1\">kept</extra></patch></OS></Bulletin>"
        "</PatchScript>",
        Catalog(""), Catalog(""));
    frmMain().SP = "  Service Pack 2  ";  // the system's text is compared without blanks, the script's as written
    std::optional<XmlNodeList> list = run();
    EXPECT_EQ(summary.rfind("Total Patches: 0", 0), 0u);

    medium(
        "<PatchScript><Bulletin BulletinID=\"MS06-001\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\">"
        "<patch><exe>KB1.exe</exe><switches>/q</switches><extra a=\"1\">kept</extra></patch></OS></Bulletin>"
        "</PatchScript>",
        Catalog(""), Catalog(""));
    list = run();
    ASSERT_TRUE(list && list->length() == 1);
    EXPECT_EQ(list->item(0).xml(),
              "<patch BulletinName=\"MS06-001\"><exe>KB1.exe</exe><switches>/q</switches><extra a=\"1\">kept</extra>"
              "</patch>");
}

TEST(IsOSSupported, TheFourSystemsByTheirExactNames) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Windows NT", true},     {"Windows 2000", true}, {"Windows XP", true}, {"Windows Server 2003", true},
        {"Not Supported", false}, {"Error", false},       {"Unknown", false},   {"windows xp", false},
        {"Windows XP ", false},
    };
    for (const auto& [os, supported] : cases) {
        frmMain().OS = os;
        EXPECT_EQ(IsOSSupported(), supported) << os;
    }
    ResetSharedState();
}

}  // namespace

namespace {

TEST_F(VerificationTest, CountsBeyondSixteenBits) {
    // The log cannot be opened (a folder has its name): its records are
    // dropped, which keeps this large run short.
    CloseLog();
    ASSERT_EQ(simwin::deleteFile("C:\\ZARBDST\\verify.txt"), simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::createFolder("C:\\ZARBDST\\verify.txt"), simwin::ERROR_SUCCESS);
    OpenLog();
    const int count = 32770;
    std::vector<std::pair<std::string, std::string>> patches;
    for (int i = 0; i < count; ++i) patches.emplace_back("MS" + std::to_string(i), "KB" + std::to_string(i) + ".exe");
    medium(Script(patches), Catalog(""), Catalog(""));
    const std::optional<XmlNodeList> list = run();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->length(), count);
    EXPECT_EQ(summary.substr(0, summary.find("Status")),
              "Total Patches: 32770\rInstalled Patches: 0\rNon-Applicable Patches: 0\rMissing Patches: 32770\r");
    EXPECT_EQ(window.progressText, "Verified 32770 patches");
    EXPECT_EQ(window.progressWidth, 7000);
    EXPECT_TRUE(window.boxes.empty());
    EXPECT_NE(report().find("Status Unknown (32770)"), std::string::npos);
}

}  // namespace

namespace {

// However many of its files are wrong, a patch is recorded missing once:
// one entry in the report and one copy in the list that installation runs.
// A file change without an id is checked for nothing, yet counts among the
// patch's file changes when the absent files are weighed: beside one
// absent file it keeps the patch from being found not applicable.
std::vector<OutcomeCase> RepeatedAndSkippedCases() {
    const std::string twoFiles =
        kSystemFolder + File("30", "lib.dll", "1", "5.1.2600.2180") + File("30", "two.dll", "2", "5.1.2600.2180");
    const std::string kTwo = "C:\\Windows\\system32\\two.dll";
    const auto programs = [](std::vector<std::pair<std::string, std::string>> files) {
        return [=](VerificationTest& t) {
            for (const auto& [path, version] : files) t.programFile(path, version);
        };
    };
    const auto nothing = [](VerificationTest&) {};
    const std::string bothIds = "<FileChg FileChangeID=\"1\"/><FileChg FileChangeID=\"2\"/>";
    const auto mismatch = [](const std::string& path, const std::string& found) {
        return std::vector<std::string>{"    " + path + " File Version does not match.\r",
                                        "      Expected version 5.1.2600.2180\r", "      Found " + found + "\r"};
    };
    const auto concat = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    return {
        {"MissingOnceForTwoOlderFiles", twoFiles + Patch(kThisSystem, FileChgs(bothIds)),
         programs({{kLib, "5.1.2600.1106"}, {kTwo, "5.1.2600.1000"}}), "Missing",
         concat({{kNotInOwnCatalog},
                 mismatch(kLib, "5.1.2600.1106"),
                 mismatch(kTwo, "5.1.2600.1000"),
                 {"    Verifiable: True"}})},
        {"MissingOnceForTwoAbsentExpectedFiles",
         twoFiles + Patch(kThisSystem, FileChgs(bothIds, true)),
         nothing,
         "Missing",
         {kNotInOwnCatalog, "    " + kLib + " file not found (file expected).\r",
          "    " + kTwo + " file not found (file expected).\r", "    Verifiable: True"}},
        {"MissingOnceForAnOlderAndAnAbsentExpectedFile", twoFiles + Patch(kThisSystem, FileChgs(bothIds, true)),
         programs({{kLib, "5.1.2600.1106"}}), "Missing",
         concat({{kNotInOwnCatalog},
                 mismatch(kLib, "5.1.2600.1106"),
                 {"    " + kTwo + " file not found (file expected).\r", "    Verifiable: True"}})},
        {"InstalledWhenAFileChangeWithoutIdPrecedesAnAbsentFile",
         twoFiles + Patch(kThisSystem, FileChgs("<FileChg/><FileChg FileChangeID=\"1\"/>")),
         nothing,
         "Installed",
         {kNotInOwnCatalog, "    " + kLib + " file not found.\r", "    Verifiable: True", "    Verify Count: 1"}},
        {"InstalledWhenAFileChangeWithoutIdFollowsTwoAbsentFiles",
         twoFiles + Patch(kThisSystem, FileChgs(bothIds + "<FileChg Other=\"3\"/>")),
         nothing,
         "Installed",
         {kNotInOwnCatalog, "    " + kLib + " file not found.\r", "    " + kTwo + " file not found.\r",
          "    Verifiable: True", "    Verify Count: 1"}},
    };
}

INSTANTIATE_TEST_SUITE_P(RepeatedAndSkipped, Outcome, ::testing::ValuesIn(RepeatedAndSkippedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The report lists such a patch once under Missing.
TEST_F(VerificationTest, TwoWrongFilesMakeOneMissingEntry) {
    const std::string catalog =
        kSystemFolder + File("30", "lib.dll", "1", "5.1.2600.2180") + File("30", "two.dll", "2", "5.1.2600.2180") +
        Patch(kThisSystem, FileChgs("<FileChg FileChangeID=\"1\"/><FileChg FileChangeID=\"2\"/>"));
    medium(Script({{"MS06-001", "KB1.exe"}}), Catalog(""), Catalog(catalog));
    programFile(kLib, "5.1.2600.1106");
    programFile("C:\\Windows\\system32\\two.dll", "5.1.2600.1106");
    ASSERT_TRUE(run().has_value());
    EXPECT_NE(report().find("Missing Patches (1)\r\r\n-----------------\r\r\n  MS06-001 (KB1.exe)\r\r\n\r\r\n"),
              std::string::npos)
        << report();
}

}  // namespace
