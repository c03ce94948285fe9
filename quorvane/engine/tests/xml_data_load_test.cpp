// Loading and appending product files: answer files, variables local and
// global, environment references, the temporary copy in the work folder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/utils.h>

#include "simwin/environment.h"
#include "simwin/eventlog.h"
#include "simwin/paths.h"

#include "common_constants.h"
#include "qvn_exception.h"
#include "xml_data.h"
#include "xml_data_test_support.h"

using namespace quorvane;

namespace {

using namespace xml_data_test;
using Strings = std::vector<std::string>;

class LoadTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        simwin::setEnv("FOO", "bar");
        simwin::unsetEnv("NOPE");
        simwin::unsetEnv("CD");
        ASSERT_TRUE(simwin::createDirectory("C:\\products"));
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\products"));
    }
    void TearDown() override {
        // Whatever happened, a load leaves nothing in the work folder.
        EXPECT_EQ(WorkFolderEntries(), Strings{});
        simwin::unsetEnv("FOO");
    }

    // The warnings the loader wrote to the event log, in order.
    static Strings Warnings() {
        Strings texts;
        for (const simwin::EventEntry& e : simwin::readEventLog(U8(PRODUCT_NAME))) {
            EXPECT_EQ(e.type, "WARNING");
            EXPECT_EQ(e.eventId, 2);
            EXPECT_EQ(e.log, "Application");
            texts.push_back(e.text);
        }
        return texts;
    }

    static std::string Minimal(const std::string& appName, const std::string& variables = "") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<installer>\n" + variables +
               "<applications>\n<app><AppName>" + appName +
               "</AppName><install>true</install><filePath>a.exe</filePath></app>\n</applications>\n</installer>\n";
    }

    static wxString Name(const XmlData& data, const char* id = "1") {
        wxString name;
        data.GetAppName(W(id), name);
        return name;
    }

    static wxXmlNode* Switch(const XmlData& data, const wxString& name) {
        wxXmlNode* switches = nullptr;
        if (!data.FindElement(wxS("installSwitches"), switches)) {
            return nullptr;
        }
        for (wxXmlNode* s = XmlData::FirstChildElement(switches); s; s = XmlData::NextSiblingElement(s)) {
            if (s->GetAttribute(wxS("name")) == name) {
                return s;
            }
        }
        return nullptr;
    }

    static std::string SwitchText(const XmlData& data, const char* name) {
        wxXmlNode* s = Switch(data, W(name));
        return s ? U8(s->GetNodeContent()) : "(no such switch)";
    }

    static std::string CopyPath(const std::string& fileName) {
        return U8(WORK_DIR) + "\\" + fileName + ".tmp." + std::to_string(wxGetProcessId());
    }
};

template <typename E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return U8(e.GetMessage());
    }
    return "(nothing thrown)";
}

std::string PlainMessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const wxString& message) {
        return U8(message);
    }
    return "(nothing thrown)";
}

// ----- The whole road of one product file -----------------------------------------------

