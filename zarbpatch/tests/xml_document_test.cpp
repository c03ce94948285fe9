// The XML document component: loading, queries with variables, text,
// attributes, append, clone, serialization, errors and hostile documents.
#include "xml_document.h"

#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"
#include "xml_entity_check.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

using namespace zarbpatch;
using simwin::testing::TempMachine;

// Collects text() of each node in the list's own order, so a whole selection can be compared with
// one vector. A list that selected nothing gives an empty vector.
std::vector<std::string> texts(const XmlNodeList& list) {
    std::vector<std::string> out;
    for (const XmlNode n : list) out.push_back(n.text());
    return out;
}

// The error a call raises, or number 0 when it raises none.
template <class Fn>
ZarbPatchError raised(Fn fn) {
    // Only ZarbPatchError is caught; any other exception leaves the test. A call that returns
    // normally yields the number-0 error with empty source and description, which callers check
    // with number() != 0.
    try {
        fn();
    } catch (const ZarbPatchError& e) {
        return e;
    }
    return ZarbPatchError(0, "", "");
}

// A patch script whose exe text has a line break and spaces on each side of the file name. The
// white-space test relies on that padding: text() trims it, and xml() keeps it with each line
// break written as CRLF.
const char* const kScript =
    "<?xml version=\"1.0\"?>\n"
    "<PatchScript>\n"
    "  <Bulletin BulletinID=\"MS04-011\">\n"
    "    <OS ver=\"Windows XP\" sp=\"Service Pack 1\">\n"
    "      <patch>\n"
    "        <exe>\n"
    "          WindowsXP-KB835732-x86-ENU.exe\n"
    "        </exe>\n"
    "      </patch>\n"
    "    </OS>\n"
    "  </Bulletin>\n"
    "</PatchScript>\n";

TEST(XmlDocument, LoadsFilesAndReportsWhatDoesNotLoad) {
    // TempMachine gives a simulated machine whose files are written and read by Windows path.
    TempMachine m;
    m.writeFile("C:\\Media\\Data\\patchScript.xml", kScript);
    m.writeFile("C:\\Media\\Data\\broken.xml", "<PatchScript><Bulletin></PatchScript>");
    // load resolves a relative path against this current directory, so "Data\\patchScript.xml"
    // names the file written just above.
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Media"));

    XmlDocument doc;
    EXPECT_TRUE(doc.load("Data\\patchScript.xml"));
    EXPECT_EQ(doc.parseErrorCode(), 0);
    EXPECT_EQ(doc.documentElement().baseName(), "PatchScript");

    EXPECT_FALSE(doc.load("Data\\broken.xml"));
    EXPECT_NE(doc.parseErrorCode(), 0);
    EXPECT_NE(doc.parseErrorReason().find("line 1"), std::string::npos) << doc.parseErrorReason();
    // The failed load replaces the content that loaded before rather than keeping it:
    // documentElement is none and queries find nothing.
    EXPECT_TRUE(doc.documentElement().isNone()) << "a failed load leaves an empty document";
    EXPECT_EQ(doc.selectNodes("//Bulletin").length(), 0);

    // A file that does not exist fails with the system's message as its reason, not with a parse
    // message.
    EXPECT_FALSE(doc.load("Data\\none.xml"));
    EXPECT_NE(doc.parseErrorCode(), 0);
    EXPECT_EQ(doc.parseErrorReason(), "The system cannot find the file specified.");
    // An empty string is no document and fails too. The next loadXML then succeeds in the same
    // object, so an earlier failure does not block later loads.
    EXPECT_FALSE(doc.loadXML(""));
    EXPECT_NE(doc.parseErrorCode(), 0);
    EXPECT_TRUE(doc.loadXML("<INVENTORY/>"));
    // An element with no content serializes in its short form.
    EXPECT_EQ(doc.documentElement().xml(), "<INVENTORY/>");
}

TEST(XmlDocument, WhiteSpaceKeptOnlyWhenPreserved) {
    XmlDocument script;  // the patch script: not preserved
    ASSERT_TRUE(script.loadXML(kScript));
    // The white space is not preserved, so text() drops the line break and spaces around the file
    // name.
    EXPECT_EQ(script.selectSingleNode("//patch/exe").text(), "WindowsXP-KB835732-x86-ENU.exe");
    // Of patch's children, only the exe element remains.
    EXPECT_EQ(script.selectNodes("//patch/node()").length(), 1) << "blank text between elements is gone";
    // xml() keeps the padding that is inside exe's text, and writes each of its line breaks as
    // CRLF.
    EXPECT_EQ(script.selectSingleNode("//patch").xml(),
              "<patch><exe>\r\n          WindowsXP-KB835732-x86-ENU.exe\r\n        </exe></patch>");

    XmlDocument catalog;  // a catalog: preserved
    // Set before the load, so the tree that loadXML builds keeps blank text and untrimmed text.
    catalog.setPreserveWhiteSpace(true);
    ASSERT_TRUE(catalog.loadXML("<VerifySet>\n  <result> 5.1\n</result>\n</VerifySet>"));
    // text() returns the content as parsed, with LF, while xml() on the next line writes the same
    // break as CRLF.
    EXPECT_EQ(catalog.selectSingleNode("//result").text(), " 5.1\n");
    EXPECT_EQ(catalog.documentElement().xml(), "<VerifySet>\r\n  <result> 5.1\r\n</result>\r\n</VerifySet>");
    // The three children are the blank text before result, result itself, and the line break after
    // it.
    EXPECT_EQ(catalog.selectNodes("/VerifySet/node()").length(), 3);
}

