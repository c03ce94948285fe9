// Turning execution lists on a fresh simulated machine into the entries the
// executor runs: switch strings, masked display texts, registry values,
// retries, and what a reboot interrupted.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "execution_entry.h"
#include "params_test_support.h"
#include "xml_data.h"

using namespace quorvane;

namespace {

using params_test::MachineTest;
using params_test::Utf8;

// "S3cret!" under the key of params_test.key, worked out with the openssl
// command-line tool (AES-256-ECB, one zero-filled block).
const std::string S3CRET_CIPHER = "0x6e0x0a0x730x7d0x630x4e0x720xfb0x310x450x8f0xe10x3e0x4e0xb00x01";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// A list with one pending application whose app element carries the given
// extra children (one a line).
std::string OneApplication(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<installer>\n <applications>\n  <app>\n"
           "   <status>pending</status>\n   <install>true</install>\n"
           "   <filePath>C:\\media\\setup.exe</filePath>\n" +
           children + "  </app>\n </applications>\n</installer>\n";
}

std::vector<wxString> Cells(const wxArrayString& cells) { return std::vector<wxString>(cells.begin(), cells.end()); }

class ExecutionListTest : public MachineTest {
protected:
    // Loads the text as a list on the machine and builds its entries.
    std::vector<ExecutionEntry> Build(const std::string& text, wxString* interrupted = nullptr) {
        Load(data_, PutFile("C:\\QVN\\list.xml", text));
        return BuildLoaded(interrupted);
    }

    std::vector<ExecutionEntry> BuildFixture(const std::string& fixture, wxString* interrupted = nullptr) {
        LoadFixture(data_, fixture);
        return BuildLoaded(interrupted);
    }

    std::vector<ExecutionEntry> BuildLoaded(wxString* interrupted) {
        std::vector<ExecutionEntry> entries;
        wxString out;
        data_.BuildExecutionList(data_.GetRoot(), entries, interrupted ? *interrupted : out);
        return entries;
    }

    wxString StatusOf(const wxString& id) {
        wxXmlNode* app = nullptr;
        EXPECT_TRUE(data_.FindApp(id, app));
        return app ? data_.GetElementContent("status", app) : wxString();
    }