TEST_F(LoadTest, ProductWithAnswersVariablesAndEnvironment) {
    PutFixture("vars_product.ans");
    const wxString path = PutFixture("vars_product.xml");
    XmlData data;
    data.LoadFile(path);

    // Answers override declared variables; the first declaration in the answer
    // file wins and each redeclaration is reported once.
    EXPECT_EQ(U8(Name(data)), "X is 5");
    EXPECT_EQ(Warnings(), (Strings{"Redeclaration of x in C:\\products\\vars_product.ans",
                                   "Redeclaration of media in C:\\products\\vars_product.ans"}));
    // A variable may use one declared above it, not one declared below.
    wxString filePath;
    data.GetAppFilePath(wxS("1"), filePath);
    EXPECT_EQ(U8(filePath), "D:\\answers\\setup.exe");
    // `early` keeps "${late}" as its value; in the text, ${early} becomes
    // "${late}", which the later entry `late` then completes.
    EXPECT_EQ(SwitchText(data, "/early"), "L");
    EXPECT_EQ(SwitchText(data, "/late"), "L");
    // Values are text: markup in them stays text.
    EXPECT_EQ(SwitchText(data, "/company"), "R&D");
    // Unknown references, including an answer the product does not declare, stay as written.
    EXPECT_EQ(SwitchText(data, "/unknown"), "${nobody}");
    EXPECT_EQ(U8(Switch(data, wxS("/5"))->GetAttribute(wxS("description"))), "${answered}");
    // Environment references: repeated, undefined, and a "%" without a name.
    EXPECT_EQ(SwitchText(data, "/env"), "bar-bar-%NOPE%-100%");
    EXPECT_EQ(SwitchText(data, "/5"), "bar");  // names are case-insensitive
    wxString workingDir = data.GetElementContent(wxS("workingDir"));
    EXPECT_EQ(U8(workingDir), "C:\\products");
    wxXmlNode* app2 = nullptr;
    ASSERT_TRUE(data.FindApp(wxS("2"), app2));
    wxXmlNode* secondPath = nullptr;
    ASSERT_TRUE(data.FindElement(wxS("filePath"), secondPath, app2));
    EXPECT_EQ(U8(secondPath->GetAttribute(wxS("interpreter"))), "D:\\answers\\perl.exe");

    // Numbered, disableContinue moved onto the applications.
    EXPECT_EQ(AppIds(data), (Strings{"1", "2"}));
    EXPECT_EQ(data.GetIdCounter(), 2);
    EXPECT_FALSE(Applications(data)->HasAttribute(wxS("disableContinue")));
    EXPECT_FALSE(data.HasGlobalVariables());
    EXPECT_TRUE(data.GetGlobalVars().empty());

    // Saved byte for byte: declaration, indentation of one, no ids, no variables.
    ASSERT_TRUE(simwin::createDirectory("C:\\out"));
    data.SaveFile(wxS("C:\\out\\full.xml"), false);
    EXPECT_EQ(machine_.readFile("C:\\out\\full.xml"), ReadFixture("vars_saved.xml"));
    data.SaveFile(wxS("C:\\out\\clean.xml"), true);
    EXPECT_EQ(machine_.readFile("C:\\out\\clean.xml"), ReadFixture("vars_saved_clean.xml"));

    // A saved list loads again to the same document.
    XmlData again;
    again.LoadFile(wxS("C:\\out\\full.xml"));
    again.SaveFile(wxS("C:\\out\\again.xml"), false);
    EXPECT_EQ(machine_.readFile("C:\\out\\again.xml"), ReadFixture("vars_saved.xml"));
}

// ----- Answer files -------------------------------------------------------------------------

TEST_F(LoadTest, AnswerFileNamedAfterTheSemicolon) {
    Put("C:\\products\\p.xml", Minimal("${a}", "<variables><var name=\"a\">product</var></variables>\n"));
    Put("C:\\answers\\custom.txt", "a=custom\n");
    Put("C:\\products\\p.ans", "a=default\n");
    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml;C:\\answers\\custom.txt"));
    EXPECT_EQ(U8(Name(data)), "custom");
    EXPECT_EQ(Warnings(), Strings{});
}

TEST_F(LoadTest, NamedAnswerFileThatDoesNotExistIsAWarning) {
    Put("C:\\products\\p.xml", Minimal("${a}", "<variables><var name=\"a\">product</var></variables>\n"));
    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml;C:\\answers\\none.ans"));
    EXPECT_EQ(U8(Name(data)), "product");
    EXPECT_EQ(Warnings(), Strings{"Answer file C:\\answers\\none.ans doesn't exist."});
}

TEST_F(LoadTest, MissingDefaultAnswerFileIsSilent) {
    Put("C:\\products\\p.xml", Minimal("${a}", "<variables><var name=\"a\">product</var></variables>\n"));
    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml"));
    EXPECT_EQ(U8(Name(data)), "product");
    EXPECT_EQ(Warnings(), Strings{});
}