TEST(XmlDocument, QueriesSelectInDocumentOrder) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.loadXML("<C><Location LocationID=\"7\" Path=\"a\"/><x><Location LocationID=\"12\" Path=\"b\"/></x>"
                    "<Location LocationID=\"012\" Path=\"c\"/><FileChg SFileChangeID=\"9\" FileChangeID=\"8\"/>"
                    "<FileChg FileChangeID=\"5\" SFileChangeID=\"6\"/></C>"));
    // "//" also reaches the Location inside x, and the paths come out in document order: a, b, c.
    EXPECT_EQ(texts(doc.selectNodes("//Location/@Path")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(doc.selectSingleNode("//Location/@Path").text(), "a");
    EXPECT_TRUE(doc.selectSingleNode("//Nothing").isNone());
    // item beyond the end, or at a negative index, gives none instead of raising.
    EXPECT_TRUE(doc.selectNodes("//Nothing").item(0).isNone());
    EXPECT_TRUE(doc.selectNodes("//Location").item(3).isNone());
    EXPECT_TRUE(doc.selectNodes("//Location").item(-1).isNone());

    // A union comes in document order: the attribute written first.
    const XmlNodeList changes = doc.selectNodes("//FileChg");
    // The first FileChg writes SFileChangeID first and the second writes FileChangeID first. The
    // union's first node therefore follows the order of the attributes within each element, not
    // the order they are named in the query.
    EXPECT_EQ(changes.item(0).selectSingleNode("@FileChangeID | @SFileChangeID").baseName(), "SFileChangeID");
    EXPECT_EQ(changes.item(1).selectSingleNode("@FileChangeID | @SFileChangeID").baseName(), "FileChangeID");

    // Numbers compare as numbers, texts as texts.
    EXPECT_EQ(texts(doc.selectNodes("//Location[@LocationID = $id]/@Path", {{"id", XPathValue::Number(12)}})),
              (std::vector<std::string>{"b", "c"}));
    // With the number 12, both "12" and "012" compare equal as numbers, so b and c match. With the
    // text "012", only c's attribute is equal character for character.
    EXPECT_EQ(texts(doc.selectNodes("//Location[@LocationID = $id]/@Path", {{"id", "012"}})),
              (std::vector<std::string>{"c"}));
}

TEST(XmlDocument, VariableValuesCannotChangeAQuery) {
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXML("<r><Patch PatchName=\"o'brien.exe\"/><Patch PatchName=\"plain.exe\"/></r>"));
    // The value is bound as an XPath variable and never pasted into the query text, so an
    // apostrophe in a file name matches exactly the one Patch that has it.
    EXPECT_EQ(doc.selectNodes("//Patch[@PatchName = $n]", {{"n", "o'brien.exe"}}).length(), 1);
    // The quotes and "or" are read as part of one literal value that no attribute equals. Nothing
    // matches, instead of every Patch.
    EXPECT_EQ(doc.selectNodes("//Patch[@PatchName = $n]", {{"n", "' or '1'='1"}}).length(), 0);
    // A closing bracket and a union in the value are likewise only characters to compare, so no
    // other nodes are selected.
    EXPECT_EQ(doc.selectNodes("//Patch[@PatchName = $n]", {{"n", "\"] | //*[\""}}).length(), 0);
}

TEST(XmlDocument, BadQueriesAndCallsOnNoNodeRaise) {
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXML("<r><a/></r>"));
    // The predicate is never closed, so the query cannot be compiled.
    const ZarbPatchError invalid = raised([&] { doc.selectNodes("//a["); });
    EXPECT_NE(invalid.number(), 0);
    EXPECT_EQ(invalid.source(), "XML document");
    // The description must quote the failing query text, so the error shows which query was wrong.
    EXPECT_NE(invalid.description().find("//a["), std::string::npos) << invalid.description();
    // count() yields a number, not a node-set, so selectNodes raises rather than returning an
    // empty list.
    EXPECT_NE(raised([&] { doc.selectNodes("count(//a)"); }).number(), 0) << "a query must select nodes";
    // The query uses a variable that was never bound, and that raises as well.
    EXPECT_NE(raised([&] { doc.selectNodes("//a[$undefined]"); }).number(), 0);

    // The none handle comes from a query that found nothing. Every call below raises the same
    // error on it. That includes parentNode, and passing none as the argument to appendChild or
    // setNamedItem on a real node.
    const XmlNode none = doc.selectSingleNode("//b");
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { none.text(); },
             [&] { none.setText("x"); },
             [&] { none.selectNodes("a"); },
             [&] { none.xml(); },
             [&] { none.baseName(); },
             [&] { none.parentNode(); },
             [&] { doc.documentElement().appendChild(none); },
             [&] { none.cloneNode(true); },
             [&] { doc.documentElement().setNamedItem(none); },
         }) {
        // Each call runs through raised, and all three fields of the error are compared.
        const ZarbPatchError e = raised(call);
        EXPECT_EQ(e.number(), kErrObjectNotSet);
        EXPECT_EQ(e.description(), "Object variable or With block variable not set");
        EXPECT_EQ(e.source(), "ZARBDST");
    }
}

TEST(XmlDocument, TextAttributesAndNewNodes) {
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXML("<INVENTORY><INSTALLED><b>old<i>x</i></b></INSTALLED></INVENTORY>"));
    const XmlNode b = doc.selectSingleNode("//b");
    const XmlNode italic = doc.selectSingleNode("//i");
    // setText replaces all of b's children, the text "old" and the element i, with one text node.
    b.setText("a<b>&c");
    EXPECT_EQ(b.text(), "a<b>&c");
    // The markup characters are stored as plain text and escaped only when serialized.
    EXPECT_EQ(b.xml(), "<b>a&lt;b&gt;&amp;c</b>");
    EXPECT_EQ(italic.text(), "x") << "a handle to replaced content stays usable";
    // The handle to i still reads its text, but its element is no longer in the tree.
    EXPECT_TRUE(italic.parentNode().isNone()) << "taken out of the element";

    // createElement makes an element of doc that is not yet part of its tree.
    const XmlNode bulletin = doc.createElement("Bulletin");
    const XmlNode name = doc.createAttribute("BulletinName");
    name.setText("MS04-011 & more");
    // setNamedItem returns the attribute it set, and its text reads unescaped.
    EXPECT_EQ(bulletin.setNamedItem(name).text(), "MS04-011 & more");
    bulletin.setText("a.exe");
    EXPECT_TRUE(bulletin.parentNode().isNone()) << "not attached yet";
    // appendChild returns the appended node. bulletin belongs to the same document, so after the
    // call bulletin itself is inside INSTALLED, as the next line checks.
    EXPECT_EQ(doc.selectSingleNode("//INSTALLED").appendChild(bulletin).text(), "a.exe");
    EXPECT_EQ(bulletin.parentNode().baseName(), "INSTALLED");
    EXPECT_EQ(doc.selectSingleNode("//INSTALLED/Bulletin/@BulletinName").text(), "MS04-011 & more");
    // An attribute value's "&" is written as &amp;, and attributes are written before the content.
    EXPECT_EQ(bulletin.xml(), "<Bulletin BulletinName=\"MS04-011 &amp; more\">a.exe</Bulletin>");

    // setNamedItem replaces an attribute of the same name.
    const XmlNode again = doc.createAttribute("BulletinName");
    again.setText("MS05-001");
    // A second attribute of the same name takes the first one's place, so @* still counts one
    // attribute.
    bulletin.setNamedItem(again);
    EXPECT_EQ(bulletin.getNamedItem("BulletinName").text(), "MS05-001");
    EXPECT_EQ(bulletin.selectNodes("@*").length(), 1);
    // The handle to the replaced attribute keeps its old value after leaving the element.
    EXPECT_EQ(name.text(), "MS04-011 & more") << "the replaced attribute is still readable";
    // getNamedItem on an absent name returns none rather than raising.
    EXPECT_TRUE(bulletin.getNamedItem("Other").isNone());
    // The document element's parent is the document node, whose nodeName is "#document".
    EXPECT_EQ(doc.documentElement().parentNode().nodeName(), "#document");
}

