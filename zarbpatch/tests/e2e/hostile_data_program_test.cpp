// ZarbPatch with hostile data files, end to end: a data file whose entity
// references would add more than their bound (in element content or in
// attribute values alike), or that uses an entity it does not declare, is
// one that does not load, and a data file that does not load ends the
// verification with the reason in the log; a value of megabytes within the
// bounds is read once, kept whole in the log and the report, and shown cut;
// a catalog near the size limit with long texts verifies as the medium's
// does; attribute defaults of a document type give the verdicts of the
// attributes written out; an element of 200,000 attributes and a deep nest
// behind a document type or in UTF-16 end the load in seconds, with the
// reason. Each run is the real program as a child of this test, whose peak
// memory (the largest of simwin run and the program it waits for) and
// processor time are read from wait4 and bounded generously; the time of
// each run is printed, never judged.
#include "program_fixture.h"

#include "simwin/files.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace zarbpatch::test_support;

constexpr long kPeakBoundKb = 200 * 1024;
// A catalog of 50 MB is read whole and held as a tree.
constexpr long kLargeCatalogPeakBoundKb = 300 * 1024;
// Processor time, which another program's load leaves alone: the issue's
// runs took from 15 s to more than 11 minutes.
constexpr double kCpuBoundSeconds = 30;

const char* const kSession =
    "End User License Agreement => I Accept\n"
    "once window ZARBDST => Verify\n"
    "once window ZARBDST => close\n";

const char* const kScriptFile = "C:\\ZarbMedia\\Data\\patchScript.xml";
const char* const kPublicCatalog = "C:\\ZarbMedia\\Data\\mssecure.xml";
const char* const kOwnCatalog = "C:\\ZarbMedia\\Data\\zarbsecure.xml";
const char* const kContentFile = "C:\\ZarbMedia\\Data\\content.info";

// A document whose internal entity e holds that many characters.
std::string WithEntity(const std::string& root, const std::string& body, size_t characters = 100000) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY e \"" + std::string(characters, 'A') + "\">]>\n" +
           body + "\n";
}

std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string References(int uses) { return Repeated("&e;", uses); }

std::string ExternalDtd(const std::string& root) { return "<!DOCTYPE " + root + " SYSTEM \"file:///etc/passwd\">\n"; }

// A patch script of one bulletin whose one patch installs exe.
std::string Script(const std::string& exe, const std::string& bulletin = "MS07-099") {
    return "<PatchScript><Bulletin BulletinID=\"" + bulletin +
           "\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>" + exe +
           "</exe></patch></OS></Bulletin></PatchScript>";
}

// The medium's catalog with a document type put before its root and
// elements added at the start of the root.
std::string Amended(const std::string& catalog, const std::string& doctype, const std::string& elements) {
    const std::string root = "<BulletinDatastore>";
    std::string text = catalog;
    const size_t at = text.find(root);
    text.replace(at, root.size(), doctype + root + elements);
    return text;
}

// The medium's catalog with the entity declared and elements added that use
// it: were it loaded at all, its entries would answer as they do in a good
// run.
std::string Hostile(const std::string& catalog, const std::string& elements, size_t characters = 100000) {
    return Amended(catalog, "<!DOCTYPE BulletinDatastore [<!ENTITY e \"" + std::string(characters, 'A') + "\">]>\n",
                   elements);
}

const char* const kEmptySummaryBox = "wxMessageDialog|ZARBDST|default:OK|";
const char* const kBound = "Entity references would add more than 16777216 characters to the document (line ";
const char* const kTooDeep = "Elements nest more than 256 deep (line ";
const char* const kExternalDtd =
    "The document type names the external DTD \"file:///etc/passwd\", which is not read: its defaults and entities "
    "would be lost (line ";

// Every occurrence of from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The reason the log gives for a file that did not load: the rest of its
// event line after ": Error loading FILE: ", "" when there is none.
std::string NotLoadedReason(const std::string& log, const std::string& file) {
    const std::string head = ": Error loading " + file + ": ";
    const size_t at = log.find(head);
    if (at == std::string::npos) return "";
    const size_t end = log.find("\r\r\n", at);
    return log.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
}