struct AnswerPathCase {
    const char* name;
    const char* product;
    const char* answers;
};

// The extension of the file name is replaced; a dot in a folder name is not one.
const AnswerPathCase kAnswerPaths[] = {
    {"extension_replaced", "C:\\products\\p.xml", "C:\\products\\p.ans"},
    {"last_extension_only", "C:\\products\\p.v2.xml", "C:\\products\\p.v2.ans"},
    {"no_dot_appends", "C:\\products\\product", "C:\\products\\product.ans"},
    {"dot_in_folder_only", "C:\\my.media\\product", "C:\\my.media\\product.ans"},
    {"dot_in_folder_and_name", "C:\\my.media\\product.xml", "C:\\my.media\\product.ans"},
    {"relative", "rel.xml", "C:\\products\\rel.ans"},
};

class AnswerPaths : public LoadTest, public ::testing::WithParamInterface<AnswerPathCase> {};

TEST_P(AnswerPaths, SitBesideTheProduct) {
    Put(simwin::getFullPathName(GetParam().product),
        Minimal("${a}", "<variables><var name=\"a\">product</var></variables>\n"));
    Put(GetParam().answers, "a=answered\n");
    XmlData data;
    data.LoadFile(W(GetParam().product));
    EXPECT_EQ(U8(Name(data)), "answered");
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerPaths, ::testing::ValuesIn(kAnswerPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, AnswerValuesCannotInjectMarkup) {
    Put("C:\\products\\p.xml", Minimal("${a}|${b}",
                                       "<variables><var name=\"a\">x</var><var name=\"b\">y</var>"
                                       "</variables>\n"));
    Put("C:\\products\\p.ans", "a=</AppName><install>false</install><AppName>\nb=\"quoted\" & 'single'\n");
    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml"));
    EXPECT_EQ(U8(Name(data)), "</AppName><install>false</install><AppName>|\"quoted\" & 'single'");
    EXPECT_EQ(AppChildTexts(data, wxS("install")), Strings{"true"});
}

TEST_F(LoadTest, UnreadableAnswerFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the super-user";
    }
    Put("C:\\products\\p.xml", Minimal("x"));
    Put("C:\\products\\p.ans", "a=1\n");
    ASSERT_EQ(chmod(machine_.host("C:\\products\\p.ans").c_str(), 0), 0);
    XmlData data;
    EXPECT_EQ(MessageOf<qvnXmlIoException>([&] { data.LoadFile(wxS("C:\\products\\p.xml")); }),
              "Could not open file : 'C:\\products\\p.ans'");
    EXPECT_EQ(data.GetRoot(), nullptr);
    // Appending reports the same message and leaves the target as it was.
    XmlData target;
    target.LoadFile(Put("C:\\products\\t.xml", Minimal("t")));
    EXPECT_EQ(MessageOf<qvnXmlIoException>([&] { target.AppendFile(wxS("C:\\products\\p.xml")); }),
              "Could not open file : 'C:\\products\\p.ans'");
    EXPECT_EQ(AppIds(target), Strings{"1"});
}

// An answer file that opens but whose reading fails (a file that fails to be
// read even for the super-user) is reported, never taken as an empty one.
TEST_F(LoadTest, AnswerFileWhoseReadingFailsIsReported) {
    Put("C:\\products\\p.xml", Minimal("${a}", "<variables><var name=\"a\">default</var></variables>\n"));
    ASSERT_EQ(symlink("/proc/self/mem", machine_.host("C:\\products\\p.ans").c_str()), 0);
    XmlData data;
    EXPECT_EQ(MessageOf<qvnXmlIoException>([&] { data.LoadFile(wxS("C:\\products\\p.xml")); }),
              "Could not open file : 'C:\\products\\p.ans'");
    EXPECT_EQ(data.GetRoot(), nullptr);
}

