// ZarbPatch with hostile data files, end to end: a data file that expands
// entities beyond libxml2's limits is one that does not load, with the
// program's answer for such a file, and a value of megabytes that stays
// within them is read once, kept whole in the log and the report, and
// shown cut. Each run is the real program as a child of this test, whose
// peak memory (the largest of simwin run and the program it waits for) is
// read from wait4; the time of each run is printed, never judged.
#include "program_fixture.h"

#include "simwin/files.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace zarbpatch::test_support;

constexpr long kPeakBoundKb = 200 * 1024;

const char* const kSession =
    "End User License Agreement => I Accept\n"
    "once window ZARBDST => Verify\n"
    "once window ZARBDST => close\n";

const char* const kScriptFile = "C:\\ZarbMedia\\Data\\patchScript.xml";
const char* const kPublicCatalog = "C:\\ZarbMedia\\Data\\mssecure.xml";
const char* const kOwnCatalog = "C:\\ZarbMedia\\Data\\zarbsecure.xml";
const char* const kContentFile = "C:\\ZarbMedia\\Data\\content.info";

// A document whose internal entity e holds 100,000 characters.
std::string WithEntity(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY e \"" + std::string(100000, 'A') + "\">]>\n" +
           body + "\n";
}

std::string References(int uses) {
    std::string refs;
    for (int i = 0; i < uses; ++i) refs += "&e;";
    return refs;
}

// A patch script of one bulletin whose one patch installs exe.
std::string Script(const std::string& exe, const std::string& bulletin = "MS07-099") {
    return "<PatchScript><Bulletin BulletinID=\"" + bulletin +
           "\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>" + exe +
           "</exe></patch></OS></Bulletin></PatchScript>";
}

// The medium's catalog with the entity declared and an element added that
// uses it: were it loaded at all, its entries would answer as they do in a
// good run, not as in a run without the catalog.
std::string Hostile(const std::string& catalog, const std::string& element) {
    const std::string root = "<BulletinDatastore>";
    std::string text = catalog;
    const size_t at = text.find(root);
    text.replace(at, root.size(),
                 "<!DOCTYPE BulletinDatastore [<!ENTITY e \"" + std::string(100000, 'A') + "\">]>\n" + root + element);
    return text;
}

class HostileDataFiles : public ZarbPatchProgram {
protected:
    // The session as a child of this process, its peak memory from wait4.
    simwin::testing::ChildUsage RunMeasured(const std::string& name) {
        machine.writeFile("C:\\ui.script", kSession);
        simwin::testing::ChildUsage m;
        const uint32_t code = simwin::testing::runHost(
            {simwin::testing::binDir() + "/simwin", "run", "--cwd", "C:\\", "--", std::string("\"") + kProgram + "\""},
            {"SIMWIN_UI_SCRIPT=" + machine.host("C:\\ui.script")}, nullptr, nullptr, {}, &m);
        EXPECT_EQ(code, 0u) << name;
        std::printf("[ hostile  ] %-58s %6.2f s  peak %4ld MB\n", name.c_str(), m.wallSeconds, m.peakKilobytes / 1024);
        EXPECT_LT(m.peakKilobytes, kPeakBoundKb) << name;
        return m;
    }

    // The messages of the run's boxes, the log and the report it left; the
    // log and the report are removed, so the next run starts afresh.
    struct Outcome {
        Strings boxes;
        std::string log;
        std::string report;
    };
    Outcome Take(size_t journalFrom) {
        Outcome o;
        for (const std::string& entry : Journal(journalFrom)) {
            if (entry.rfind("wxMessageDialog|", 0) == 0) o.boxes.push_back(entry);
        }
        if (simwin::pathExists(kLog)) o.log = machine.readFile(kLog);
        if (simwin::pathExists(kReport)) o.report = machine.readFile(kReport);
        simwin::deleteFile(kLog);
        simwin::deleteFile(kReport);
        return o;
    }
    Outcome RunFor(const std::string& name) {
        const size_t before = Journal().size();
        RunMeasured(name);
        return Take(before);
    }
};

