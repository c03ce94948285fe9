// The query helpers on catalog fragments: searches by part of an attribute,
// copies that never reach the catalog, and InnerXml's serialized content.
#include "query_helpers.h"

#include "data_files.h"
#include "substring_search.h"
#include "test_helpers.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;
using Texts = std::vector<std::string>;
using test_support::FindNodeBySubstring;
using test_support::FindNodesBySubstring;
using test_support::RaisedNumber;

const char* const kCatalog =
    "<Catalog>"
    "<Location LocationID=\"3\" Path=\"http://x/other.exe\"/>"
    "<Location LocationID=\"12\" Path=\"http://x/WINDOWSXP-KB835732-X86-ENU.EXE\"/>"
    "<Location LocationID=\"13\" Path=\"http://y/WindowsXP-KB835732-x86-ENU.exe\"/>"
    "<Location LocationID=\"14\" Path=\"http://z/caf\xc3\x89-KB1.exe\"/>"
    "<Patch PatchName=\"a-KB1.exe\" PatchLocationID=\"1\"><AffectedProduct ProductID=\"1\"/></Patch>"
    "<Patch PatchName=\"B-kb1.EXE\" PatchLocationID=\"2\"><AffectedProduct ProductID=\"2\"/></Patch>"
    "<Patch PatchName=\"c-KB2.exe\" PatchLocationID=\"3\"/>"
    "</Catalog>";

class QueryHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        catalog.setPreserveWhiteSpace(true);
        ASSERT_TRUE(catalog.loadXML(kCatalog));
    }
    XmlDocument catalog;
};

TEST_F(QueryHelpers, FindNodeBySubstringTakesTheFirstMatchIgnoringCase) {
    const XmlNodeList locations = catalog.selectNodes(query::kLocations);
    EXPECT_EQ(FindNodeBySubstring(locations, "@Path", "windowsxp-kb835732-x86-enu.exe", "@LocationID").text(), "12")
        << "capitals in the path, small letters in the name; the first of two in document order";
    EXPECT_EQ(FindNodeBySubstring(locations, "@Path", "caf\xc3\xa9", "@LocationID").text(), "14")
        << "Latin-1 letters compare without case too";
    EXPECT_TRUE(FindNodeBySubstring(locations, "@Path", "KB999.exe", "@LocationID").isNone());
    EXPECT_EQ(FindNodeBySubstring(locations, "@Path", "", "@LocationID").text(), "3") << "empty text: every value";
    EXPECT_TRUE(FindNodeBySubstring(locations, "@Path", "other", "@Missing").isNone());
    EXPECT_TRUE(FindNodeBySubstring(XmlNodeList(), "@Path", "x", "@LocationID").isNone());

    // A location without Path fails the search there (not before a match).
    XmlDocument broken;
    ASSERT_TRUE(
        broken.loadXML("<C><Location LocationID=\"1\" Path=\"a.exe\"/><Location LocationID=\"2\"/>"
                       "<Location LocationID=\"3\" Path=\"b.exe\"/></C>"));
    const XmlNodeList brokenList = broken.selectNodes("//Location");
    EXPECT_EQ(FindNodeBySubstring(brokenList, "@Path", "a.exe", "@LocationID").text(), "1");
    EXPECT_EQ(RaisedNumber([&] { FindNodeBySubstring(brokenList, "@Path", "b.exe", "@LocationID"); }),
              kErrObjectNotSet);
}

TEST_F(QueryHelpers, FindNodesBySubstringCopiesEveryMatch) {
    const XmlNodeList patches = catalog.selectNodes(query::kPatches);
    const XmlNodeList copies = FindNodesBySubstring(patches, "@PatchName", "kb1.exe", ".");
    ASSERT_EQ(copies.length(), 2);
    EXPECT_EQ(copies.item(0).selectSingleNode("@PatchName").text(), "a-KB1.exe");
    EXPECT_EQ(copies.item(1).selectSingleNode("@PatchName").text(), "B-kb1.EXE");
    EXPECT_EQ(copies.item(1).selectSingleNode("AffectedProduct/@ProductID").text(), "2") << "deep copies";
    EXPECT_EQ(copies.item(0).parentNode().baseName(), "ROOT");

    // The copies are not the catalog's nodes.
    copies.item(0).selectSingleNode("@PatchName").setText("changed.exe");
    copies.item(0).appendChild(copies.item(1).selectSingleNode("AffectedProduct"));
    EXPECT_EQ(patches.item(0).selectSingleNode("@PatchName").text(), "a-KB1.exe");
    EXPECT_EQ(patches.item(0).selectNodes("AffectedProduct").length(), 1);
    EXPECT_EQ(catalog.selectNodes("//Patch").length(), 3);

    const XmlNodeList none = FindNodesBySubstring(patches, "@PatchName", "nothing", ".");
    EXPECT_EQ(none.length(), 0) << "an empty list, not none";
    EXPECT_TRUE(none.item(0).isNone());

    // A matching node whose result query selects nothing fails; one that does
    // not match is never asked.
    EXPECT_EQ(RaisedNumber([&] { FindNodesBySubstring(patches, "@PatchName", "c-KB2", "AffectedProduct"); }),
              kErrObjectNotSet);
    EXPECT_EQ(FindNodesBySubstring(patches, "@PatchName", "KB1", "AffectedProduct").length(), 2);
    EXPECT_EQ(RaisedNumber([&] { FindNodesBySubstring(patches, "@NoName", "x", "."); }), kErrObjectNotSet);
}

TEST(InnerXml, ContentAsSerialized) {
    XmlDocument doc;
    doc.setPreserveWhiteSpace(true);
    ASSERT_TRUE(
        doc.loadXML("<VerifySet><result>5.1\n</result><resultNA>a &lt; b &amp; c</resultNA>"
                    "<result2><x y=\"1\">t</x> s </result2><r>caf\xc3\xa9 \xe2\x82\xac</r><e></e><s/></VerifySet>"));
    EXPECT_EQ(InnerXml(doc.selectSingleNode("//result")), "5.1\r\n");
    EXPECT_EQ(InnerXml(doc.selectSingleNode("//resultNA")), "a &lt; b &amp; c");
    EXPECT_EQ(InnerXml(doc.selectSingleNode("//result2")), "<x y=\"1\">t</x> s ");
    EXPECT_EQ(InnerXml(doc.selectSingleNode("//r")), "caf\xc3\xa9 \xe2\x82\xac");
    // An element without content serializes as one self-closing tag: the
    // length goes negative and the call fails.
    EXPECT_EQ(RaisedNumber([&] { InnerXml(doc.selectSingleNode("//e")); }), kErrInvalidCall);
    EXPECT_EQ(RaisedNumber([&] { InnerXml(doc.selectSingleNode("//s")); }), kErrInvalidCall);
    EXPECT_EQ(RaisedNumber([&] { InnerXml(doc.selectSingleNode("//none")); }), kErrObjectNotSet);

    // Content beyond the 16-bit length overflows.
    ASSERT_TRUE(doc.loadXML("<result>" + std::string(40000, 'x') + "</result>"));
    EXPECT_EQ(RaisedNumber([&] { InnerXml(doc.documentElement()); }), kErrOverflow);
    ASSERT_TRUE(doc.loadXML("<result>" + std::string(32000, 'x') + "</result>"));
    EXPECT_EQ(InnerXml(doc.documentElement()).size(), 32000u);
}

}  // namespace
