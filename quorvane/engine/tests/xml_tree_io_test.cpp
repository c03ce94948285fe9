// The linear reader and writer of XML trees against the toolkit's own loader
// and saver: for every document the same tree, and for every tree the same
// bytes.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "simwin/test_machine.h"
#include "xml_data_test_support.h"
#include "xml_tree_io.h"

using namespace quorvane;

namespace {

using xml_data_test::ReadFixture;

std::string U8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

const char* TypeName(wxXmlNodeType type) {
    switch (type) {
        case wxXML_ELEMENT_NODE:
            return "element";
        case wxXML_TEXT_NODE:
            return "text";
        case wxXML_CDATA_SECTION_NODE:
            return "cdata";
        case wxXML_COMMENT_NODE:
            return "comment";
        case wxXML_PI_NODE:
            return "pi";
        default:
            return "other";
    }
}

// Every node of the tree, in document order, with type, name, content and
// attributes: two trees are the same when their descriptions are.
void Describe(const wxXmlNode* node, int depth, std::string& out) {
    for (; node; node = node->GetNext()) {
        out += std::string(static_cast<size_t>(depth), ' ') + TypeName(node->GetType());
        if (node->GetType() == wxXML_ELEMENT_NODE || node->GetType() == wxXML_PI_NODE) {
            out += " <" + U8(node->GetName()) + ">";
        }
        for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext()) {
            out += " @" + U8(a->GetName()) + "=[" + U8(a->GetValue()) + "]";
        }
        if (node->GetType() != wxXML_ELEMENT_NODE) {
            out += " [" + U8(node->GetContent()) + "]";
        }
        out += "\n";
        Describe(node->GetChildren(), depth + 1, out);
    }
}

std::string Describe(const wxXmlDocument& doc) {
    std::string out;
    if (doc.GetDocumentNode()) {
        Describe(doc.GetDocumentNode()->GetChildren(), 0, out);
    }
    return out;
}

bool ToolkitLoad(const std::string& text, wxXmlDocument& doc) {
    wxLogNull quiet;
    wxMemoryInputStream in(text.data(), text.size());
    return doc.Load(in, wxS("UTF-8"));
}

std::string ToolkitSave(const wxXmlNode& root) {
    wxXmlDocument doc;
    doc.SetRoot(new wxXmlNode(root));
    doc.SetVersion(wxS("1.0"));
    doc.SetFileEncoding(wxS("utf-8"));
    doc.SetFileType(wxTextFileType_Unix);
    wxMemoryOutputStream out;
    EXPECT_TRUE(doc.Save(out, 1));
    std::string bytes(out.GetSize(), '\0');
    if (!bytes.empty()) {
        out.CopyTo(bytes.data(), bytes.size());
    }
    return bytes;
}

const std::vector<std::string>& Documents() {
    static const std::vector<std::string> documents = [] {
        std::vector<std::string> d = {
            "<a/>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>text</a>",
            // White space before text: dropped up to the line end or a reference.
            "<a>\n   indented\n  <b>  x  </b>\n  tail  \n</a>",
            "<a>  &amp; more</a>",
            "<a>&#32;x</a>",
            "<a>\r\n\r\n   two blank lines\r\n</a>",
            "<a>x<b/>  \n  <c/>y &lt; z &gt; w \"q\" 'r'\t</a>",
            // Attributes: order, references, white space, quotes.
            "<a one=\"1\" two='&quot;2&quot;' three=\"a&#10;b&#9;c&#13;d\" four=\"x\ny\"/>",
            // CDATA, comments, processing instructions, also around the root.
            "<!-- before --><?pi data here?><a><![CDATA[  <raw> & ]]>  <![CDATA[]]><!--in-->"
            "<?inside x?>after</a><!-- after -->",
            "<a>   <![CDATA[  after white]]>  tail</a>",
            // Entities a document type declares are left out of text.
            "<!DOCTYPE a [<!ENTITY e \"expanded\">]><a>x&e;y</a>",
            // Characters beyond ASCII.
            "<a name=\"\xC3\xA9t\xC3\xA9\">\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xBC</a>",
            // Nesting and siblings without text.
            "<r><l1><l2><l3>deep</l3></l2></l1><e/><e></e><t>x</t></r>",
        };
        d.push_back(ReadFixture("product_valid.xml"));
        d.push_back(ReadFixture("vars_product.xml"));
        d.push_back(ReadFixture("params_execution_list.xml"));
        d.push_back(ReadFixture("model_three_apps.xml"));
        // A long text node in many lines, and text pieces across the
        // toolkit's read blocks.
        std::string longText = "<a>";
        for (int i = 0; i < 3000; ++i) {
            longText += "line " + std::to_string(i) + " &amp; more\n";
        }
        longText += "</a>";
        d.push_back(longText);
        return d;
    }();
    return documents;
}