    XmlData data_;
};

// ----- Switch strings and display texts ------------------------------------------

struct SwitchCase {
    const char* label;
    std::string switches;  // switch elements, one a line; {PWD} = cipher of S3cret!
    const char* arguments;
    const char* display;  // after the quoted installer path
};

const SwitchCase SWITCH_CASES[] = {
    // Bare switches never pass a value, whatever valueOnly or the text say.
    {"bare switch", R"(<switch name="/quiet" type="switch"/>)", " /quiet", " /quiet"},
    {"bare switch with value only and text", R"(<switch name="/s" valueOnly="yes" type="switch">ignored</switch>)",
     " /s", " /s"},
    // Name and value.
    {"string", R"(<switch name="/dir" type="string">C:\A B</switch>)", " /dir C:\\A B", " /dir C:\\A B"},
    {"number", R"(<switch name="/port" valueOnly="no" type="number">1521</switch>)", " /port 1521", " /port 1521"},
    {"value only", R"(<switch name="/dir" valueOnly="yes" type="string">C:\A</switch>)", " C:\\A", " C:\\A"},
    // Prefix and suffix wrap the value; a leading glue marker joins it to the name.
    {"prefix and suffix",
     R"(<switch name="/dir" valuePrefix="&quot;" valueSuffix="&quot;" type="string">C:\A B</switch>)",
     " /dir \"C:\\A B\"", " /dir \"C:\\A B\""},
    {"glued by prefix", R"(<switch name="/dir" valuePrefix="%=" type="string">C:\A</switch>)", " /dir=C:\\A",
     " /dir=C:\\A"},
    {"glued with suffix", R"(<switch name="/opt" valuePrefix="%:" valueSuffix=";" type="string">x</switch>)",
     " /opt:x;", " /opt:x;"},
    {"glued by the value itself", R"(<switch name="-D" type="string">%NAME=1</switch>)", " -DNAME=1", " -DNAME=1"},
    {"marker alone is no glue", R"(<switch name="/x" type="string">%</switch>)", " /x %", " /x %"},
    {"first switch value only and glued",
     R"(<switch name="/v" valueOnly="yes" valuePrefix="%" type="string">ABC</switch>)", "ABC", "ABC"},
    // Empty values pass the name only.
    {"empty value", R"(<switch name="/n" type="string"/>)", " /n", " /n"},
    {"empty value, value only", R"(<switch name="/n" valueOnly="yes" type="string"/>)", "", ""},
    {"empty password", R"(<switch name="/p" type="password"></switch>)", " /p", " /p"},
    // Passwords pass in clear and are masked, the mask keeping its blank.
    {"password", R"(<switch name="/p" type="password">{PWD}</switch>)", " /p S3cret!", " /p ******"},
    {"password glued", R"(<switch name="/p" valuePrefix="%=" type="password">{PWD}</switch>)", " /p=S3cret!",
     " /p ******"},
    {"password value only", R"(<switch name="/p" valueOnly="yes" type="password">{PWD}</switch>)", " S3cret!",
     " ******"},
    {"password value only and glued",
     R"(<switch name="/p" valueOnly="yes" valuePrefix="%" type="password">{PWD}</switch>)", "S3cret!", " ******"},
    {"password with prefix and suffix",
     R"(<switch name="/p" valuePrefix="[" valueSuffix="]" type="password">{PWD}</switch>)", " /p [S3cret!]",
     " /p ******"},
    // A switch without type in an unvalidated list passes name and value.
    {"no type", R"(<switch name="/t">v</switch>)", " /t v", " /t v"},
    {"a set in document order",
     "<switch name=\"/quiet\" type=\"switch\"/>\n"
     "<switch name=\"/dir\" valuePrefix=\"%=\" type=\"string\">C:\\A</switch>\n"
     "<switch name=\"/user\" type=\"string\">admin</switch>\n"
     "<switch name=\"/pass\" valuePrefix=\"%:\" type=\"password\">{PWD}</switch>\n"
     "<switch name=\"/key\" valueOnly=\"yes\" type=\"password\">{PWD}</switch>\n"
     "<switch name=\"/mode\" valueOnly=\"yes\" type=\"string\">fast</switch>\n",
     " /quiet /dir=C:\\A /user admin /pass:S3cret! S3cret! fast",
     " /quiet /dir=C:\\A /user admin /pass ****** ****** fast"},
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.label; }

class SwitchStringTest : public ExecutionListTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchStringTest, ArgumentsAndMaskedDisplayText) {
    const SwitchCase& c = GetParam();
    const std::string switches = ReplaceAll(c.switches, "{PWD}", S3CRET_CIPHER);
    const auto entries = Build(OneApplication("<installSwitches>\n" + switches + "\n</installSwitches>\n"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].arguments, wxString::FromUTF8(c.arguments));
    EXPECT_EQ(entries[0].displayText, wxS("\"C:\\media\\setup.exe\"") + wxString::FromUTF8(c.display));
    EXPECT_EQ(entries[0].displayText.Find("S3cret"), wxNOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Switches, SwitchStringTest, ::testing::ValuesIn(SWITCH_CASES),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// ----- Statuses ----------------------------------------------------------------------

TEST_F(ExecutionListTest, ActiveApplicationsBecomeSuccessAndTheLastOneIsReported) {
    wxString interrupted = "untouched";
    const auto entries = BuildFixture("params_resume_list.xml", &interrupted);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, "3");
    EXPECT_EQ(entries[0].filePath, "C:\\media\\three\\setup.exe");
    EXPECT_EQ(StatusOf("1"), "success");
    EXPECT_EQ(StatusOf("2"), "success");
    EXPECT_EQ(StatusOf("3"), "pending");
    EXPECT_EQ(interrupted, "C:\\media\\two\\setup.exe");

    // The change reaches the list the executor saves.
    data_.SaveFile("C:\\QVN\\saved.xml", false);
    const std::string saved = FileText("C:\\QVN\\saved.xml");
    EXPECT_EQ(saved.find("active"), std::string::npos);
    size_t successes = 0;
    for (size_t pos = saved.find("<status>success</status>"); pos != std::string::npos;
         pos = saved.find("<status>success</status>", pos + 1)) {
        ++successes;
    }
    EXPECT_EQ(successes, 2u);
}

TEST_F(ExecutionListTest, OutTextIsLeftAloneWhenNothingWasActive) {
    wxString interrupted = "untouched";
    const auto entries = Build(OneApplication(""), &interrupted);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(interrupted, "untouched");
}

TEST_F(ExecutionListTest, EveryFieldOfAFullAndASkipEntry) {
    wxString interrupted;
    const auto entries = BuildFixture("params_execution_list.xml", &interrupted);
    // Only the pending and the skip application to install give entries;
    // "Pending" is no status, and an application without one is passed over.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(interrupted, "C:\\media\\second\\setup.msi");
    EXPECT_EQ(StatusOf("1"), "success");  // active, even though not to install
    EXPECT_EQ(StatusOf("7"), "Pending");

    const ExecutionEntry& full = entries[0];
    EXPECT_EQ(full.id, "3");
    EXPECT_EQ(full.filePath, "C:\\media\\third\\install.pl");
    EXPECT_EQ(full.interpreter, "C:\\Perl\\bin\\perl.exe");
    EXPECT_EQ(full.interpreterArguments, "-w");
    EXPECT_EQ(full.arguments, " --prefix=C:\\Perl Tools --password S3cret! --silent");
    EXPECT_EQ(full.displayText, "\"C:\\media\\third\\install.pl\" --prefix=C:\\Perl Tools --password ****** --silent");
    // Four cells a value; a missing type leaves its cell empty in place.
    EXPECT_EQ(Cells(full.registryValues),
              (std::vector<wxString>{"NoType", "HKEY_CURRENT_USER\\Software\\Acme", "", "first", "Level",
                                     "HKEY_LOCAL_MACHINE\\Software\\Acme", "number", "3", "Token",
                                     "HKEY_LOCAL_MACHINE\\Software\\Acme", "password", "tok-en"}));
    EXPECT_TRUE(full.force32bit);
    EXPECT_FALSE(full.skip);
    EXPECT_EQ(full.skipIfInstalled, "PerlTools_is1");
    EXPECT_EQ(full.retry, 2);
    EXPECT_EQ(full.wait, 10);
    EXPECT_TRUE(full.disableContinue);

    const ExecutionEntry& skip = entries[1];
    EXPECT_EQ(skip.id, "4");
    EXPECT_EQ(skip.filePath, "C:\\media\\fourth\\setup.exe");
    EXPECT_TRUE(skip.skip);
    EXPECT_EQ(skip.displayText, "\"C:\\media\\fourth\\setup.exe\"");
    EXPECT_EQ(skip.arguments, "");
    EXPECT_TRUE(skip.registryValues.empty());
    EXPECT_EQ(skip.interpreter, "");
    EXPECT_FALSE(skip.force32bit);
    EXPECT_EQ(skip.retry, 0);
    EXPECT_EQ(skip.wait, 0);
    EXPECT_FALSE(skip.disableContinue);
}

TEST_F(ExecutionListTest, RegistryPasswordDataIsMaskedForLogs) {
    const auto entries = BuildFixture("params_execution_list.xml");
    ASSERT_FALSE(entries.empty());
    const wxArrayString& values = entries[0].registryValues;
    ASSERT_EQ(values.size() % REGISTRY_VALUE_CELLS, 0u);
    std::vector<wxString> logged;
    for (size_t i = 0; i < values.size(); i += REGISTRY_VALUE_CELLS) {
        logged.push_back(RegistryValueLogData(values[i + 2], values[i + 3]));
    }
    EXPECT_EQ(logged, (std::vector<wxString>{"first", "3", "******"}));
    EXPECT_EQ(entries[0].displayText.Find("tok-en"), wxNOT_FOUND);
}

TEST_F(ExecutionListTest, InterpreterArgumentsWithoutInterpreterStopTheWalk) {
    std::vector<ExecutionEntry> entries;
    wxString interrupted;
    LoadFixture(data_, "params_interpreter_error.xml");
    try {
        data_.BuildExecutionList(data_.GetRoot(), entries, interrupted);
        FAIL() << "no error";
    } catch (const wxString& message) {
        EXPECT_EQ(message, "Arguments were specified for an interpreter without defining the interpreter.");
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].filePath, "C:\\media\\good\\setup.exe");
}

