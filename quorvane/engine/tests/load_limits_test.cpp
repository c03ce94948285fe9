// Loading hostile files: every file gives its load failure with a clear
// message, within bounded work and memory, and leaves nothing behind.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "simwin/environment.h"
#include "simwin/eventlog.h"
#include "simwin/paths.h"

#include "qvn_exception.h"
#include "xml_data.h"
#include "xml_data_test_support.h"
#include "xml_limits.h"

using namespace quorvane;

namespace {

using namespace xml_data_test;

// A product whose variables each double the one before: 1 KB of text that
// would grow to gigabytes.
std::string DoublingProduct(int levels) {
    std::string variables = "<variables>\n<var name=\"v0\">0123456789abcdef0123456789abcdef</var>\n";
    for (int i = 1; i <= levels; ++i) {
        variables += "<var name=\"v" + std::to_string(i) + "\">${v" + std::to_string(i - 1) + "}${v" +
                     std::to_string(i - 1) + "}</var>\n";
    }
    variables += "</variables>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n" + variables + "<applications><app><AppName>${v" +
           std::to_string(levels) +
           "}</AppName><install>true</install><filePath>a.exe</filePath></app></applications>\n</installer>\n";
}

std::string Nested(size_t depth) {
    std::string xml = "<?xml version=\"1.0\"?>\n<installer><applications><app><filePath>a.exe</filePath>";
    for (size_t i = 0; i < depth; ++i) xml += "<d>";
    for (size_t i = 0; i < depth; ++i) xml += "</d>";
    return xml + "</app></applications></installer>\n";
}

class LoadLimitsTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_TRUE(simwin::createDirectory("C:\\products"));
    }
    void TearDown() override { EXPECT_TRUE(WorkFolderEntries().empty()) << "no preprocessed copy stays"; }

    static std::string LoadError(const wxString& path) {
        XmlData data;
        try {
            data.LoadFile(path);
        } catch (const qvnException& e) {
            EXPECT_EQ(data.GetRoot(), nullptr) << "the model holds nothing after a failed load";
            return U8(e.GetMessage());
        }
        return "<loaded>";
    }
};

TEST_F(LoadLimitsTest, DoublingVariablesStopAtTheValueLimit) {
    const wxString path = Put("C:\\products\\p.xml", DoublingProduct(26));
    EXPECT_LT(Text(path).size(), 2000u);
    EXPECT_EQ(LoadError(path),
              "Could not load file : 'C:\\products\\p.xml' (the value of variable 'v16' grows beyond 1 MB "
              "when its variables are expanded)");
    // Below the limit the same shape loads.
    const wxString small = Put("C:\\products\\small.xml", DoublingProduct(12));
    XmlData data;
    data.LoadFile(small);
    wxString name;
    data.GetAppName(W("1"), name);
    EXPECT_EQ(name.length(), 32u << 12);
}

TEST_F(LoadLimitsTest, ManyReferencesStopAtTheFileLimit) {
    // One value of 512 KB, referred to 40 times: 20 MB once expanded.
    std::string refs;
    for (int i = 0; i < 40; ++i) refs += "<condition value=\"x\">${big}</condition>";
    const std::string xml = "<?xml version=\"1.0\"?>\n<installer><variables><var name=\"big\">" +
                            std::string(512 * 1024, 'b') +
                            "</var></variables><applications><app><filePath>a.exe</filePath><conditions>" + refs +
                            "</conditions></app></applications></installer>\n";
    const wxString path = Put("C:\\products\\many.xml", xml);
    EXPECT_EQ(LoadError(path),
              "Could not load file : 'C:\\products\\many.xml' (the file grows beyond 16 MB when its variables "
              "are expanded)");
}