TEST(XmlDocument, AppendAcrossDocumentsCopiesAndCloneIsDeep) {
    XmlDocument script;
    ASSERT_TRUE(script.loadXML(kScript));
    XmlDocument list;
    ASSERT_TRUE(list.loadXML("<ROOT/>"));

    const XmlNode patch = script.selectSingleNode("//patch");
    // A deep clone is unattached but carries the exe child and its text.
    const XmlNode copy = patch.cloneNode(true);
    EXPECT_TRUE(copy.parentNode().isNone());
    EXPECT_EQ(copy.selectSingleNode("exe").text(), "WindowsXP-KB835732-x86-ENU.exe");
    const XmlNode attribute = list.createAttribute("BulletinName");
    attribute.setText("MS04-011");
    // The attribute is created by list and set on a node cloned from script; the element accepts
    // it.
    copy.setNamedItem(attribute);  // an attribute of another document
    // Appending into another document inserts a copy. The returned node, not copy, is the one that
    // sits in list's tree.
    const XmlNode appended = list.documentElement().appendChild(copy);
    EXPECT_EQ(list.selectNodes("//patch").length(), 1);
    EXPECT_EQ(list.selectSingleNode("//patch/@BulletinName").text(), "MS04-011");
    EXPECT_EQ(appended.parentNode().baseName(), "ROOT");

    // Changes to the appended node never reach the script.
    appended.selectSingleNode("exe").setText("changed.exe");
    EXPECT_EQ(patch.selectSingleNode("exe").text(), "WindowsXP-KB835732-x86-ENU.exe");
    EXPECT_TRUE(patch.getNamedItem("BulletinName").isNone());
    EXPECT_EQ(script.selectNodes("//patch").length(), 1);

    // A shallow clone drops the children. patch has no attributes, so only an empty tag is left.
    const XmlNode shallow = patch.cloneNode(false);
    EXPECT_EQ(shallow.xml(), "<patch/>");

    // Within one document a node moves.
    XmlDocument doc;
    ASSERT_TRUE(doc.loadXML("<r><a><x/></a><b/></r>"));
    // Within one document, x is moved rather than copied, so a is left empty and serializes short.
    doc.selectSingleNode("//b").appendChild(doc.selectSingleNode("//x"));
    EXPECT_EQ(doc.documentElement().xml(), "<r><a/><b><x/></b></r>");
    // After the move, //b/x is b's own child, so appending b into it would put b inside itself,
    // and that raises.
    EXPECT_NE(raised([&] { doc.selectSingleNode("//b/x").appendChild(doc.selectSingleNode("//b")); }).number(), 0)
        << "a node cannot go inside itself";
}

TEST(XmlDocument, SerializationAsAWindowsCommandWritesIt) {
    XmlDocument doc;
    // White space is preserved so that result keeps its trailing line break.
    doc.setPreserveWhiteSpace(true);
    ASSERT_TRUE(
        doc.loadXML("<VerifySet xmlns:z=\"urn:z\"><cmd>ver</cmd><result a='1&lt;2' b=\"&quot;\">5.1\n</result>"
                    "<resultNA>x &lt; y &amp; z &gt; w 'q' \"d\"</resultNA><z:e/><c><![CDATA[<raw>]]><!--n--></c>"
                    "</VerifySet>"));
    // The single-quoted value is written with double quotes, &lt; stays escaped, a quote inside a
    // value becomes &quot;, and the line break in the text becomes CRLF.
    EXPECT_EQ(doc.selectSingleNode("//result").xml(), "<result a=\"1&lt;2\" b=\"&quot;\">5.1\r\n</result>");
    // In text, "<", "&" and ">" are escaped, while both kinds of quote are written as they are.
    EXPECT_EQ(doc.selectSingleNode("//resultNA").xml(), "<resultNA>x &lt; y &amp; z &gt; w 'q' \"d\"</resultNA>");
    // The CDATA section and the comment are written back as sections, with the CDATA content left
    // unescaped.
    EXPECT_EQ(doc.selectSingleNode("//c").xml(), "<c><![CDATA[<raw>]]><!--n--></c>");
    // "*[4]" counts element children only: cmd, result, resultNA, then z:e.
    const XmlNode prefixed = doc.documentElement().selectSingleNode("*[4]");
    // baseName is the local part of the name, while nodeName on the next line keeps the prefix.
    EXPECT_EQ(prefixed.baseName(), "e");
    EXPECT_EQ(prefixed.nodeName(), "z:e");
    EXPECT_EQ(prefixed.xml(), "<z:e/>");
    // An attribute's xml() is its name, an equals sign, and its escaped value in double quotes.
    EXPECT_EQ(doc.selectSingleNode("//result/@a").xml(), "a=\"1&lt;2\"");
}

// A document that is larger than it looks, reaches outside, or nests
// without end does not load, and reads nothing it should not.
TEST(XmlDocument, HostileDocumentsDoNotLoadOrReachOut) {
    TempMachine m;
    const std::string secretPath = m.root() + "/secret.txt";
    // The temporary ofstream writes the text and closes at the end of the statement, so the file
    // is complete before any document names it.
    std::ofstream(secretPath) << "TOP-SECRET";

    XmlDocument doc;
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><r>&x;</r>";
    // Here a refusal and a load both pass. Only the secret text showing up in the tree, as text or
    // as markup, fails the test.
    if (doc.loadXML(external)) {
        EXPECT_EQ(doc.documentElement().text().find("TOP-SECRET"), std::string::npos);
        EXPECT_EQ(doc.documentElement().xml().find("TOP-SECRET"), std::string::npos);
    }
    const std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file://" + secretPath + "\"><r/>";
    // The DTD names the same file. If the document loads, nothing from that file may appear in r.
    if (doc.loadXML(dtd)) {
        EXPECT_EQ(doc.documentElement().xml(), "<r/>");
    }

    // Entity a is 10 characters, and each of b through k holds 10 references to the one before. So
    // b expands to 100 characters, c to 1,000, and k to 10^11.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
    char previous = 'a';
    for (char c = 'b'; c <= 'k'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + previous + ";";
        laughs += "\">";
        previous = c;
    }
    laughs += "]><r>&k;</r>";
    // The load must fail rather than attempt that expansion.
    EXPECT_FALSE(doc.loadXML(laughs));
    EXPECT_NE(doc.parseErrorCode(), 0);

    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    for (int i = 0; i < 5000; ++i) deep += "</a>";
    EXPECT_FALSE(doc.loadXML(deep));
    EXPECT_EQ(doc.parseErrorReason(), "Elements nest more than 256 deep (line 1).");

    // An internal entity is fine.
    EXPECT_TRUE(doc.loadXML("<!DOCTYPE r [<!ENTITY v \"5.1\">]><r>&v;</r>"));
    // The same object loads again after its failures, and the internal entity v reads as its text.
    EXPECT_EQ(doc.documentElement().text(), "5.1");
}