class XmlTreeIoTest : public ::testing::TestWithParam<size_t> {
protected:
    wxInitializer wx_;
};

TEST_P(XmlTreeIoTest, ReadsTheTreeTheToolkitReadsAndWritesItsBytes) {
    const std::string& text = Documents()[GetParam()];
    wxXmlDocument expected;
    ASSERT_TRUE(ToolkitLoad(text, expected)) << text;
    wxXmlDocument actual;
    wxString why;
    ASSERT_TRUE(ParseXmlTree(text, actual, 256, &why)) << text;
    EXPECT_TRUE(why.empty());
    EXPECT_EQ(Describe(actual), Describe(expected)) << text;

    std::string written;
    ASSERT_TRUE(WriteXmlTree(*expected.GetRoot(), XmlWriteFilter{}, written));
    EXPECT_EQ(written, ToolkitSave(*expected.GetRoot())) << text;
}

INSTANTIATE_TEST_SUITE_P(Documents, XmlTreeIoTest, ::testing::Range(size_t(0), Documents().size()));

TEST(XmlTreeIo, RefusesMalformedTextAndKeepsTheDocument) {
    wxInitializer wx;
    wxXmlDocument doc;
    ASSERT_TRUE(ParseXmlTree("<kept/>", doc, 256, nullptr));
    for (const char* bad : {"", "<a>", "<a></b>", "<a>&unknown;</a>", "<a/><b/>", "text", "<a>\xFF</a>"}) {
        wxString why = wxS("stale");
        EXPECT_FALSE(ParseXmlTree(bad, doc, 256, &why)) << bad;
        EXPECT_TRUE(why.empty()) << bad;
        ASSERT_NE(doc.GetRoot(), nullptr);
        EXPECT_EQ(doc.GetRoot()->GetName(), wxS("kept"));
    }
}

TEST(XmlTreeIo, RefusesElementsNestedDeeperThanTheLimit) {
    wxInitializer wx;
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "<e>";
        for (int i = 0; i < depth; ++i) text += "</e>";
        return text;
    };
    wxXmlDocument doc;
    wxString why;
    EXPECT_TRUE(ParseXmlTree(nested(8), doc, 8, &why));
    EXPECT_FALSE(ParseXmlTree(nested(9), doc, 8, &why));
    EXPECT_EQ(why, wxS(" (elements nested deeper than 8 levels)"));
    // Far beyond the limit: refused at the limit, without building the rest.
    EXPECT_FALSE(ParseXmlTree(nested(200000), doc, 256, &why));
    EXPECT_EQ(why, wxS(" (elements nested deeper than 256 levels)"));
}

TEST(XmlTreeIo, LeavesOutWhatTheFilterNamesAsIfItWereNotThere) {
    wxInitializer wx;
    const std::string text =
        "<root><app id=\"1\" keep=\"k\"><status>active</status><name>one</name></app>"
        "<app id=\"2\"><status>done</status></app><variables><v/></variables>text</root>";
    wxXmlDocument doc;
    ASSERT_TRUE(ParseXmlTree(text, doc, 256, nullptr));
    XmlWriteFilter filter;
    filter.skipElement = [](const wxXmlNode& e) {
        return e.GetName() == wxS("status") || e.GetName() == wxS("variables");
    };
    filter.skipAttribute = [](const wxXmlNode&, const wxXmlAttribute& a) { return a.GetName() == wxS("id"); };
    std::string written;
    ASSERT_TRUE(WriteXmlTree(*doc.GetRoot(), filter, written));

    // The same document with those parts taken out, written by the toolkit.
    wxXmlDocument stripped;
    ASSERT_TRUE(
        ParseXmlTree("<root><app keep=\"k\"><name>one</name></app><app></app>text</root>", stripped, 256, nullptr));
    EXPECT_EQ(written, ToolkitSave(*stripped.GetRoot()));

    std::string none;
    filter.skipElement = [](const wxXmlNode& e) { return e.GetName() == wxS("root"); };
    EXPECT_FALSE(WriteXmlTree(*doc.GetRoot(), filter, none));
}

}  // namespace