TEST_F(LoadLimitsTest, EnvironmentReferencesStopAtTheFileLimit) {
    simwin::setEnv("QVN_TEST_WIDE", std::string(100000, 'e'));
    std::string line;
    for (int i = 0; i < 200; ++i) line += "%QVN_TEST_WIDE%";
    const wxString path = Put("C:\\products\\env.xml",
                              "<?xml version=\"1.0\"?>\n<installer><applications><app>"
                              "<filePath>a.exe</filePath><AppName>" +
                                  line + "</AppName></app></applications></installer>\n");
    EXPECT_EQ(LoadError(path),
              "Could not load file : 'C:\\products\\env.xml' (the file grows beyond 16 MB when its environment "
              "references are expanded)");
    simwin::unsetEnv("QVN_TEST_WIDE");
}

TEST_F(LoadLimitsTest, DeepNestingIsRefusedBeforeATreeIsBuilt) {
    const wxString deep = Put("C:\\products\\deep.xml", Nested(100000));
    EXPECT_EQ(LoadError(deep),
              "Could not load file : 'C:\\products\\deep.xml' (elements nested deeper than 256 levels)");
    // The list that start-up and the executor load take the same way.
    // installer, applications and app, then the nested elements.
    const wxString atLimit = Put("C:\\products\\ok.xml", Nested(256 - 3));
    XmlData data;
    data.LoadFile(atLimit);
    EXPECT_NE(data.GetRoot(), nullptr);
    const wxString over = Put("C:\\products\\over.xml", Nested(256 - 2));
    EXPECT_NE(LoadError(over).find("nested deeper than 256"), std::string::npos);
}

TEST_F(LoadLimitsTest, SpecialAndOversizedFilesAreRefusedWithTheirReason) {
    const std::string host = machine_.host("C:\\products");
    ASSERT_EQ(mkfifo((host + "/pipe.xml").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (host + "/zero.xml").c_str()), 0);
    ASSERT_EQ(symlink((host + "/loop2.xml").c_str(), (host + "/loop1.xml").c_str()), 0);
    ASSERT_EQ(symlink((host + "/loop1.xml").c_str(), (host + "/loop2.xml").c_str()), 0);
    machine_.writeFile("C:\\products\\huge.xml", std::string((16u << 20) + 1, ' '));
    EXPECT_EQ(LoadError(W("C:\\products\\pipe.xml")),
              "Could not load file : 'C:\\products\\pipe.xml' (the file is not a regular file)");
    EXPECT_EQ(LoadError(W("C:\\products\\zero.xml")),
              "Could not load file : 'C:\\products\\zero.xml' (the file is not a regular file)");
    EXPECT_EQ(LoadError(W("C:\\products\\loop1.xml")), "Could not load file : 'C:\\products\\loop1.xml'");
    EXPECT_EQ(LoadError(W("C:\\products\\huge.xml")),
              "Could not load file : 'C:\\products\\huge.xml' (the file is larger than 16 MB)");
    // Validation reads through the same reader.
    for (const char* name : {"pipe.xml", "zero.xml", "huge.xml"}) {
        try {
            XmlData::ValidateAgainstSchema(W(std::string("C:\\products\\") + name));
            ADD_FAILURE() << name << " validated";
        } catch (const wxString& message) {
            EXPECT_EQ(U8(message).rfind(std::string("Failed to parse xml: C:\\products\\") + name + " (the file ", 0),
                      0u)
                << U8(message);
        }
    }
}

TEST_F(LoadLimitsTest, SpecialAnswerFilesAreRefusedWithTheirReason) {
    const wxString product = Put("C:\\products\\p.xml",
                                 "<?xml version=\"1.0\"?>\n<installer><applications><app>"
                                 "<filePath>a.exe</filePath></app></applications>"
                                 "</installer>\n");
    const std::string host = machine_.host("C:\\products");
    ASSERT_EQ(mkfifo((host + "/p.ans").c_str(), 0600), 0);
    EXPECT_EQ(LoadError(product), "Could not open file : 'C:\\products\\p.ans' (the file is not a regular file)");
    ASSERT_EQ(unlink((host + "/p.ans").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (host + "/p.ans").c_str()), 0);
    EXPECT_EQ(LoadError(product), "Could not open file : 'C:\\products\\p.ans' (the file is not a regular file)");
}