// A file of 64 MB is read (and parsed); a larger one is refused before a
// byte of it is read, with the limit. The files are sparse: nothing is
// written.
TEST(XmlDocument, AFileOverSixtyFourMegabytesIsRefusedUnread) {
    TempMachine m;
    // host maps the simulated Windows path to the real file, so truncate can set its size.
    const std::string limit = m.host("C:\\limit.xml"), over = m.host("C:\\over.xml");
    // Each temporary ofstream creates an empty file and closes it at once.
    std::ofstream{limit};
    std::ofstream{over};
    // 64 << 20 is 67,108,864 bytes exactly, and over is one byte more. truncate extends each file
    // with zero bytes as a hole, so no data is written.
    ASSERT_EQ(::truncate(limit.c_str(), off_t(64) << 20), 0);
    ASSERT_EQ(::truncate(over.c_str(), (off_t(64) << 20) + 1), 0);
    XmlDocument doc;
    // The limit file is read in full and fails only because its zero bytes are not a document. Its
    // error code must differ from the refusal's code.
    EXPECT_FALSE(doc.load("C:\\limit.xml"));
    EXPECT_NE(doc.parseErrorCode(), static_cast<long>(static_cast<int32_t>(0x800700DFu))) << "read, not refused";
    EXPECT_FALSE(doc.load("C:\\over.xml"));
    // One byte over the limit gets the refusal code and its reason instead.
    EXPECT_EQ(doc.parseErrorCode(), static_cast<long>(static_cast<int32_t>(0x800700DFu)));
    EXPECT_EQ(doc.parseErrorReason(), "The file is larger than the 64 MiB that can be read.");
}

// An entity is replaced by its text when the document loads: every field
// (element text, attribute, a check command, the serialized form of a
// result) reads the same text, with no entity reference left in the tree.
TEST(XmlDocument, EntitiesAreReplacedByTheirTextOnceAtLoad) {
    XmlDocument doc;
    ASSERT_TRUE(
        doc.loadXML("<!DOCTYPE VerifySet [<!ENTITY kb \"KB1&amp;2\"><!ENTITY v \"5.1\">"
                    "<!ENTITY el '<x a=\"1\">&v;</x>'>]>"
                    "<VerifySet name=\"[&kb;]\"><cmd>qfecheck &kb;</cmd><exe>&kb;.exe</exe>"
                    "<result>&v;&el;</result></VerifySet>"))
        << doc.parseErrorReason();
    // kb's value holds &amp;, which becomes "&" once kb is replaced. The attribute reads it
    // between its brackets.
    EXPECT_EQ(doc.selectSingleNode("//@name").text(), "[KB1&2]");
    EXPECT_EQ(doc.selectSingleNode("//cmd").text(), "qfecheck KB1&2");
    EXPECT_EQ(doc.selectSingleNode("//exe").text(), "KB1&2.exe");
    // el brings an element x whose text is itself the entity v. Both are replaced, and xml()
    // writes x as real markup.
    EXPECT_EQ(doc.selectSingleNode("//result").xml(), "<result>5.1<x a=\"1\">5.1</x></result>");
    EXPECT_EQ(doc.selectNodes("//x").length(), 1) << "an entity's markup becomes nodes of the document";
    // The predicate's "&" is an XPath literal, not XML. It matches because the stored text holds a
    // plain "&".
    EXPECT_EQ(doc.selectNodes("//exe[. = 'KB1&2.exe']").length(), 1) << "queries see the text as well";
}

// An external entity (a file, beside the document or anywhere, a network
// address, a parameter entity) is never read; a document that uses one
// does not load, so no field silently misses a part of its text.
TEST(XmlDocument, ADocumentThatNeedsAnExternalEntityDoesNotLoad) {
    TempMachine m;
    const std::string secretPath = m.root() + "/secret.txt";
    std::ofstream(secretPath) << "TOP-SECRET";
    // The five cases are: an absolute file URL; a relative name beside the document; a network
    // address on a local port; a PUBLIC identifier with a file URL; and a parameter entity used
    // inside the internal subset.
    const std::string cases[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><r>a&x;b</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r a=\"1\">a&x;b</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x PUBLIC \"-//X//Y\" \"file://" + secretPath + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secretPath + "\"> %p;]><r/>",
    };
    // Each case uses a fresh document, and its reason must contain "external entity".
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        XmlDocument doc;
        EXPECT_FALSE(doc.loadXML(text));
        EXPECT_NE(doc.parseErrorCode(), 0);
        EXPECT_NE(doc.parseErrorReason().find("external entity"), std::string::npos) << doc.parseErrorReason();
        EXPECT_TRUE(doc.documentElement().isNone());
    }
    // Declared and never used, it costs nothing.
    XmlDocument unused;
    // The entity is declared and never referenced, so the document loads: the refusal depends on
    // use, not declaration.
    EXPECT_TRUE(unused.loadXML("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secretPath + "\">]><r>ab</r>"));
    EXPECT_EQ(unused.documentElement().text(), "ab");
}

// One large entity used many times: the bound on what entities may add to
// a document ends the load, quickly and without the memory the expansion
// would take; 20 uses (2 MB) are within it.
TEST(XmlDocument, EntityAmplificationEndsTheLoad) {
    const std::string entity(100000, 'A');
    // document(uses, inAttribute) declares e as 100,000 As and places that many references either
    // in exe's text or in r's attribute a.
    const auto document = [&](int uses, bool inAttribute) {
        std::string refs;
        for (int i = 0; i < uses; ++i) refs += "&e;";
        return "<!DOCTYPE r [<!ENTITY e \"" + entity + "\">]>" +
               (inAttribute ? "<r a=\"" + refs + "\"/>" : "<r><exe>" + refs + "</exe></r>");
    };
    // 200 uses make 20,000,000 characters, above the 16 MiB floor of 16,777,216. 10,000 uses make
    // 10^9, and 1,000 uses in an attribute make 10^8, so attribute values are bounded too.
    for (const auto& [uses, inAttribute] : {std::pair{200, false}, std::pair{10000, false}, std::pair{1000, true}}) {
        SCOPED_TRACE(uses);
        XmlDocument doc;
        EXPECT_FALSE(doc.loadXML(document(uses, inAttribute)));
        EXPECT_NE(doc.parseErrorCode(), 0);
    }
    XmlDocument fewer;
    // 20 uses make 2,000,000 characters; they load in full, and the length checks it.
    ASSERT_TRUE(fewer.loadXML(document(20, false)));
    EXPECT_EQ(fewer.selectSingleNode("//exe").text().size(), 20u * entity.size());
}