// The entries of the report's sections: "Missing Patches" -> {"  MS07-013 (KB...)", ...}.
std::map<std::string, std::set<std::string>> ReportSections(const std::string& report) {
    std::map<std::string, std::set<std::string>> sections;
    std::string current;
    size_t start = 0;
    for (size_t end = report.find("\r\r\n"); end != std::string::npos; end = report.find("\r\r\n", start)) {
        const std::string line = report.substr(start, end - start);
        start = end + 3;
        for (const char* heading :
             {"Installed Patches (", "Non-Applicable Patches (", "Missing Patches (", "Status Unknown ("}) {
            if (line.rfind(heading, 0) == 0) current = std::string(heading).substr(0, std::string(heading).find(" ("));
        }
        if (!current.empty() && line.rfind("  MS", 0) == 0) sections[current].insert(line);
    }
    return sections;
}

class HostileDataFiles : public ZarbPatchProgram {
protected:
    // The session as a child of this process, its peak memory from wait4.
    simwin::testing::ChildUsage RunMeasured(const std::string& name, long peakBoundKb = kPeakBoundKb) {
        machine.writeFile("C:\\ui.script", kSession);
        simwin::testing::ChildUsage m;
        const uint32_t code = simwin::testing::runHost(
            {simwin::testing::binDir() + "/simwin", "run", "--cwd", "C:\\", "--", std::string("\"") + kProgram + "\""},
            {"SIMWIN_UI_SCRIPT=" + machine.host("C:\\ui.script")}, nullptr, nullptr, {}, &m);
        EXPECT_EQ(code, 0u) << name;
        std::printf("[ hostile  ] %-66s %6.2f s (processor %6.2f s)  peak %4ld MB\n", name.c_str(), m.wallSeconds,
                    m.cpuSeconds, m.peakKilobytes / 1024);
        EXPECT_LT(m.peakKilobytes, peakBoundKb) << name;
        EXPECT_LT(m.cpuSeconds, kCpuBoundSeconds) << name;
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
    Outcome RunFor(const std::string& name, long peakBoundKb = kPeakBoundKb) {
        const size_t before = Journal().size();
        RunMeasured(name, peakBoundKb);
        return Take(before);
    }

    // A run that ended on a data file that did not load: the click's box
    // is empty, no bulletin was verified, no report was written, and the
    // log names the file; the reason it gives.
    std::string ExpectNotLoaded(const Outcome& o, const std::string& file) {
        EXPECT_EQ(o.boxes, Strings{kEmptySummaryBox});
        EXPECT_EQ(o.log.find("Verifying "), std::string::npos);
        EXPECT_EQ(o.report, "") << "no report";
        const std::string reason = NotLoadedReason(o.log, file);
        EXPECT_NE(reason, "") << o.log.substr(0, 2000);
        return reason;
    }
};

TEST_F(HostileDataFiles, APatchScriptBeyondTheLimitsIsOneThatDoesNotLoad) {
    struct Case {
        const char* name;
        std::string script;
        std::string reason;  // how the log's reason begins
    };
    const std::string bulletin =
        "<OS ver=\"Windows XP\" sp=\"Service Pack 2\"><patch><exe>a.exe</exe></patch></OS></Bulletin>\n";
    const Case cases[] = {
        {"patchScript.xml: 10,000 uses of a 100,000-character entity",
         WithEntity("PatchScript", Script(References(10000))), kBound},
        {"patchScript.xml: 200 uses in one <exe>", WithEntity("PatchScript", Script(References(200))), kBound},
        {"patchScript.xml: 1,000 uses in one attribute", WithEntity("PatchScript", Script("a.exe", References(1000))),
         kBound},
        {"patchScript.xml: a 50,000-character entity as an attribute of 10,000 elements",
         WithEntity("PatchScript", "<PatchScript>" + Repeated("<x a=\"&e;\"/>", 10000) + "</PatchScript>", 50000),
         kBound},
        {"patchScript.xml: BulletinID=\"&e;N\" of 2,000 bulletins",
         WithEntity("PatchScript",
                    "<PatchScript>\n" + Repeated("<Bulletin BulletinID=\"&e;N\">" + bulletin, 2000) + "</PatchScript>",
                    50000),
         kBound},
        {"patchScript.xml: elements nested 8,000,000 deep (56 MB)",
         "<PatchScript>" + Repeated("<a>", 8000000) + Repeated("</a>", 8000000) + "</PatchScript>", kTooDeep},
        {"patchScript.xml: an entity of an external DTD in <switches>",
         "<?xml version=\"1.0\"?>\n" + ExternalDtd("PatchScript") +
             "<PatchScript><Bulletin BulletinID=\"MS07-099\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\">"
             "<patch><exe>KB910011.exe</exe><switches>&quiet;</switches></patch></OS></Bulletin></PatchScript>\n",
         std::string(kExternalDtd) + "2)."},
        {"patchScript.xml: an entity declared nowhere in <switches>",
         "<?xml version=\"1.0\"?>\n"
         "<PatchScript><Bulletin BulletinID=\"MS07-099\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\">"
         "<patch><exe>KB910011.exe</exe><switches>&quiet;</switches></patch></OS></Bulletin></PatchScript>\n",
         "The entity \"quiet\" is not declared in the document (line 2)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.writeFile(kScriptFile, c.script);
        const Outcome o = RunFor(c.name);
        // The run ends before its summary: the log says which file and why
        // (the status line says the same), and the box of the click is empty.
        const std::string reason = ExpectNotLoaded(o, "patchScript.xml");
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
    }
}

TEST_F(HostileDataFiles, ACatalogBeyondTheLimitsIsOneThatDoesNotLoad) {
    for (const char* catalog : {kPublicCatalog, kOwnCatalog}) {
        const std::string file = std::string(catalog).substr(std::string(catalog).rfind('\\') + 1);
        SCOPED_TRACE(file);
        const std::string original = machine.readFile(catalog);
        const Outcome good = RunFor(file + ": as it is");
        ASSERT_EQ(good.boxes.size(), 1u);
        ASSERT_NE(good.boxes[0], kEmptySummaryBox);

        const std::string versions = "<FileChange FileChangeID=\"99999\" Version=\"8.90.&minor;.0\"/>";
        const std::tuple<std::string, std::string, std::string> cases[] = {
            {file + ": 10,000 uses of a 100,000-character entity",
             Hostile(original, "<Note>" + References(10000) + "</Note>"), kBound},
            {file + ": 200 uses in one element", Hostile(original, "<Note>" + References(200) + "</Note>"), kBound},
            {file + ": 1,000 uses in one attribute",
             Hostile(original, "<Location LocationID=\"999\" Path=\"" + References(1000) + "\"/>"), kBound},
            {file + ": Path=\"&e;\" of 20,000 locations (50,000 characters)",
             Hostile(original, Repeated("<Location LocationID=\"999\" Path=\"&e;\"/>\n", 20000), 50000), kBound},
            {file + ": PatchName=\"&e;\" of 2,000 patches",
             Hostile(original, Repeated("<Patch PatchName=\"&e;\" PatchLocationID=\"999\"/>\n", 2000), 50000), kBound},
            {file + ": Version=\"&e;\" of 2,000 file changes",
             Hostile(original, Repeated("<FileChange FileChangeID=\"99999\" Version=\"&e;\"/>\n", 2000), 50000),
             kBound},
            {file + ": Version with an entity of an external DTD",
             Amended(original, ExternalDtd("BulletinDatastore"), versions), kExternalDtd},
            {file + ": Version with an entity declared nowhere", Amended(original, "", versions),
             "The entity \"minor\" is not declared in the document (line "},
        };
        for (const auto& [name, text, expected] : cases) {
            SCOPED_TRACE(name);
            machine.writeFile(catalog, text);
            const Outcome o = RunFor(name);
            const std::string reason = ExpectNotLoaded(o, file);
            EXPECT_EQ(reason.substr(0, expected.size()), expected);
        }
        machine.writeFile(catalog, original);
    }
}

// A catalog cut short, one that is not well-formed, and one that is absent:
// the verification says which did not load and why, or (the program's own
// catalog absent) goes on without it; in no case is a patch that the good
// catalogs find missing reported not applicable.
TEST_F(HostileDataFiles, ABrokenCatalogChangesNoVerdict) {
    const Outcome good = RunFor("both catalogs as they are");
    const auto goodSections = ReportSections(good.report);
    ASSERT_FALSE(goodSections.at("Missing Patches").empty());

    for (const char* catalog : {kPublicCatalog, kOwnCatalog}) {
        const std::string file = std::string(catalog).substr(std::string(catalog).rfind('\\') + 1);
        const std::string original = machine.readFile(catalog);
        const std::pair<std::string, std::optional<std::string>> cases[] = {
            {file + ": cut after 600 bytes", original.substr(0, 600)},
            {file + ": not well-formed", original + "<Trailing/>\n"},
            {file + ": absent", std::nullopt},
        };
        for (const auto& [name, text] : cases) {
            SCOPED_TRACE(name);
            ASSERT_EQ(simwin::deleteFile(catalog), 0u);
            if (text) machine.writeFile(catalog, *text);
            const Outcome o = RunFor(name);
            const bool goesOn = !text && file == "zarbsecure.xml";
            if (!goesOn) {
                const std::string reason = ExpectNotLoaded(o, file);
                std::printf("[ hostile  ]   log: \": Error loading %s: %s\"\n", file.c_str(), reason.c_str());
                if (!text) {
                    EXPECT_EQ(reason, "The system cannot find the file specified.");
                } else {
                    EXPECT_NE(reason.find("(line "), std::string::npos) << "the parser's message and its line";
                }
                continue;
            }
            // Its patches are looked up in mssecure.xml, which does not know
            // them: unverifiable, and to be installed; no verdict of the
            // public catalog changes.
            EXPECT_EQ(NotLoadedReason(o.log, file), "");
            const auto sections = ReportSections(o.report);
            ASSERT_EQ(o.boxes.size(), 1u);
            for (const std::string& missing : goodSections.at("Missing Patches")) {
                SCOPED_TRACE(missing);
                EXPECT_EQ(sections.count("Non-Applicable Patches")
                              ? sections.at("Non-Applicable Patches").count(missing)
                              : 0u,
                          0u);
                EXPECT_EQ(sections.at("Missing Patches").count(missing) + sections.at("Status Unknown").count(missing),
                          1u);
            }
            EXPECT_FALSE(sections.at("Status Unknown").empty());
        }
        machine.writeFile(catalog, original);
    }
}

// Attribute defaults that a data file's own document type declares read as
// the attributes written out: the same report either way. In the catalog,
// countMissingAsBadVersion="true" on every FileChgs, written out or
// defaulted (MS06-005, whose file is absent, is Missing only through it);
// in the script, sp="Service Pack 2" on every OS of this system, written
// out or defaulted (no patch of it left out).
TEST_F(HostileDataFiles, DefaultsOfTheDocumentTypeGiveTheVerdictsOfTheAttributesWrittenOut) {
    const std::string catalog = machine.readFile(kPublicCatalog);
    const std::string script = machine.readFile(kScriptFile);
    const std::string kMissing = "  MS06-005 (KB900005.exe)";
    const std::string bare = Replaced(catalog, "<FileChgs countMissingAsBadVersion=\"true\">", "<FileChgs>");
    ASSERT_NE(bare, catalog);

    machine.writeFile(kPublicCatalog, Replaced(bare, "<FileChgs>", "<FileChgs countMissingAsBadVersion=\"true\">"));
    const Outcome written = RunFor("mssecure.xml: countMissingAsBadVersion written out");
    ASSERT_EQ(written.boxes.size(), 1u);
    ASSERT_EQ(ReportSections(written.report)["Missing Patches"].count(kMissing), 1u);

    machine.writeFile(kPublicCatalog,
                      Amended(bare,
                              "<!DOCTYPE BulletinDatastore [<!ATTLIST FileChgs countMissingAsBadVersion CDATA "
                              "\"true\">]>\n",
                              ""));
    const Outcome defaulted = RunFor("mssecure.xml: countMissingAsBadVersion as the default");
    EXPECT_EQ(defaulted.boxes, written.boxes);
    EXPECT_EQ(defaulted.report, written.report);
    machine.writeFile(kPublicCatalog, catalog);

    const Outcome asItIs = RunFor("patchScript.xml as it is");
    ASSERT_EQ(asItIs.boxes.size(), 1u);
    const std::string withoutSp = Replaced(script, " sp=\"Service Pack 2\"", "");
    ASSERT_NE(withoutSp, script);
    const std::string root = "<PatchScript>";
    machine.writeFile(
        kScriptFile,
        Replaced(withoutSp, root, "<!DOCTYPE PatchScript [<!ATTLIST OS sp CDATA \"Service Pack 2\">]>\n" + root));
    const Outcome scriptDefaulted = RunFor("patchScript.xml: sp as the default");
    EXPECT_EQ(scriptDefaulted.boxes, asItIs.boxes);
    EXPECT_EQ(scriptDefaulted.report, asItIs.report);
}

// Shapes whose cost grows past their size: an element of 200,000
// attributes (libxml2 compares each with every earlier one), elements
// nested 8,000,000 deep behind a document type (read first by the entity
// check) and 4,000,000 deep in UTF-16 (56 MB each). Each ends the load at
// its start, in seconds and within a bounded peak, with its reason.
TEST_F(HostileDataFiles, CrowdedElementsAndDeepNestsEndTheLoadAtTheirStart) {
    const std::string catalog = machine.readFile(kPublicCatalog);
    const std::string script = machine.readFile(kScriptFile);
    const auto crowded = [] {
        std::string element = "<Location LocationID=\"999\" Path=\"x\"";
        for (int i = 0; i < 200000; ++i) element += " a" + std::to_string(i) + "=\"\"";
        return element + "/>";
    };
    const auto nest = [](int levels) { return Repeated("<a>", levels) + Repeated("</a>", levels); };
    // Each file is made only when written, so that this process, whose
    // image the program's measured peak starts from, stays small.
    const struct {
        std::string name;
        const char* file;
        std::function<std::string()> text;
        std::string reason;  // how the log's reason begins
    } cases[] = {
        {"mssecure.xml: 200,000 attributes on one element (2.3 MB)", kPublicCatalog,
         [&] { return Amended(catalog, "", crowded()); },
         "The element \"Location\" has more than 256 attributes (line 3)."},
        {"patchScript.xml: 200,000 attributes on one element", kScriptFile,
         [&] { return "<PatchScript>\n" + crowded() + "</PatchScript>"; },
         "The element \"Location\" has more than 256 attributes (line 2)."},
        {"patchScript.xml: 8,000,000 deep behind a document type (56 MB)", kScriptFile,
         [&] { return "<!DOCTYPE PatchScript [<!ENTITY v \"1\">]>\n<PatchScript>" + nest(8000000) + "</PatchScript>"; },
         kTooDeep},
        {"patchScript.xml: 4,000,000 deep in UTF-16 (56 MB)", kScriptFile,
         [&] { return "\xFF\xFE" + simwin::utf8ToUtf16le("<PatchScript>" + nest(4000000) + "</PatchScript>"); },
         kTooDeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        machine.writeFile(c.file, c.text());
        // A nest of 56 MB is held whole (about 100 MB at its peak) while its
        // first elements are read; read whole by the entity check, it took
        // 791 MB, in UTF-16 471 MB.
        const Outcome o = RunFor(c.name);
        const std::string file = std::string(c.file).substr(std::string(c.file).rfind('\\') + 1);
        const std::string reason = ExpectNotLoaded(o, file);
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason);
        machine.writeFile(kPublicCatalog, catalog);
        machine.writeFile(kScriptFile, script);
    }
}

// A legitimate catalog near the 64 MB limit: 1,000 locations whose paths
// are 50,000 characters each, written out (no entity), put before the
// medium's own entries, so that every search by an installer's name goes
// through them; their pieces are those of the installers' names, so none is
// passed over unread. The verification answers as with the medium's
// catalog, at a bounded peak; its time is printed.
TEST_F(HostileDataFiles, ACatalogNearTheSizeLimitVerifiesAsTheMediumsDoes) {
    const Outcome good = RunFor("mssecure.xml as it is");
    const std::string original = machine.readFile(kPublicCatalog);
    std::string locations;
    unsigned seed = 12345;
    for (int i = 0; i < 1000; ++i) {
        std::string path = "http://download.example/";
        while (path.size() < 50000) {
            // "WindowsXP-KB" + two halves of a number: every piece of an
            // installer's name is there, the name itself never.
            seed = seed * 1103515245u + 12345u;
            char segment[64];
            std::snprintf(segment, sizeof segment, "WindowsXP-KB%03u-%03u-x86-ENU.exe/", (seed >> 8) % 1000,
                          (seed >> 18) % 1000);
            path += segment;
        }
        locations += "<Location LocationID=\"" + std::to_string(90000 + i) + "\" Path=\"" + path + "\"/>\n";
    }
    const std::string large = Amended(original, "", locations);
    ASSERT_GT(large.size(), 50000000u);
    ASSERT_LT(large.size(), 64u << 20);
    machine.writeFile(kPublicCatalog, large);
    const Outcome o = RunFor("mssecure.xml with 1,000 paths of 50,000 characters (50 MB)", kLargeCatalogPeakBoundKb);
    EXPECT_EQ(o.boxes, good.boxes);
    EXPECT_EQ(o.report, good.report);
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