// A long answer file is read in one pass: each line's name is looked up
// once, however many lines came before.
TEST_F(LoadLimitsTest, LongAnswerFilesKeepTheirFirstValuesAndWarnings) {
    std::string answers;
    for (int i = 0; i < 40000; ++i) answers += "name" + std::to_string(i) + " = value" + std::to_string(i) + "\n";
    answers += "name7 = again\nname39999=again\n";
    Put("C:\\products\\p.ans", answers);
    const wxString product =
        Put("C:\\products\\p.xml",
            "<?xml version=\"1.0\"?>\n<installer><variables><var name=\"name7\">x</var><var name=\"name39999\">x</var>"
            "</variables><applications><app><AppName>${name7} ${name39999}</AppName><filePath>a.exe</filePath></app>"
            "</applications></installer>\n");
    XmlData data;
    data.LoadFile(product);
    wxString name;
    data.GetAppName(W("1"), name);
    EXPECT_EQ(U8(name), "value7 value39999");
    int warnings = 0;
    for (const simwin::EventEntry& e : simwin::readEventLog(U8(PRODUCT_NAME))) {
        warnings += e.text.rfind("Redeclaration of name", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(warnings, 2);
}

TEST(XmlLimits, ReplaceAllWithinKnowsTheSizeBeforeBuildingIt) {
    wxString text = wxS("a${x}b${x}c");
    EXPECT_TRUE(ReplaceAllWithin(text, wxS("${x}"), wxS("12345"), 13));
    EXPECT_EQ(text, wxS("a12345b12345c"));
    wxString same = wxS("a${x}b${x}c");
    EXPECT_FALSE(ReplaceAllWithin(same, wxS("${x}"), wxS("12345"), 12));
    EXPECT_EQ(same, wxS("a${x}b${x}c")) << "unchanged when refused";
    wxString none = wxS("no reference");
    EXPECT_TRUE(ReplaceAllWithin(none, wxS("${x}"), wxS("y"), 100));
    EXPECT_FALSE(ReplaceAllWithin(none, wxS("${x}"), wxS("y"), 3)) << "already longer than the limit";
    wxString huge = wxS("${x}${x}");
    EXPECT_FALSE(ReplaceAllWithin(huge, wxS("${x}"), wxString(600000, 'z'), 1000000));
}

struct DepthCase {
    const char* name;
    std::string xml;
    size_t limit;
    bool deeper;
};

class XmlDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(XmlDepth, CountsOnlyElements) {
    EXPECT_EQ(XmlNestsDeeperThan(GetParam().xml, GetParam().limit), GetParam().deeper);
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmlDepth,
    ::testing::Values(DepthCase{"atLimit", "<a><b><c/></b></a>", 3, false},
                      DepthCase{"overLimit", "<a><b><c>x</c></b></a>", 2, true},
                      DepthCase{"emptyElementsDoNotNest", "<a><b/><b/><b/><b/></a>", 2, false},
                      DepthCase{"siblingsDoNotAdd", "<a><b></b><b></b><b></b></a>", 2, false},
                      DepthCase{"commentsHoldNoElements", "<a><!-- <b><c><d> --></a>", 1, false},
                      DepthCase{"cdataHoldsNoElements", "<a><![CDATA[<b><c><d>]]></a>", 1, false},
                      DepthCase{"instructionsHoldNoElements", "<?xml version=\"1.0\"?><?pi <b><c>?><a/>", 1, false},
                      DepthCase{"doctypeSubset", "<!DOCTYPE a [<!ELEMENT a (b)><!ATTLIST a x CDATA \">\">]><a><b/></a>",
                                1, false},
                      DepthCase{"quotedGreaterThan", "<a t=\"/>\"><b u='x>y'><c/></b></a>", 1, true},
                      DepthCase{"declarationAndEndTags", "<?xml version=\"1.0\"?>\n<a>\n</a>\n<b/>", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