// What entity references add to a document is bounded wherever they are
// used: element content, attribute values, default values (once for every
// element that receives one), parameter entities in the values of other
// entities, each nested reference counted as it expands; the bound is known
// before anything is expanded.
TEST(XmlDocument, EntityExpansionIsBoundedWhereverEntitiesAreUsed) {
    // EntityExpansionAllowance takes the document's size in bytes. It allows at least 16 MiB,
    // otherwise ten times the size, and at most 64 MiB. So 2 MiB gives 20 MiB, and 7 MiB would
    // give 70 but is capped at 64.
    EXPECT_EQ(EntityExpansionAllowance(0), uint64_t(16) << 20) << "a floor for small documents";
    EXPECT_EQ(EntityExpansionAllowance(2u << 20), uint64_t(20) << 20) << "ten times the document";
    EXPECT_EQ(EntityExpansionAllowance(7u << 20), uint64_t(64) << 20) << "never more than 64 MiB";
    // A size of 2^40 still yields the 64 MiB cap.
    EXPECT_EQ(EntityExpansionAllowance(uint64_t(1) << 40), uint64_t(64) << 20);

    // e50k declares e as 50,000 As; each use of e in the cases below adds 50,000 characters.
    const std::string e50k = "<!ENTITY e \"" + std::string(50000, 'A') + "\">";
    // Concatenates piece the given number of times; a count of zero or less gives an empty string.
    const auto repeat = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    // c0 holds 100,000 Cs, and each later ci holds only a reference to c(i-1). So c30 expands to
    // the same 100,000 characters through 30 references.
    std::string chain = "<!ENTITY c0 \"" + std::string(100000, 'C') + "\">";
    for (int i = 1; i <= 30; ++i) {
        chain += "<!ENTITY c" + std::to_string(i) + " \"&c" + std::to_string(i - 1) + ";\">";
    }
    // f holds 20 uses of e, which is 1,000,000 characters.
    const std::string f1m = "<!ENTITY f \"" + repeat("&e;", 20) + "\">";
    // libxml2 2.9 refuses a second use of a parameter entity between the
    // declarations of the internal subset, and any use inside a declaration
    // there; inside a parameter entity's text it expands the uses in an
    // entity's value: q holds p that many times.
    const auto parameters = [](int uses) {
        // p holds 100,000 Ps. d's text declares q with &#37;p; references, which become %p; only
        // when %d; expands d inside the subset. q's value then holds p as many times as uses says.
        std::string refs;
        for (int i = 0; i < uses; ++i) refs += "&#37;p;";
        return "<!DOCTYPE r [<!ENTITY % p \"" + std::string(100000, 'P') + "\"><!ENTITY % d \"<!ENTITY &#37; q '" +
               refs + "'>\"> %d;]><r/>";
    };
    // 200 ATTLIST declarations each give x a default namespace xmlns:pN, whose value is "urn:"
    // followed by 50 n.
    std::string namespaces;
    for (int i = 0; i < 200; ++i) {
        namespaces += "<!ATTLIST x xmlns:p" + std::to_string(i) + " CDATA \"urn:" + std::string(50, 'n') + "\">";
    }
    // d0 is "x", and d1 through d41 each refer to the one before, so using d41 nests 41
    // references.
    std::string deep = "<!ENTITY d0 \"x\">";
    for (int i = 1; i <= 41; ++i) deep += "<!ENTITY d" + std::to_string(i) + " \"&d" + std::to_string(i - 1) + ";\">";
    // Each refused case carries a name for the trace, the document, and the exact reason expected.
    const struct {
        const char* name;
        std::string document;
        const char* reason;
    } refused[] = {
        {"one attribute of each of 10,000 elements",
         "<!DOCTYPE r [" + e50k + "]><r>" + repeat("<x a=\"&e;\"/>", 10000) + "</r>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"BulletinID of 2,000 bulletins",
         "<!DOCTYPE r [" + e50k + "]><r>" + repeat("<Bulletin BulletinID=\"&e;N\"/>\n", 2000) + "</r>",
         "Entity references would add more than 16777216 characters to the document (line 335)."},
        {"nested in another entity, used in an attribute",
         "<!DOCTYPE r [" + e50k + "<!ENTITY f \"" + repeat("&e;", 400) + "\">]><r a=\"&f;\"/>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"a default value of the internal subset",
         "<!DOCTYPE r [" + e50k + "<!ENTITY f \"" + repeat("&e;", 400) + "\"><!ATTLIST r a CDATA \"&f;\">]><r/>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"a default of 50,000 characters, received by 400 elements",
         "<!DOCTYPE r [<!ATTLIST x a CDATA \"" + std::string(50000, 'A') + "\">]><r>" + repeat("<x/>", 400) + "</r>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"a default of 1,000,000 characters from entities, received by 20 elements",
         "<!DOCTYPE r [" + e50k + f1m + "<!ATTLIST x a CDATA \"&f;\">]><r>" + repeat("<x/>", 20) + "</r>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"200 namespaces declared by default, received by 1,000 elements",
         "<!DOCTYPE r [" + namespaces + "]><r>" + repeat("<x/>", 1000) + "</r>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"a parameter entity used 200 times in the value of another", parameters(200),
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"a chain of 30 entities, each read once",
         "<!DOCTYPE r [" + chain + "]><r>&c30;" + repeat("&c0;", 140) + "</r>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"markup, each tag counted as its node",
         "<!DOCTYPE r [<!ENTITY m \"" + repeat("<a/>", 1000) + "\">]><r>" + repeat("&m;", 200) + "</r>",
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"one attribute of each of 10,000 elements, in UTF-16",
         std::string("\xFF\xFE") +
             simwin::utf8ToUtf16le("<!DOCTYPE r [" + e50k + "]><r>" + repeat("<x a=\"&e;\"/>", 10000) + "</r>"),
         "Entity references would add more than 16777216 characters to the document (line 1)."},
        {"an entity that refers to itself", "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>",
         "The entity \"a\" refers to itself (line 1)."},
        {"41 entities deep", "<!DOCTYPE r [" + deep + "]><r>&d41;</r>",
         "Entities are nested more than 40 deep (line 1)."},
    };
    // Totals against the bound of 16,777,216 characters. 10,000 × 50,000 is 500,000,000. f is 400
    // × 50,000 = 20,000,000, whether used in an attribute or as a default. 400 elements × 50,000
    // of default is 20,000,000, as is 20 elements × f1m's 1,000,000, and q's 200 × 100,000. The
    // chain is refused only if every level counts: c30 as 31 × 100,000 plus 140 × 100,000 gives
    // 17,100,000.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        EXPECT_FALSE(doc.loadXML(c.document));
        EXPECT_NE(doc.parseErrorCode(), 0);
        // The reason is compared exactly, line included. In the bulletin case each bulletin sits
        // on its own line, and 16,777,216 / 50,000 is about 335.5, so the line number shows how
        // far the load got before refusing.
        EXPECT_EQ(doc.parseErrorReason(), c.reason);
        // A refused document leaves no document element behind.
        EXPECT_TRUE(doc.documentElement().isNone());
    }

    // Within the bound: 300 attributes of 50,000 characters (15 MB) from a
    // document of 54 KB, and the same text written out instead.
    XmlDocument within;
    // 300 × 50,000 is 15,000,000, under 16,777,216. The document is about 54 KB, so the floor sets
    // the bound.
    ASSERT_TRUE(within.loadXML("<!DOCTYPE r [" + e50k + "]><r>" + repeat("<x a=\"&e;\"/>", 300) + "</r>"))
        << within.parseErrorReason();
    EXPECT_EQ(within.selectNodes("//x").length(), 300);
    EXPECT_EQ(within.selectSingleNode("//x/@a").text(), std::string(50000, 'A'));
    XmlDocument defaulted;
    // The same total here comes from a declared default that 300 elements each receive.
    ASSERT_TRUE(defaulted.loadXML("<!DOCTYPE r [<!ATTLIST x a CDATA \"" + std::string(50000, 'A') + "\">]><r>" +
                                  repeat("<x/>", 300) + "</r>"))
        << defaulted.parseErrorReason();
    // Every x gets its own defaulted attribute, and the last one, at index 299, carries the full
    // value.
    EXPECT_EQ(defaulted.selectNodes("//x/@a").length(), 300);
    EXPECT_EQ(defaulted.selectNodes("//x/@a").item(299).text(), std::string(50000, 'A'));
    XmlDocument fromEntities;
    // 10 elements × 1,000,000 is 10,000,000, within the bound.
    ASSERT_TRUE(fromEntities.loadXML("<!DOCTYPE r [" + e50k + f1m + "<!ATTLIST x a CDATA \"&f;\">]><r>" +
                                     repeat("<x/>", 10) + "</r>"))
        << fromEntities.parseErrorReason();
    EXPECT_EQ(fromEntities.selectSingleNode("//x/@a").text().size(), 1000000u);
    XmlDocument parameterUses;
    // With 100 uses, q holds 10,000,000 characters, under the bound that 200 uses exceed.
    EXPECT_TRUE(parameterUses.loadXML(parameters(100))) << parameterUses.parseErrorReason();
    XmlDocument literal;
    // The same 15,000,000 characters written out with no entity reference add nothing through
    // entities, so nothing counts against the bound.
    ASSERT_TRUE(literal.loadXML("<r>" + repeat("<x a=\"" + std::string(50000, 'A') + "\"/>", 300) + "</r>"))
        << literal.parseErrorReason();
    EXPECT_EQ(literal.selectNodes("//x").length(), 300);
}