// A product file whose reading fails is not loaded as an empty text.
TEST_F(LoadTest, ProductFileWhoseReadingFailsIsReported) {
    ASSERT_EQ(symlink("/proc/self/mem", machine_.host("C:\\products\\p.xml").c_str()), 0);
    XmlData data;
    EXPECT_EQ(MessageOf<qvnXmlIoException>([&] { data.LoadFile(wxS("C:\\products\\p.xml")); }),
              "Could not load file : 'C:\\products\\p.xml'");
    EXPECT_EQ(data.GetRoot(), nullptr);
}

// ----- Variables local and global ---------------------------------------------------------

TEST_F(LoadTest, LocalVariablesHideGlobalOnes) {
    Put("C:\\products\\p.xml", Minimal("${x}/${g}", "<variables><var name=\"x\">local</var></variables>\n"));
    XmlData data;
    data.ImportGlobals({{wxS("x"), wxS("global")}, {wxS("g"), wxS("G&G")}});
    data.LoadFile(wxS("C:\\products\\p.xml"));
    EXPECT_EQ(U8(Name(data)), "local/G&G");
    // Globals are not changed by a file without the global flag.
    ASSERT_EQ(data.GetGlobalVars().size(), 2u);
    EXPECT_EQ(U8(data.GetGlobalVars()[0].value), "global");
}

TEST_F(LoadTest, GlobalVariablesReachFilesAppendedLater) {
    Put("C:\\products\\list.xml",
        Minimal("${g}",
                "<variables global=\"true\"><var name=\"g\">C:\\shared</var><var name=\"h\">${g}\\h</var>"
                "</variables>\n"));
    Put("C:\\products\\more.xml", Minimal("${g}|${h}|${x}", "<variables><var name=\"x\">${h}</var></variables>\n"));
    XmlData data;
    data.LoadFile(wxS("C:\\products\\list.xml"));
    EXPECT_TRUE(data.HasGlobalVariables());
    EXPECT_EQ(U8(Name(data)), "C:\\shared");
    ASSERT_EQ(data.GetGlobalVars().size(), 2u);
    EXPECT_EQ(U8(data.GetGlobalVars()[1].value), "C:\\shared\\h");

    data.AppendFile(wxS("C:\\products\\more.xml"));
    // ${x} is "${h}" after the local round; the global round completes it.
    EXPECT_EQ(U8(Name(data, "2")), "C:\\shared|C:\\shared\\h|C:\\shared\\h");

    VariableList exported = {{wxS("g"), wxS("mine")}};
    data.ExportGlobals(exported);
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(U8(exported[0].value), "mine");
    EXPECT_EQ(U8(exported[1].name), "h");
}

TEST_F(LoadTest, CollectedValuesUseOnlyVariablesDeclaredAbove) {
    const std::string text = ReadFixture("vars_product.xml");
    wxMemoryInputStream in(text.data(), text.size());
    XmlData doc;
    ASSERT_TRUE(doc.Load(in));
    VariableList target = {{wxS("x"), wxS("kept")}};
    XmlData::CollectVariables(doc, target, {{wxS("media"), wxS("D:\\a")}, {wxS("other"), wxS("o")}});
    Strings pairs;
    for (const VariableEntry& v : target) {
        pairs.push_back(U8(v.name) + "=" + U8(v.value));
    }
    EXPECT_EQ(pairs,
              (Strings{"x=kept", "media=D:\\a", "setup=D:\\a\\setup.exe", "early=${late}", "late=L", "company=R&D"}));
}

TEST(VariableLists, MergeFindAndExpand) {
    VariableList target = {{wxS("a"), wxS("1")}};
    XmlData::MergeVariables({{wxS("a"), wxS("2")}, {wxS("b"), wxS("3")}, {wxS("b"), wxS("4")}}, target);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(U8(target[0].value), "1");
    EXPECT_EQ(U8(target[1].value), "3");

    const VariableList twice = {{wxS("n"), wxS("first")}, {wxS("n"), wxS("last")}};
    ASSERT_NE(XmlData::FindVariable(twice, wxS("n")), nullptr);
    EXPECT_EQ(U8(*XmlData::FindVariable(twice, wxS("n"))), "last");
    EXPECT_EQ(XmlData::FindVariable(twice, wxS("N")), nullptr);

    wxString text = wxS("${n}-${n}-${m}-${N}");
    XmlData::ExpandVariables(twice, text);
    EXPECT_EQ(U8(text), "first-first-${m}-${N}");
}