TEST_F(ExecutionListTest, MissingOrEmptyInstallerPathIsReported) {
    struct Case {
        const char* label;
        std::string app;
    };
    const Case cases[] = {
        {"pending without filePath", "<app><status>pending</status><install>true</install></app>"},
        {"pending with empty filePath",
         "<app><status>pending</status><install>true</install><filePath></filePath></app>"},
        {"skip without filePath", "<app><status>skip</status><install>true</install></app>"},
        {"skip with empty filePath", "<app><status>skip</status><install>true</install><filePath/></app>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        XmlData data;
        Load(data, PutFile("C:\\QVN\\missing.xml",
                           "<installer><applications>\n" + c.app + "\n</applications></installer>\n"));
        std::vector<ExecutionEntry> entries;
        wxString interrupted;
        try {
            data.BuildExecutionList(data.GetRoot(), entries, interrupted);
            ADD_FAILURE() << "no error";
        } catch (const wxString& message) {
            EXPECT_EQ(message, "Element <filePath> doesn't exist or doesn't have a valid content");
        }
        EXPECT_TRUE(entries.empty());
    }
}

TEST_F(ExecutionListTest, ActiveWithoutInstallerPathTurnsSuccessSilently) {
    wxString interrupted = "untouched";
    const auto entries = Build(
        "<installer><applications>\n<app><status>active</status><install>true</install></app>\n"
        "</applications></installer>\n",
        &interrupted);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(StatusOf("1"), "success");
    EXPECT_EQ(interrupted, "untouched");
}

TEST_F(ExecutionListTest, ApplicationsOfAListWithoutIdsKeepTheirOwnSwitches) {
    // A list read without numbering: every id is empty, yet each entry must
    // carry its own application's switches.
    machine_.writeFile("C:\\QVN\\plain.xml",
                       "<installer><applications>\n"
                       "<app><status>pending</status><install>true</install><filePath>C:\\a.exe</filePath>"
                       "<installSwitches><switch name=\"/a\" type=\"switch\"/></installSwitches></app>\n"
                       "<app><status>pending</status><install>true</install><filePath>C:\\b.exe</filePath>"
                       "<installSwitches><switch name=\"/b\" type=\"switch\"/></installSwitches></app>\n"
                       "</applications></installer>\n");
    ASSERT_TRUE(data_.Load(wxString::FromUTF8(machine_.host("C:\\QVN\\plain.xml"))));
    const auto entries = BuildLoaded(nullptr);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].arguments, " /a");
    EXPECT_EQ(entries[1].arguments, " /b");
}