// A reference to an entity the document does not declare makes it not
// load, with an error of its own: no field silently loses that part of its
// text.
TEST(XmlDocument, AnEntityTheDocumentDoesNotDeclareMakesItNotLoad) {
    const struct {
        const char* name;
        std::string document;
        const char* reason;
    } cases[] = {
        {"element, no DTD", "<PatchScript><switches>&quiet;</switches></PatchScript>",
         "The entity \"quiet\" is not declared in the document (line 1)."},
        {"attribute, no DTD", "<PatchScript>\n<F Version=\"8.90.&minor;.0\"/></PatchScript>",
         "The entity \"minor\" is not declared in the document (line 2)."},
        {"attribute, internal subset without it",
         "<!DOCTYPE F [<!ENTITY major \"8\">]><F Version=\"&major;.&minor;\"/>",
         "The entity \"minor\" is not declared in the document (line 1)."},
        {"inside a declared entity", "<!DOCTYPE F [<!ENTITY v \"8.90.&minor;.0\">]>\n<F Version=\"&v;\"/>",
         "The entity \"minor\" (used by the entity \"v\") is not declared in the document (line 2)."},
        {"a parameter entity", "<!DOCTYPE F [%decls;]><F/>",
         "The parameter entity \"%decls;\" is not declared in the document (line 1)."},
    };
    // Each case loads in a fresh document; the checks below compare its error code and its exact
    // reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        EXPECT_FALSE(doc.loadXML(c.document));
        // Element, attribute, nested and parameter uses all give this same code.
        EXPECT_EQ(doc.parseErrorCode(), 26) << "XML_ERR_UNDECLARED_ENTITY";
        EXPECT_EQ(doc.parseErrorReason(), c.reason);
    }

    // Declared in the document (directly or through one of its parameter
    // entities), or one of the five predefined: loaded, with its text.
    XmlDocument doc;
    // %decls; declares minor when it expands in the internal subset, and quiet is declared
    // directly. The five predefined entities and &#65; need no declaration.
    ASSERT_TRUE(
        doc.loadXML("<!DOCTYPE F [<!ENTITY % decls \"<!ENTITY minor '4'>\"> %decls; <!ENTITY quiet \"/q\">]>\n"
                    "<F Version=\"8.90.&minor;.0\">&quiet; &amp;&lt;&gt;&quot;&apos;&#65;</F>"))
        << doc.parseErrorReason();
    EXPECT_EQ(doc.selectSingleNode("//@Version").text(), "8.90.4.0");
    // The character reference &#65; reads as the final A of the text.
    EXPECT_EQ(doc.documentElement().text(), "/q &<>\"'A");
}

// A document type that names an external DTD, or an external parameter
// entity, does not load: what they declare (defaults, entities) is never
// read, and the document would be read without it. The refusal is the
// check's own, with its line, though the file is there to be read.
TEST(XmlDocument, DeclarationsOutsideTheDocumentMakeItNotLoad) {
    TempMachine m;
    // decls.dtd really exists, with a default and an entity, so the refusal is not caused by a
    // missing file.
    m.writeFile("C:\\Media\\Data\\decls.dtd", "<!ATTLIST F Version CDATA \"1.0\"><!ENTITY minor \"4\">");
    const struct {
        const char* name;
        std::string document;
        const char* reason;
    } cases[] = {
        {"an external DTD, beside the file", "<?xml version=\"1.0\"?>\n<!DOCTYPE F SYSTEM \"decls.dtd\">\n<F/>",
         "The document type names the external DTD \"decls.dtd\", which is not read: its defaults and entities "
         "would be lost (line 2)."},
        {"an external DTD with an internal subset",
         "<!DOCTYPE F PUBLIC \"-//Z//F\" \"decls.dtd\" [<!ENTITY quiet \"/q\">]><F>&quiet;</F>",
         "The document type names the external DTD \"decls.dtd\", which is not read: its defaults and entities "
         "would be lost (line 1)."},
        {"an external parameter entity, beside the file",
         "<!DOCTYPE F [\n<!ENTITY % ext SYSTEM \"decls.dtd\">\n%ext;]><F/>",
         "The external entity \"decls.dtd\" is not read (line 3)."},
    };
    // The document and decls.dtd sit together in Data, so the relative names in the cases point at
    // the real file.
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Media"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the same F.xml before loading it.
        m.writeFile("C:\\Media\\Data\\F.xml", c.document);
        XmlDocument doc;
        EXPECT_FALSE(doc.load("Data\\F.xml"));
        // External DTDs and external parameter entities give the same code.
        EXPECT_EQ(doc.parseErrorCode(), 1549) << "XML_IO_LOAD_ERROR";
        EXPECT_EQ(doc.parseErrorReason(), c.reason);
        EXPECT_TRUE(doc.documentElement().isNone());
    }
}

