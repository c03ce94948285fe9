// The catalog index against the queries it stands for: on fixture catalogs
// (duplicates, odd ids, both id attributes, ids and names outside ASCII,
// entries without their keys, entries written by entities, the media of the
// other tests), every look-up
// is made both ways, with every value the catalog holds and odd ones
// besides, and must give the same answer: the same node, the same copies,
// or the same error.
#include "catalog_index.h"

#include "data_files.h"
#include "large_medium.h"
#include "query_helpers.h"
#include "simwin/test_machine.h"
#include "substring_search.h"
#include "test_helpers.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace zarbpatch;
using zarbpatch::test_support::ContainsFolded;
using zarbpatch::test_support::FindNodeBySubstring;
using zarbpatch::test_support::FindNodesBySubstring;
using zarbpatch::test_support::RaisedNumber;

std::string hostFile(const std::string& relative) {
    std::ifstream in(simwin::testing::sourceDir() + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << relative;
    return bytes.str();
}

const char* const kCatalogs[] = {
    "zarbpatch/tests/fixtures/catalogs/duplicates.xml", "zarbpatch/tests/fixtures/catalogs/odd_ids.xml",
    "zarbpatch/tests/fixtures/catalogs/names.xml",      "zarbpatch/tests/fixtures/catalogs/unnamed_patch.xml",
    "zarbpatch/tests/fixtures/catalogs/entities.xml",   "zarbpatch/tests/fixtures/Data/mssecure.xml",
    "zarbpatch/tests/fixtures/Data/zarbsecure.xml",     "zarbpatch/tests/fixtures/medium/Data/mssecure.xml",
    "examples/zarbpatch/medium/Data/mssecure.xml",      "examples/zarbpatch/medium/Data/zarbsecure.xml",
};

// Values no catalog holds that a look-up may still be asked for.
const char* const kOddValues[] = {
    "",
    " ",
    "0",
    "-0",
    "+0",
    "012",
    "12",
    " 12",
    "12.0",
    "12.",
    ".5",
    "0.5",
    "1e2",
    "100",
    "NaN",
    "Infinity",
    "abc",
    "ABC",
    "?",
    "'",
    "\"",
    "' or '1'='1",
    "7",
    "007",
    " 7",
    "99999999999999999999",
    "\xc3\xa9",
    "\xc3\x89",
    "Windows XP Service Pack 2",
    "windows xp service pack 2",
};

// Every attribute value of the document, and the odd ones.
std::set<std::string> probeValues(const XmlDocument& catalog) {
    std::set<std::string> values(std::begin(kOddValues), std::end(kOddValues));
    for (const XmlNode a : catalog.selectNodes("//@*")) values.insert(a.text());
    return values;
}

// Parts of every path and patch name: the whole, in other cases, pieces of
// it, and parts no catalog holds.
std::set<std::string> probeParts(const XmlDocument& catalog) {
    std::set<std::string> parts = {"",
                                   "e",
                                   "ex",
                                   "exe",
                                   ".EXE",
                                   "zzz",
                                   "kb",
                                   "\xc3\xa9",
                                   "\xc3\x89t\xc3\x89",
                                   "Caf\xc3\x89",
                                   "\xd0\xbe\xd0\xb1\xd0\xbd",
                                   "x86",
                                   "no such installer.exe"};
    for (const XmlNode a : catalog.selectNodes("//@Path | //@PatchName")) {
        const std::string text = a.text();
        parts.insert(text);
        std::string lower = text, upper = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        parts.insert(lower);
        parts.insert(upper);
        for (const size_t length : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{12}}) {
            if (text.size() < length) continue;
            parts.insert(text.substr(0, length));
            parts.insert(text.substr(text.size() - length));
            parts.insert(text.substr((text.size() - length) / 2, length));
        }
        parts.insert(text + "x");
    }
    return parts;
}

// The answer of a look-up that gives one node: the node, or the error.
struct One {
    XmlNode node;
    long error = 0;
};
template <class Call>
One one(Call call) {
    One answer;
    answer.error = RaisedNumber([&] { answer.node = call(); });
    return answer;
}