// ----- Environment references -----------------------------------------------------------

struct EnvironmentCase {
    const char* name;
    const char* text;
    const char* expanded;
};

const EnvironmentCase kEnvironmentCases[] = {
    {"twice_and_undefined", "%FOO%-%FOO%-%NOPE%-100%", "bar-bar-%NOPE%-100%"},
    {"undefined_only", "%NOPE%", "%NOPE%"},
    {"undefined_closing_opens_next", "%NOPE%FOO%", "%NOPEbar"},
    {"defined_closing_does_not_open", "%FOO%NOPE%FOO%", "barNOPEbar"},
    {"single_percent", "100%", "100%"},
    {"empty_name", "%%FOO%", "%bar"},
    {"current_folder", "%CD%\\x", "C:\\products\\x"},
    {"value_with_markup", "%AMP%", "a&b<c>"},
    {"variable_then_environment", "${v}", "bar!"},
};

class Environment : public LoadTest, public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(Environment, References) {
    simwin::setEnv("AMP", "a&b<c>");
    Put("C:\\products\\p.xml", Minimal(GetParam().text, "<variables><var name=\"v\">%FOO%!</var></variables>\n"));
    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml"));
    EXPECT_EQ(U8(Name(data)), GetParam().expanded);
    simwin::unsetEnv("AMP");
}

INSTANTIATE_TEST_SUITE_P(Cases, Environment, ::testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, AnEnvironmentVariableCdWins) {
    simwin::setEnv("CD", "D:\\set");
    Put("C:\\products\\p.xml", Minimal("%CD%"));
    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml"));
    EXPECT_EQ(U8(Name(data)), "D:\\set");
}

TEST_F(LoadTest, AReplacementThatFindsNothingIsAnError) {
    // Replacing %X% everywhere takes the "%" that %Q% would have needed.
    simwin::setEnv("X", "1");
    simwin::setEnv("Q", "2");
    Put("C:\\products\\p.xml", Minimal("%X%-%Q%X%"));
    XmlData data;
    EXPECT_EQ(MessageOf<qvnException>([&] { data.LoadFile(wxS("C:\\products\\p.xml")); }),
              "An error occurred while replacing environment variable");
    EXPECT_EQ(data.GetRoot(), nullptr);
    simwin::unsetEnv("X");
    simwin::unsetEnv("Q");
}

// ----- Encodings ----------------------------------------------------------------------------------

TEST_F(LoadTest, DeclaredEncodingIsHonoured) {
    Put("C:\\products\\latin.xml",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<installer><applications>"
        "<app><AppName>Caf\xE9 ${v}</AppName><install>true</install><filePath>a</filePath>"
        "</app></applications><variables><var name=\"v\">\xFC</var></variables>"
        "</installer>\n");
    XmlData data;
    data.LoadFile(wxS("C:\\products\\latin.xml"));
    EXPECT_EQ(U8(Name(data)), "Caf\xC3\xA9 \xC3\xBC");
}

// Text is taken as UTF-8 only when every byte of it is, wherever the first
// byte that is not ASCII stands (the check reads ASCII eight bytes at a
// time); otherwise it is the machine's ANSI code page.
TEST_F(LoadTest, TextIsUtf8OnlyWhenAllOfItIsWhereverTheFirstNonAsciiByteStands) {
    struct Case {
        const char* name;
        std::string written;
        std::string read;
    };
    const Case cases[] = {
        {"UTF-8", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"code page 1252", "Caf\xE9", "Caf\xC3\xA9"},
        {"overlong UTF-8, read as 1252", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"a surrogate in UTF-8, read as 1252", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        for (size_t pad = 0; pad <= 17; ++pad) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(pad) + " ASCII characters");
            const std::string padding(pad, 'x');
            Put("C:\\products\\text.xml", Minimal(padding + c.written));
            XmlData data;
            data.LoadFile(wxS("C:\\products\\text.xml"));
            EXPECT_EQ(U8(Name(data)), padding + c.read);
        }
    }
}