// The attribute defaults that the document's own type declares are
// supplied as every XML processor supplies them: a default reads as the
// attribute written out, and an attribute written out keeps its value.
TEST(XmlDocument, DefaultsOfTheDocumentTypeAreSupplied) {
    XmlDocument catalog;
    // White space is preserved here, so the line break inside the internal subset stays part of
    // the source; the checks below read only attributes.
    catalog.setPreserveWhiteSpace(true);
    ASSERT_TRUE(
        catalog.loadXML("<!DOCTYPE BulletinDatastore [<!ATTLIST FileChgs countMissingAsBadVersion CDATA \"true\">\n"
                        "<!ENTITY sp \"Service Pack 2\"><!ATTLIST OS sp CDATA \"&sp;\" ver CDATA #IMPLIED>]>\n"
                        "<BulletinDatastore><Patch PatchName=\"a\"><FileChgs/></Patch>"
                        "<Patch PatchName=\"b\"><FileChgs countMissingAsBadVersion=\"false\"/></Patch>"
                        "<OS ver=\"Windows XP\"/></BulletinDatastore>"))
        << catalog.parseErrorReason();
    const XmlNodeList patches = catalog.selectNodes("//Patch");
    ASSERT_EQ(patches.length(), 2);
    // The first Patch's FileChgs has no attribute written, so it receives the default "true". The
    // second keeps its written "false".
    EXPECT_EQ(patches.item(0).selectNodes("FileChgs/@countMissingAsBadVersion[.='true']").length(), 1);
    EXPECT_EQ(patches.item(1).selectNodes("FileChgs/@countMissingAsBadVersion[.='true']").length(), 0);
    // The first FileChgs in document order is Patch a's, and its default reads through
    // getNamedItem just like a written attribute.
    EXPECT_EQ(catalog.selectSingleNode("//FileChgs").getNamedItem("countMissingAsBadVersion").text(), "true");
    EXPECT_EQ(catalog.selectNodes("//OS[@ver='Windows XP' and @sp='Service Pack 2']").length(), 1)
        << "a default reads with its entities replaced";
    // ver is #IMPLIED, so it has no default, and the written value is what is read.
    EXPECT_TRUE(catalog.selectSingleNode("//OS").getNamedItem("ver").text() == "Windows XP");
}

// Concatenates piece the given number of times; a count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Elements nested in n levels, the deepest one on line 2.
std::string Nest(int levels) { return Repeat("<a>", levels - 1) + "\n<a/>" + Repeat("</a>", levels - 1); }

// Elements nest at most 256 deep, whether written out (read by the parse,
// or first by the entity check when the document has a document type or is
// in UTF-16) or brought by an entity (checked on the finished tree), with
// the same reason of ours.
TEST(XmlDocument, ElementsNestAtMost256DeepWhereverTheyComeFrom) {
    const char* const kDeep = "Elements nest more than 256 deep (line 2).";
    // The entity is never used. It is there only to give the document a document type, which the
    // test's cases contrast with a plain document.
    const std::string doctype = "<!DOCTYPE a [<!ENTITY v \"1\">]>";
    // An entity of 200 nested elements, used once near the top (parsed
    // there) and once more inside n elements (a copy of the first).
    const auto fromEntity = [](int around) {
        // e holds 200 nested e elements, so its first use inside r reaches 201 levels. The second
        // use sits under r and `around` a elements, reaching 1 + around + 200: 55 gives 256, 56
        // gives 257, and 99 gives 300.
        return "<!DOCTYPE r [<!ENTITY e \"" + Repeat("<e>", 200) + Repeat("</e>", 200) + "\">]><r>&e;\n" +
               Repeat("<a>", around) + "&e;" + Repeat("</a>", around) + "</r>";
    };
    const struct {
        const char* name;
        std::string document;
        const char* reason;  // nullptr: loads
    } cases[] = {
        {"256 levels", Nest(256), nullptr},
        {"257 levels", Nest(257), kDeep},
        {"256 levels behind a document type", doctype + Nest(256), nullptr},
        {"257 levels behind a document type", doctype + Nest(257), kDeep},
        {"257 levels in UTF-16", "\xFF\xFE" + simwin::utf8ToUtf16le(Nest(257)), kDeep},
        {"256 levels from an entity", fromEntity(55), nullptr},
        {"257 levels from an entity", fromEntity(56), "Elements nest more than 256 deep (line "},
        {"300 levels from an entity", fromEntity(99), "Elements nest more than 256 deep (line "},
    };
    // A case with a null reason must load. Any other case must fail with a reason that begins with
    // the given text; the entity cases give only the start, because their line is not fixed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        const bool loaded = doc.loadXML(c.document);
        EXPECT_EQ(loaded, c.reason == nullptr) << doc.parseErrorReason();
        if (c.reason) {
            EXPECT_EQ(doc.parseErrorReason().substr(0, std::strlen(c.reason)), c.reason);
        }
    }
    // The entity check stops at the same depth, with the same reason, before
    // the document is parsed for its tree.
    for (const std::string& before : {doctype, std::string("\xFF\xFE")}) {
        // encoded either keeps the text in UTF-8 after the document type, or puts the byte-order
        // mark before it and converts the text to UTF-16LE.
        const auto encoded = [&](const std::string& text) {
            return before == doctype ? doctype + text : before + simwin::utf8ToUtf16le(text);
        };
        // CheckEntityUse returns nullopt when it refuses nothing. For 257 levels it returns the
        // same reason that loadXML reports.
        EXPECT_EQ(CheckEntityUse(encoded(Nest(256))), std::nullopt);
        const std::optional<EntityRefusal> refusal = CheckEntityUse(encoded(Nest(257)));
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->reason, kDeep);
    }
}

// Entities within entities: 40 deep load, 41 do not.
TEST(XmlDocument, EntitiesNestAtMost40Deep) {
    // chain(n) declares d1 as "x", with each later entity up to dn referring to the one before,
    // and r uses dn; so n entities nest.
    const auto chain = [](int entities) {
        std::string declarations = "<!ENTITY d1 \"x\">";
        for (int i = 2; i <= entities; ++i) {
            declarations += "<!ENTITY d" + std::to_string(i) + " \"&d" + std::to_string(i - 1) + ";\">";
        }
        return "<!DOCTYPE r [" + declarations + "]><r>&d" + std::to_string(entities) + ";</r>";
    };
    XmlDocument doc;
    // 40 entities deep loads, and all the expansions leave the single x.
    EXPECT_TRUE(doc.loadXML(chain(40))) << doc.parseErrorReason();
    EXPECT_EQ(doc.documentElement().text(), "x");
    // The same object, reused, refuses 41 entities deep.
    EXPECT_FALSE(doc.loadXML(chain(41)));
    EXPECT_EQ(doc.parseErrorReason(), "Entities are nested more than 40 deep (line 1).");
}