// ----- Retry and wait ------------------------------------------------------------------

struct RetryCase {
    const char* retryElement;  // empty: no retry element
    int retry;
    int wait;
};

const RetryCase RETRY_CASES[] = {
    {R"(<retry wait="10">2</retry>)", 2, 10},
    {"", 0, 60},
    {R"(<retry wait="10"></retry>)", 0, 60},
    {R"(<retry>2</retry>)", 2, 60},
    {R"(<retry wait="abc">2</retry>)", 2, 60},
    {R"(<retry wait="1.5">1</retry>)", 1, 60},
    {R"(<retry wait="">1</retry>)", 1, 60},
    {R"(<retry wait="10">x</retry>)", 0, 60},
    {R"(<retry wait="10">2x</retry>)", 0, 60},
    {R"(<retry wait="10">+</retry>)", 0, 60},
    // White space before the digits and a sign are allowed; anything after
    // the digits, a blank included, makes the text no number.
    {R"(<retry wait=" 15"> 3</retry>)", 3, 15},
    {R"(<retry wait="&#9;15">&#10;3</retry>)", 3, 15},
    {R"(<retry wait="10">1 </retry>)", 0, 60},
    {R"(<retry wait="0 ">2</retry>)", 2, 60},
    {R"(<retry wait="10">2&#9;</retry>)", 0, 60},
    {R"(<retry wait="+7">+4</retry>)", 4, 7},
    // A negative wait counts as none, a negative retry as no retry.
    {R"(<retry wait="-5">2</retry>)", 2, 0},
    {R"(<retry wait="10">-3</retry>)", 0, 10},
    // Beyond 32 bits is no number at all.
    {R"(<retry wait="10">2147483648</retry>)", 0, 60},
    {R"(<retry wait="2147483648">1</retry>)", 1, 60},
    {R"(<retry wait="-2147483649">1</retry>)", 1, 60},
    // Whole 32-bit numbers, but bounded so that no run sleeps for years.
    {R"(<retry wait="2147483647">1</retry>)", 1, MAX_RETRY_WAIT_SECONDS},
    {R"(<retry wait="-2147483648">1</retry>)", 1, 0},
    {R"(<retry wait="1">2147483647</retry>)", MAX_RETRY_COUNT, 1},
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << (*c.retryElement ? c.retryElement : "no retry element"); }

class RetryTest : public ExecutionListTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, RetryAndWaitAreReadAsWholeNumbers) {
    const RetryCase& c = GetParam();
    const std::string element = *c.retryElement ? std::string("   ") + c.retryElement + "\n" : "";
    const auto entries = Build(OneApplication(element));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].retry, c.retry);
    EXPECT_EQ(entries[0].wait, c.wait);
}

INSTANTIATE_TEST_SUITE_P(Retries, RetryTest, ::testing::ValuesIn(RETRY_CASES));

}  // namespace