TEST_F(LoadTest, Utf16WithByteOrderMark) {
    std::string utf8 = Minimal("\xC3\xA9t\xC3\xA9");
    utf8.replace(utf8.find("UTF-8"), 5, "UTF-16");
    std::string utf16 = "\xFF\xFE";
    const std::wstring wide = wxString::FromUTF8(utf8).ToStdWstring();
    for (wchar_t c : wide) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>((c >> 8) & 0xFF);
    }
    Put("C:\\products\\wide.xml", utf16);
    Put("C:\\products\\wide.ans", "\xEF\xBB\xBFunused=1\r\n");
    XmlData data;
    data.LoadFile(wxS("C:\\products\\wide.xml"));
    EXPECT_EQ(U8(Name(data)), "\xC3\xA9t\xC3\xA9");
}

// ----- Failures -------------------------------------------------------------------------------------

TEST_F(LoadTest, FileErrors) {
    XmlData data;
    EXPECT_EQ(MessageOf<qvnXmlIoException>([&] { data.LoadFile(wxS("C:\\products\\none.xml")); }),
              "Could not load file : 'C:\\products\\none.xml'");
    Put("C:\\products\\broken.xml", "<installer><applications>\n");
    EXPECT_EQ(MessageOf<qvnXmlIoException>([&] { data.LoadFile(wxS("C:\\products\\broken.xml;C:\\a.ans")); }),
              "Could not load file : 'C:\\products\\broken.xml'");
    EXPECT_EQ(data.GetRoot(), nullptr);
}

TEST_F(LoadTest, LoadsWithoutTheWorkFolder) {
    // The text is expanded in memory: loading needs no work folder.
    Put("C:\\products\\p.xml", Minimal("x"));
    ASSERT_EQ(rmdir(machine_.host(U8(WORK_DIR)).c_str()), 0);
    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml"));
    EXPECT_EQ(U8(Name(data)), "x");
    ASSERT_TRUE(simwin::createDirectory(U8(WORK_DIR)));
}

TEST_F(LoadTest, LeavesTheWorkFolderAlone) {
    Put("C:\\products\\p.xml", Minimal("fresh"));
    // Files under the names a copy in the work folder would have had, and a
    // link there to a file elsewhere: a load neither reads, follows nor
    // removes them.
    Put(CopyPath("p.xml"), "<stale/>");
    Put("C:\\victim.txt", "keep");
    ASSERT_EQ(symlink(machine_.host("C:\\victim.txt").c_str(), machine_.host(CopyPath("q.xml")).c_str()), 0);
    Put("C:\\products\\q.xml", Minimal("q"));

    XmlData data;
    data.LoadFile(wxS("C:\\products\\p.xml"));
    EXPECT_EQ(U8(Name(data)), "fresh");
    XmlData other;
    other.LoadFile(wxS("C:\\products\\q.xml"));
    EXPECT_EQ(U8(Name(other)), "q");
    EXPECT_EQ(machine_.readFile("C:\\victim.txt"), "keep");
    EXPECT_EQ(machine_.readFile(CopyPath("p.xml")), "<stale/>");
    EXPECT_EQ(WorkFolderEntries().size(), 2u);
    ASSERT_EQ(unlink(machine_.host(CopyPath("p.xml")).c_str()), 0);
    ASSERT_EQ(unlink(machine_.host(CopyPath("q.xml")).c_str()), 0);
}