// No element has more than 256 attributes, counted before any parser reads
// the element: written in the document (in UTF-8 or UTF-16), written in an
// entity's text, or declared in the document type.
TEST(XmlDocument, AnElementHasAtMost256Attributes) {
    // Writes attributes a0 through a(count-1), each with the given value.
    const auto attributes = [](int count, const std::string& value = "") {
        std::string out;
        for (int i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=\"" + value + "\"";
        return out;
    };
    // Writes one ATTLIST per attribute, d0 upward, each with the default "v".
    const auto declared = [](const std::string& element, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += "<!ATTLIST " + element + " d" + std::to_string(i) + " CDATA \"v\">";
        return out;
    };
    const char* const kCrowded = "The element \"x\" has more than 256 attributes (line 2).";
    const struct {
        const char* name;
        std::string document;
        const char* reason;  // nullptr: loads
    } cases[] = {
        {"256 written", "<r>\n<x" + attributes(256) + "/></r>", nullptr},
        {"257 written", "<r>\n<x" + attributes(257) + "/></r>", kCrowded},
        {"257 written, the tag's end in a value before them", "<r>\n<x b=\"/>\"" + attributes(256) + "/></r>",
         kCrowded},
        {"257 written after a value that a \"<\" ends", "<r><y b='open\n<x" + attributes(257) + "/>'/></r>", kCrowded},
        {"equal signs in values are no attributes", "<r>\n<x" + attributes(200, "a=b=c") + "/></r>", nullptr},
        {"257 written, in UTF-16",
         "\xFF\xFE" +
             simwin::utf8ToUtf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\n<x" + attributes(257) + "/></r>"),
         kCrowded},
        {"257 written, in UTF-16 big-endian without a mark",
         [&] {
             // The document in UTF-16LE, with no byte-order mark.
             const std::string le =
                 simwin::utf8ToUtf16le("<?xml version=\"1.0\"?><r>\n<x" + attributes(257) + "/></r>");
             std::string be = le;
             // Swapping each byte pair turns every UTF-16LE unit into big-endian. With no mark,
             // the byte order can only be read from the text's own bytes.
             for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
             return be;
         }(),
         kCrowded},
        {"257 in an entity's text, counted where it is written",
         "<!DOCTYPE r [<!ENTITY m '<x" + attributes(257) + "/>'>]>\n<r>&m;</r>",
         "The element \"x\" has more than 256 attributes (line 1)."},
        {"257 in an entity's text made by a character reference",
         "<!DOCTYPE r [<!ENTITY m '&#60;x" + attributes(257) + "/>'>]>\n<r>&m;</r>",
         "The element \"x\" of the entity \"m\" has more than 256 attributes (line 2)."},
        {"256 declared", "<!DOCTYPE r [" + declared("x", 256) + "]><r><x/></r>", nullptr},
        {"257 declared", "<!DOCTYPE r [" + declared("x", 256) + "\n" + declared("x", 1) + "]><r/>",
         "The element \"x\" is declared with more than 256 attributes (line 2)."},
        {"200 declared and 56 written", "<!DOCTYPE r [" + declared("x", 200) + "]><r>\n<x" + attributes(56) + "/></r>",
         nullptr},
        {"200 declared and 57 written", "<!DOCTYPE r [" + declared("x", 200) + "]><r>\n<x" + attributes(57) + "/></r>",
         kCrowded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        const bool loaded = doc.loadXML(c.document);
        EXPECT_EQ(loaded, c.reason == nullptr) << doc.parseErrorReason();
        if (c.reason) {
            // The reason must match exactly, line and entity name included.
            EXPECT_EQ(doc.parseErrorReason(), c.reason);
        }
    }
    // Written ones are counted before any parse, in every encoding read
    // (the entity check's own parse of a document in UTF-16 would compare
    // them all first).
    for (const auto& c : cases) {
        // rfind with position 0 returns 0 only when the name starts with "257 written", so just
        // those five cases are checked directly with CheckAttributeCounts.
        if (std::string(c.name).rfind("257 written", 0) != 0) continue;
        SCOPED_TRACE(c.name);
        const std::optional<EntityRefusal> refusal = CheckAttributeCounts(c.document);
        ASSERT_TRUE(refusal);
        // CheckAttributeCounts on its own gives the same reason that loadXML reported for the
        // case.
        EXPECT_EQ(refusal->reason, c.reason);
    }
    // 256 attributes in UTF-16 pass, so the limit is the same in that encoding.
    EXPECT_EQ(CheckAttributeCounts("\xFF\xFE" + simwin::utf8ToUtf16le("<x" + attributes(256) + "/>")), std::nullopt);
    XmlDocument doc;
    // The 200 declared defaults, d0 to d199, and the 56 written attributes, a0 to a55, have
    // distinct names, so x ends up with 256 attributes in the tree.
    ASSERT_TRUE(doc.loadXML("<!DOCTYPE r [" + declared("x", 200) + "]><r><x" + attributes(56) + "/></r>"));
    EXPECT_EQ(doc.selectNodes("//x/@*").length(), 256);
}

// The count reads the document's characters as the parser will: a
// document in an encoding whose markup it cannot read before the parse is
// refused, with the encoding.
TEST(XmlDocument, OnlyEncodingsWhoseMarkupCanBeCountedAreRead) {
    // The attribute value is two bytes of UTF-8; every case that loads must read back these same
    // bytes.
    const std::string body = "<r a=\"\xC3\xA9\"/>";
    const struct {
        const char* name;
        std::string document;
        const char* encoding;  // nullptr: loads
    } cases[] = {
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, nullptr},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE9\"/>", nullptr},
        {"UTF-16", "\xFF\xFE" + simwin::utf8ToUtf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body), nullptr},
        {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r a=\"+AOk-\"/>", "utf-7"},
        {"UTF-16 naming ISO-8859-1",
         "\xFF\xFE" + simwin::utf8ToUtf16le("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body), "iso-8859-1"},
        {"UCS-4", std::string("\x3C\x00\x00\x00\x72\x00\x00\x00\x2F\x00\x00\x00\x3E\x00\x00\x00", 16),
         "UCS-4 or EBCDIC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        const bool loaded = doc.loadXML(c.document);
        // A case loads exactly when it names no encoding in its reason; an unexpected outcome
        // prints the reason given.
        EXPECT_EQ(loaded, c.encoding == nullptr) << doc.parseErrorReason();
        if (c.encoding) {
            // The encoding names in the expected reasons are lower case though the declarations
            // are not, so the reason does not echo the declaration as written. In the ISO-8859-1
            // case the declaration names that encoding while the bytes are UTF-16 with a mark.
            EXPECT_EQ(doc.parseErrorReason(),
                      std::string("The document's encoding (") + c.encoding +
                          ") is not read: only UTF-8, UTF-16 and encodings that keep ASCII are.");
        } else {
            // The windows-1252 case must yield the same UTF-8 bytes, so its single byte is
            // converted on load.
            EXPECT_EQ(doc.selectSingleNode("//@a").text(), "\xC3\xA9");
        }
    }
}

TEST(XmlDocument, NodesOutliveTheirDocumentObjectAndItsReloads) {
    // Default-constructed handles, assigned inside the scope below and used after it ends.
    XmlNode kept;
    XmlNodeList list;
    {
        auto doc = std::make_unique<XmlDocument>();
        ASSERT_TRUE(doc->loadXML("<r><a>1</a><a>2</a></r>"));
        kept = doc->selectSingleNode("//a");
        list = doc->selectNodes("//a");
        // The reload replaces the document's content, yet kept still reads the old tree.
        ASSERT_TRUE(doc->loadXML("<other/>"));  // the old content stays with its handles
        EXPECT_EQ(kept.text(), "1");
    }
    // The unique_ptr has destroyed the document object by now. The handles, the list and
    // parentNode still reach the old tree, so that tree lives as long as its handles.
    EXPECT_EQ(kept.text(), "1");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(kept.parentNode().xml(), "<r><a>1</a><a>2</a></r>");
}

}  // namespace