// The answer of a look-up that gives a list: its nodes (or their markup,
// for copies), or the error.
struct Many {
    std::vector<XmlNode> nodes;
    std::vector<std::string> markup;
    long error = 0;
};
template <class Call>
Many many(Call call) {
    Many answer;
    answer.error = RaisedNumber([&] {
        for (const XmlNode n : call()) {
            answer.nodes.push_back(n);
            answer.markup.push_back(n.xml());
        }
    });
    return answer;
}

void expectSame(const One& literal, const One& indexed, const std::string& what) {
    EXPECT_EQ(indexed.error, literal.error) << what;
    EXPECT_TRUE(indexed.node == literal.node)
        << what << ": the index answered " << (indexed.node ? indexed.node.xml() : "none") << ", the query "
        << (literal.node ? literal.node.xml() : "none");
}

bool plainNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool quotable(const std::string& text) { return text.find('\'') == std::string::npos; }

// Each part looked up by path and by name, through the index and literally;
// the number of answers found (locations and patch copies).
size_t expectPartSearchesAsTheQueries(const XmlDocument& catalog, const CatalogIndex& index,
                                      const std::set<std::string>& parts) {
    size_t found = 0;
    for (const std::string& part : parts) {
        const std::string trace = "part \"" + part.substr(0, 60) + "\"";
        const One literal =
            one([&] { return FindNodeBySubstring(catalog.selectNodes("//Location"), "@Path", part, "@LocationID"); });
        expectSame(literal, one([&] { return index.LocationIdByPath(part); }), trace + ": location by path");
        found += literal.node ? 1 : 0;

        const Many copies =
            many([&] { return FindNodesBySubstring(catalog.selectNodes("//Patch"), "@PatchName", part, "."); });
        const Many indexedCopies = many([&] { return index.PatchCopiesByName(part); });
        EXPECT_EQ(indexedCopies.error, copies.error) << trace;
        EXPECT_EQ(indexedCopies.markup, copies.markup) << trace << ": patches by name";
        for (const XmlNode& copy : indexedCopies.nodes) {
            EXPECT_TRUE(copy.parentNode().selectNodes("//Location").length() == 0) << "a copy, not the catalog's";
        }
        found += copies.markup.size();
    }
    return found;
}

TEST(CatalogIndex, AnswersAsTheQueriesOnEveryFixtureCatalog) {
    simwin::testing::TempMachine machine;
    size_t lookUps = 0;
    for (const char* file : kCatalogs) {
        SCOPED_TRACE(file);
        XmlDocument catalog;
        catalog.setPreserveWhiteSpace(true);
        ASSERT_TRUE(catalog.loadXML(hostFile(file))) << catalog.parseErrorReason();
        const CatalogIndex& index = IndexOf(catalog);

        for (const std::string& value : probeValues(catalog)) {
            const XPathVariables id = {{"id", value}};
            const std::string trace = "value \"" + value + "\"";

            const Many patches =
                many([&] { return catalog.selectNodes("//Patch[@PatchLocationID = number($id)]", id); });
            const Many indexedPatches = many([&] { return index.PatchesAtLocation(value); });
            EXPECT_EQ(indexedPatches.error, patches.error) << trace;
            EXPECT_TRUE(indexedPatches.nodes == patches.nodes) << trace << ": patches at location";
            if (plainNumber(value)) {
                // The id goes into the query unquoted.
                EXPECT_TRUE(many([&] {
                                return catalog.selectNodes("//Patch[@PatchLocationID=" + value + "]");
                            }).nodes == patches.nodes)
                    << trace;
            }

            const One change = one([&] {
                return catalog.selectSingleNode("//FileChange[@FileChangeID = $id or @SFileChangeID = $id]", id);
            });
            expectSame(change, one([&] { return index.FileChange(value); }), trace + ": file change");
            const One location = one([&] { return catalog.selectSingleNode("//Location[@LocationID = $id]", id); });
            expectSame(location, one([&] { return index.Location(value); }), trace + ": location");
            const One servicePack =
                one([&] { return catalog.selectSingleNode("//ServicePack[@Name = $id]/@ServicePackID", id); });
            expectSame(servicePack, one([&] { return index.ServicePackId(value); }), trace + ": service pack");
            if (quotable(value)) {
                // The value between single quotes, as it goes into the query text.
                const std::string q = "'" + value + "'";
                expectSame(change, one([&] {
                               return catalog.selectSingleNode("//FileChange[@FileChangeID = " + q +
                                                               " or @SFileChangeID = " + q + "]");
                           }),
                           trace + ": quoted file change");
                expectSame(location,
                           one([&] { return catalog.selectSingleNode("//Location[@LocationID = " + q + "]"); }),
                           trace + ": quoted location");
                expectSame(servicePack, one([&] {
                               return catalog.selectSingleNode("//ServicePack[@Name = " + q + "]/@ServicePackID");
                           }),
                           trace + ": quoted service pack");
            }
            lookUps += 4;
        }

        const std::set<std::string> parts = probeParts(catalog);
        expectPartSearchesAsTheQueries(catalog, index, parts);
        lookUps += 2 * parts.size();
    }
    EXPECT_GT(lookUps, 2000u) << "every catalog probed";
}