TEST_F(LoadTest, PathsWithSlashesOrDriveRelative) {
    // Folders written with slashes, or a drive-relative path.
    Put("C:\\products\\sub\\p.xml", Minimal("slash"));
    XmlData data;
    data.LoadFile(wxS("C:/products/sub/p.xml"));
    EXPECT_EQ(U8(Name(data)), "slash");
    XmlData relative;
    relative.LoadFile(wxS("C:sub\\p.xml"));
    EXPECT_EQ(U8(Name(relative)), "slash");
}

// ----- Appending --------------------------------------------------------------------------------------

TEST_F(LoadTest, AppendedApplicationsFollowWithContinuedIds) {
    const std::string three =
        "<installer><applications>"
        "<app><AppName>A</AppName><install>true</install><filePath>a</filePath></app>"
        "<app><AppName>B</AppName><install>true</install><filePath>b</filePath></app>"
        "<app><AppName>C</AppName><install>true</install><filePath>c</filePath></app>"
        "</applications></installer>";
    const std::string two =
        "<installer><applications disableContinue=\"yes\">"
        "<app><AppName>D</AppName><install>true</install><filePath>d</filePath></app>"
        "<!-- comments are not applications -->"
        "<app><AppName>E</AppName><install>false</install><filePath>e</filePath></app>"
        "</applications></installer>";
    XmlData data;
    data.AppendFile(Put("C:\\products\\three.xml", three));
    data.AppendFile(Put("C:\\products\\two.xml", two));
    EXPECT_EQ(AppIds(data), (Strings{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(AppChildTexts(data, wxS("AppName")), (Strings{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(data.GetIdCounter(), 5);
    wxXmlNode* e = nullptr;
    ASSERT_TRUE(data.FindApp(wxS("5"), e));
    EXPECT_EQ(U8(e->GetAttribute(wxS("disableContinue"))), "yes");
}

TEST_F(LoadTest, AppendingToAnEmptyModelAdoptsTheFile) {
    XmlData data;
    data.AppendFile(PutFixture("product_valid.xml"));
    EXPECT_EQ(AppIds(data), (Strings{"1", "2"}));
    EXPECT_EQ(data.GetIdCounter(), 2);
    wxXmlNode* variables = nullptr;
    EXPECT_TRUE(data.FindElement(wxS("variables"), variables));
    wxString filePath;
    data.GetAppFilePath(wxS("2"), filePath);
    EXPECT_EQ(U8(filePath), "C:\\media\\tool.msi");
}

TEST_F(LoadTest, AppendingNeedsApplicationsOnBothSides) {
    XmlData data;
    data.LoadFile(Put("C:\\products\\bare.xml", "<installer><workingDir>C:\\w</workingDir></installer>"));
    EXPECT_EQ(PlainMessageOf([&] { data.AppendFile(PutFixture("product_valid.xml")); }),
              "Could not append data. No applications found");
    EXPECT_EQ(ChildNames(data.GetRoot()), Strings{"workingDir"});
}

TEST_F(LoadTest, FailedAppendLeavesTheModelUnchanged) {
    XmlData data;
    data.AppendFile(PutFixture("product_valid.xml"));
    simwin::setEnv("X", "1");
    simwin::setEnv("Q", "2");
    Put("C:\\products\\bad.xml", Minimal("%X%-%Q%X%"));
    EXPECT_EQ(MessageOf<qvnException>([&] { data.AppendFile(wxS("C:\\products\\bad.xml")); }),
              "An error occurred while replacing environment variable");
    Put("C:\\products\\invalid.xml", "<installer><applications/></installer>");
    EXPECT_EQ(PlainMessageOf([&] { data.AppendFile(wxS("C:\\products\\invalid.xml")); }),
              "XML document (C:\\products\\invalid.xml) is invalid: schema validation failed");
    EXPECT_EQ(AppIds(data), (Strings{"1", "2"}));
    EXPECT_EQ(data.GetIdCounter(), 2);
    simwin::unsetEnv("X");
    simwin::unsetEnv("Q");
}

}  // namespace