TEST_F(HostileDataFiles, APatchScriptBeyondTheLimitsIsOneThatDoesNotLoad) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"patchScript.xml: 10,000 uses of a 100,000-character entity",
         WithEntity("PatchScript", Script(References(10000)))},
        {"patchScript.xml: 100 uses in one <exe>", WithEntity("PatchScript", Script(References(100)))},
        {"patchScript.xml: 1,000 uses in one attribute", WithEntity("PatchScript", Script("a.exe", References(1000)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.writeFile(kScriptFile, c.script);
        const Outcome o = RunFor(c.name);
        // The run ends before its summary: the status line and the log say
        // so, and the box of the click is empty.
        EXPECT_EQ(o.boxes, Strings{"wxMessageDialog|ZARBDST|default:OK|"});
        EXPECT_NE(o.log.find(": Error loading patchScript.xml\r\r\n"), std::string::npos) << o.log.substr(0, 2000);
        EXPECT_EQ(o.log.find("Verifying "), std::string::npos);
        EXPECT_EQ(o.report, "") << "no report";
    }
}

TEST_F(HostileDataFiles, ACatalogBeyondTheLimitsIsOneThatDoesNotLoad) {
    for (const char* catalog : {kPublicCatalog, kOwnCatalog}) {
        const std::string file = std::string(catalog).substr(std::string(catalog).rfind('\\') + 1);
        SCOPED_TRACE(file);
        const std::string original = machine.readFile(catalog);
        // What the medium gives without that catalog: the answer for a
        // catalog that does not load.
        ASSERT_EQ(simwin::deleteFile(catalog), 0u);
        const Outcome missing = RunFor(file + ": missing (the answer expected)");
        ASSERT_FALSE(missing.boxes.empty());
        machine.writeFile(catalog, original);
        ASSERT_NE(RunFor(file + ": as it is").boxes, missing.boxes) << "the catalog matters to the session";

        const std::pair<std::string, std::string> cases[] = {
            {file + ": 10,000 uses of a 100,000-character entity",
             Hostile(original, "<Note>" + References(10000) + "</Note>")},
            {file + ": 100 uses in one element", Hostile(original, "<Note>" + References(100) + "</Note>")},
            {file + ": 1,000 uses in one attribute",
             Hostile(original, "<Location LocationID=\"999\" Path=\"" + References(1000) + "\"/>")},
        };
        for (const auto& [name, text] : cases) {
            SCOPED_TRACE(name);
            machine.writeFile(catalog, text);
            const Outcome o = RunFor(name);
            EXPECT_EQ(o.boxes, missing.boxes);
            EXPECT_EQ(o.log, missing.log);
            EXPECT_EQ(o.report, missing.report);
        }
        machine.writeFile(catalog, original);
    }
}

// Values of megabytes that libxml2's limits let through: the whole value
// reaches the log and the report (every field reads the same text, entities
// replaced once), a window shows its beginning.
TEST_F(HostileDataFiles, ALongValueWithinTheLimitsIsReadOnceAndShownCut) {
    const std::string nearLimit(99 * 100000, 'A');  // 99 uses of the entity
    const std::string literal(10 * 1024 * 1024, 'B');
    const std::pair<std::string, std::pair<std::string, std::string>> scripts[] = {
        {"patchScript.xml: 99 uses in one <exe> (9.9 MB, within the limit)",
         {WithEntity("PatchScript", Script(References(99))), nearLimit}},
        {"patchScript.xml: a literal 10 MB <exe>", {Script(literal), literal}},
    };
    for (const auto& [name, file] : scripts) {
        SCOPED_TRACE(name);
        const auto& [script, value] = file;
        machine.writeFile(kScriptFile, script);
        const Outcome o = RunFor(name);
        ASSERT_EQ(o.boxes.size(), 1u);
        EXPECT_EQ(o.boxes[0],
                  "wxMessageDialog|ZARBDST|default:OK|"
                  "Total Patches: 1\nInstalled Patches: 0\nNon-Applicable Patches: 0\nMissing Patches: 1\n"
                  "Status: As of March 7, 2007 this machine is NOT patched.\n\n"
                  "If you have already patched your system with this version of ZARBDST\n"
                  "and still receive this message, contact the Halvorn System Support Center");
        EXPECT_NE(o.log.find("  Checking " + value + "\r\n"), std::string::npos);
        EXPECT_NE(o.log.find("  No verification info found - " + value + " not found in mssecure.xml\r\r\n"),
                  std::string::npos);
        EXPECT_NE(o.report.find("  MS07-099 (" + value + ")\r\r\n"), std::string::npos);
    }

    // The approval text of the content file goes into the summary box: the
    // box shows its first thousand characters, the report all of it.
    machine.writeFile(kContentFile, "2007.03 (Q1)\r\n" + literal + "\r\n");
    machine.writeFile(kScriptFile, Expected("medium/Data/patchScript.xml"));
    const Outcome o = RunFor("content.info: a literal 10 MB approval line");
    ASSERT_EQ(o.boxes.size(), 1u);
    const std::string head =
        "wxMessageDialog|ZARBDST|default:OK|Total Patches: 16\nInstalled Patches: 4\n"
        "Non-Applicable Patches: 5\nMissing Patches: 7\nStatus: As of ";
    EXPECT_EQ(o.boxes[0].substr(0, head.size()), head);
    const size_t shownBefore = head.size() - std::string("wxMessageDialog|ZARBDST|default:OK|").size();
    EXPECT_EQ(o.boxes[0].substr(head.size()), std::string(1000 - shownBefore, 'B') + "\xE2\x80\xA6")
        << "the box's first 1,000 characters, then an ellipsis";
    EXPECT_NE(o.report.find("ZARBDST Inventory Report - Approved Patches through " + literal + "\r\r\n"),
              std::string::npos);
}

}  // namespace