// Texts longer than the index's short ones (SubstringIndex::kShortText),
// kept folded beside the bitmap of their pieces, mixed with short ones: every search answers as the literal one, the
// first match in document order included (a long text before a short one and after it).
TEST(CatalogIndex, LongTextsAnswerAsTheQueries) {
    const size_t limit = SubstringIndex::kShortText;
    const auto filler = [](size_t length, char seed) {
        std::string text;
        for (size_t i = 0; text.size() < length; ++i) text += static_cast<char>('a' + (seed + i * 7) % 26);
        return text.substr(0, length);
    };
    struct Entry {
        std::string path;
        std::string name;
    };
    const std::vector<Entry> entries = {
        {filler(limit + 1, 1) + "KB100.exe", "p-" + filler(limit * 3, 2) + "-KB100.EXE"},
        {"http://x/KB100.exe", "KB100.exe"},
        {"KB200.exe" + filler(limit * 20, 3), "kb200.exe"},
        {filler(limit - 9, 4) + "kb300.EXE", filler(limit + 100, 5) + "Kb300.exe" + filler(10, 6)},
        {filler(limit * 4, 7) + "caf\xc3\x89-KB400.exe" + filler(limit, 8), "caf\xc3\xa9-kb400.exe"},
        {filler(limit * 2, 9), filler(limit * 2, 9)},
        {"short", "short"},
    };
    std::string xml = "<C>";
    for (size_t i = 0; i < entries.size(); ++i) {
        xml += "<Location LocationID=\"" + std::to_string(i) + "\" Path=\"" + entries[i].path + "\"/>";
        xml += "<Patch PatchName=\"" + entries[i].name + "\" PatchLocationID=\"" + std::to_string(i) + "\"/>";
    }
    XmlDocument catalog;
    ASSERT_TRUE(catalog.loadXML(xml + "<Location LocationID=\"99\"/></C>")) << catalog.parseErrorReason();
    const CatalogIndex& index = IndexOf(catalog);

    std::set<std::string> parts = {"",
                                   "k",
                                   "kb",
                                   "kb1",
                                   "KB100.exe",
                                   "kb200",
                                   "KB300.EXE",
                                   "Caf\xc3\xa9-kb400",
                                   "KB400.exe",
                                   "short",
                                   "zzz",
                                   "exe",
                                   filler(50, 9),
                                   filler(limit * 2, 9),
                                   filler(limit * 2 + 1, 9),
                                   filler(3, 4)};
    for (const Entry& e : entries) {
        for (const std::string& text : {e.path, e.name}) {
            parts.insert(text.substr(text.size() / 2, 40));
            parts.insert(text.substr(text.size() > 12 ? text.size() - 12 : 0));
        }
    }
    const size_t found = expectPartSearchesAsTheQueries(catalog, index, parts);
    EXPECT_GT(found, 40u) << "the parts are found, long texts among them";
    EXPECT_EQ(index.LocationIdByPath("kb100.EXE").text(), "0") << "the long text comes first";
    EXPECT_EQ(index.LocationIdByPath("kb300.exe").text(), "3");
    EXPECT_EQ(index.PatchCopiesByName("KB100.exe").length(), 2);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The catalog on which the long texts' filter helps least: paths and names
// that hold every three-character piece of the installers' names but not the
// names (LargeMedium::PieceHoldingPath: its first 4,000 characters hold the
// pieces of installers 0 to 99), some of them with one name once, at their
// end, near it or at their start, in another case, or a name with letters
// outside ASCII in another case. The filter lets every long text through for
// every name, and every search answers as the literal one: the same first
// location, the same patches in the same order.
TEST(CatalogIndex, TextsHoldingEveryPieceOfANameAnswerAsTheQueries) {
    using zarbpatch::test_support::LargeMedium;
    const auto installer = &LargeMedium::Installer;
    const std::string pieces = LargeMedium::PieceHoldingPath(0, 4000);
    // "Mise-à-jour-KB100004.exe", and its pieces in capitals without it.
    const std::string accented = "Mise-\xc3\xa0-jour-KB100004.exe";
    const std::string accentedPieces = pieces + "MISE-\xc3\x80-JOUR-KB100-004.EXE/";
    struct Entry {
        std::string path;
        std::string name;
    };
    const std::vector<Entry> entries = {
        {pieces, pieces + "/"},
        {pieces + lower(installer(7)), accentedPieces},
        {accentedPieces + upper(installer(3)) + "/setup", pieces + "MISE-\xc3\x80-JOUR-KB100004.EXE"},
        {pieces.substr(0, 2000) + installer(5), installer(5)},
        {accentedPieces + "mise-\xc3\x80-jour-kb100004.exe", upper(installer(9)) + pieces},
        {installer(7) + pieces, pieces + "KB100009\xc3\x97"},
        {pieces + installer(3), pieces + lower(installer(3)) + "/"},
    };
    std::string xml = "<C>";
    for (size_t i = 0; i < entries.size(); ++i) {
        xml += "<Location LocationID=\"" + std::to_string(i) + "\" Path=\"" + entries[i].path + "\"/>";
        xml += "<Patch PatchName=\"" + entries[i].name + "\" PatchLocationID=\"" + std::to_string(i) + "\"/>";
    }
    XmlDocument catalog;
    ASSERT_TRUE(catalog.loadXML(xml + "</C>")) << catalog.parseErrorReason();

    // The shape: every long text that does not hold an installer's name
    // holds each of its pieces, and the text of the accented name's pieces
    // each of those.
    const auto holdsEveryPiece = [](const std::string& text, const std::string& name) {
        const std::string foldedText = FoldCase(text), folded = FoldCase(name);
        for (size_t at = 0; at + 3 <= folded.size(); ++at) {
            if (foldedText.find(folded.substr(at, 3)) == std::string::npos) return false;
        }
        return true;
    };
    size_t nearMisses = 0;
    for (const Entry& e : entries) {
        for (const std::string& text : {e.path, e.name}) {
            if (text.size() <= SubstringIndex::kShortText) continue;
            for (int b = 0; b < 100; ++b) {
                if (ContainsFolded(text, FoldCase(installer(b)))) continue;
                ASSERT_TRUE(holdsEveryPiece(text, installer(b))) << installer(b);
                ++nearMisses;
            }
        }
    }
    EXPECT_EQ(nearMisses, 12 * 100u - 6) << "12 long texts, 6 of them holding a name";
    EXPECT_TRUE(holdsEveryPiece(accentedPieces, accented));
    EXPECT_FALSE(ContainsFolded(accentedPieces, FoldCase(accented)));

    std::set<std::string> parts = {"",
                                   "w",
                                   "kb",
                                   "-kb",
                                   accented,
                                   upper(accented),
                                   "MISE-\xc3\x80-JOUR-KB100004.EXE",
                                   "mise-\xc3\xa0-jour-kb100004.exe",
                                   "kb100009\xc3\x97",
                                   "KB100009\xc3\xb7",  // ÷ is no letter: it stays apart from ×
                                   "windowsxp-kb123-456-x86-enu.exe/",
                                   pieces,
                                   pieces + "/",
                                   pieces + "//"};
    for (int b = 0; b < 100; ++b) parts.insert(installer(b));
    for (const int b : {3, 5, 7, 9}) {
        parts.insert(lower(installer(b)));
        parts.insert(upper(installer(b)));
    }
    for (const Entry& e : entries) {
        for (const std::string& text : {e.path, e.name}) {
            parts.insert(text.substr(0, 31));
            parts.insert(text.substr(text.size() > 31 ? text.size() - 31 : 0));
        }
    }
    const size_t found = expectPartSearchesAsTheQueries(catalog, IndexOf(catalog), parts);
    EXPECT_GT(found, 50u) << "the names are found where they are";
    const CatalogIndex& index = IndexOf(catalog);
    EXPECT_EQ(index.LocationIdByPath(installer(7)).text(), "1") << "at the end of a long text, in lower case";
    EXPECT_EQ(index.LocationIdByPath(accented).text(), "4");
    EXPECT_EQ(index.PatchCopiesByName(accented).length(), 1);
    EXPECT_EQ(index.PatchCopiesByName("kb100009\xc3\xb7").length(), 0);
    EXPECT_TRUE(index.LocationIdByPath(installer(0)).isNone());
}

// Each text is read and folded once, when the index is made, however many
// searches follow, the long ones (kept with the bitmap of their pieces)
// as the short ones.
TEST(SubstringIndex, ReadsEachTextOnce) {
    using zarbpatch::test_support::LargeMedium;
    const std::string pieces = LargeMedium::PieceHoldingPath(0, 4000);
    const std::vector<std::optional<std::string>> texts = {pieces, LargeMedium::Installer(3), std::nullopt,
                                                           pieces + lower(LargeMedium::Installer(3)), "short"};
    size_t reads = 0;
    const SubstringIndex index(texts.size(), [&](size_t i) {
        ++reads;
        return texts[i];
    });
    ASSERT_EQ(reads, texts.size());
    for (int b = 0; b < 100; ++b) {
        const std::string name = LargeMedium::Installer(b);
        EXPECT_EQ(index.all(name), b == 3 ? std::vector<size_t>({1, 3}) : std::vector<size_t>()) << name;
        EXPECT_EQ(index.first(upper(name)), b == 3 ? 1 : SubstringIndex::kMissing) << name;
    }
    EXPECT_EQ(index.all("KB"), std::vector<size_t>({0, 1, 3}));
    EXPECT_EQ(index.firstMissing(), 2u);
    EXPECT_EQ(reads, texts.size()) << "no text read again by a search";
}

// What the index must tell apart, shown on the fixtures: were any of these
// answered by a plainer rule (the last node, text instead of numbers, one
// id attribute), the look-up would differ from its query.
TEST(CatalogIndex, FixturesHoldTheCasesThatTellRulesApart) {
    XmlDocument duplicates;
    ASSERT_TRUE(duplicates.loadXML(hostFile("zarbpatch/tests/fixtures/catalogs/duplicates.xml")));
    const CatalogIndex& d = IndexOf(duplicates);
    EXPECT_EQ(d.Location("20").selectSingleNode("@Path").text(),
              "http://download.example/KB835732/WindowsXP-KB835732-x86-ENU.exe");
    EXPECT_EQ(d.PatchesAtLocation("20").length(), 2) << "020 is 20";
    EXPECT_EQ(d.FileChange("101").selectSingleNode("@Version").text(), "1.0.0.1") << "by SFileChangeID, first";
    EXPECT_EQ(d.FileChange("100").selectSingleNode("@Version").text(), "1.0.0.2");
    EXPECT_EQ(d.ServicePackId("Windows XP Service Pack 2").text(), "72") << "the first that has a number";
    EXPECT_EQ(d.LocationIdByPath("KB835732-X86-enu").text(), "20");
    EXPECT_EQ(d.PatchCopiesByName("KB835732-X86-enu").length(), 2);

    XmlDocument odd;
    ASSERT_TRUE(odd.loadXML(hostFile("zarbpatch/tests/fixtures/catalogs/odd_ids.xml")));
    const CatalogIndex& o = IndexOf(odd);
    std::vector<std::string> names;
    for (const XmlNode p : o.PatchesAtLocation(" 012 ")) names.push_back(p.selectSingleNode("@PatchName").text());
    EXPECT_EQ(names, (std::vector<std::string>{"p12", "p012", "p 12", "p12.00"}));
    EXPECT_EQ(o.PatchesAtLocation("0").length(), 2) << "-0 is 0";
    EXPECT_EQ(o.PatchesAtLocation("abc").length(), 0) << "no number equals NaN";
    EXPECT_EQ(o.PatchesAtLocation("").length(), 0);
    EXPECT_EQ(o.FileChange("7").selectSingleNode("@Version").text(), "2") << "ids are text";
    EXPECT_EQ(o.FileChange("").selectSingleNode("@Version").text(), "3");
    EXPECT_EQ(o.LocationIdByPath("kb1").text(), "012") << "the first of KB1, KB10 ... KB14";
    EXPECT_TRUE(o.LocationIdByPath("KB11.exe").isNone()) << "found, without an id";

    XmlDocument names_;
    ASSERT_TRUE(names_.loadXML(hostFile("zarbpatch/tests/fixtures/catalogs/names.xml")));
    const CatalogIndex& n = IndexOf(names_);
    EXPECT_EQ(n.LocationIdByPath("caf\xc3\xa9\\setup").text(), "1") << "Latin-1 letters in any case";
    EXPECT_EQ(n.LocationIdByPath("kb3003.exe").text(), "7") << "o:Location is another element";
    EXPECT_EQ(n.LocationIdByPath("kb3008.exe").text(), "8") << "at any depth";
    EXPECT_EQ(RaisedNumber([&] { n.LocationIdByPath("kb3009.exe"); }), kErrObjectNotSet)
        << "a Location of another namespace is never found, and Location 5 has no path";
}

TEST(CatalogIndex, EntriesWrittenByEntitiesAreIndexed) {
    XmlDocument catalog;
    ASSERT_TRUE(catalog.loadXML(hostFile("zarbpatch/tests/fixtures/catalogs/entities.xml")))
        << catalog.parseErrorReason();
    const CatalogIndex& index = IndexOf(catalog);
    EXPECT_EQ(index.LocationIdByPath("kb5002-X86").text(), "41");
    EXPECT_EQ(index.LocationIdByPath("KB5001").text(), "40");
    EXPECT_EQ(index.PatchesAtLocation("41").length(), 1);
    EXPECT_EQ(index.FileChange("41").selectSingleNode("@Version").text(), "1.0");
    EXPECT_EQ(index.ServicePackId("Windows KB5002").text(), "41");
    EXPECT_TRUE(index.Location("40") == catalog.selectNodes("//Location").item(0)) << "the first of the two";
}

TEST(CatalogIndex, ChangesToTheCatalogReachTheIndex) {
    XmlDocument catalog;
    ASSERT_TRUE(
        catalog.loadXML("<C><Location LocationID='1' Path='a/KB1.exe'/><Patch PatchName='KB1.exe' "
                        "PatchLocationID='1'/></C>"));
    EXPECT_EQ(IndexOf(catalog).Location("1").selectSingleNode("@Path").text(), "a/KB1.exe");
    catalog.selectSingleNode("//Location/@LocationID").setText("2");
    EXPECT_TRUE(IndexOf(catalog).Location("1").isNone());
    EXPECT_EQ(IndexOf(catalog).Location("2").selectSingleNode("@Path").text(), "a/KB1.exe");

    const XmlNode patch = catalog.createElement("Patch");
    const XmlNode id = catalog.createAttribute("PatchLocationID");
    id.setText("2");
    patch.setNamedItem(id);
    catalog.documentElement().appendChild(patch);
    EXPECT_EQ(IndexOf(catalog).PatchesAtLocation("2").length(), 1);

    ASSERT_TRUE(catalog.loadXML("<C/>"));
    EXPECT_TRUE(IndexOf(catalog).Location("2").isNone()) << "a new load, a new index";
}

}  // namespace
