#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>

#include "simwin/test_machine.h"

#include "about_box.h"
#include "password_cipher.h"

using namespace quorvane;

namespace {

const char* const kKey = "8899aabbccddeeff00112233445566770123456789abcdeffedcba9876543210";

struct Parsed {
    int rc = 0;  // wxCmdLineParser::Parse: 0 parsed, -1 help, > 0 error
    CommandLineFlags flags;
    std::vector<wxString> params;
};

Parsed parse(const std::vector<std::string>& arguments) {
    std::vector<std::wstring> storage = {L"quorvane"};
    for (const std::string& a : arguments) {
        storage.push_back(wxString::FromUTF8(a).ToStdWstring());
    }
    std::vector<wxChar*> pointers;
    for (std::wstring& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);

    wxCmdLineParser parser;
    ConfigureCommandLineParser(parser);
    parser.SetCmdLine(static_cast<int>(storage.size()), pointers.data());
    Parsed result;
    result.rc = parser.Parse(false);
    if (result.rc == 0) {
        result.flags = EvaluateCommandLine(parser);
        for (size_t i = 0; i < parser.GetParamCount(); ++i) {
            result.params.push_back(parser.GetParam(i));
        }
    }
    return result;
}

std::string flagsText(const CommandLineFlags& f) {
    std::string s;
    if (f.version) s += "version ";
    if (f.input) s += "input ";
    if (f.quiet) s += "quiet ";
    if (f.execute) s += "execute ";
    if (f.force) s += "force ";
    if (f.encrypt) s += "encrypt ";
    if (!f.prefix.empty()) s += "prefix=" + f.prefix.utf8_string() + " ";
    if (f.password) s += "password=" + f.password->utf8_string() + " ";
    if (!s.empty()) s.pop_back();
    return s;
}

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += a + " ";
    return s;
}

class WxBase : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
const auto* const wxBaseEnvironment = ::testing::AddGlobalTestEnvironment(new WxBase);

std::string readAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

TEST(CommandLineTest, SwitchesAndOptionsInEveryForm) {
    struct Case {
        std::vector<std::string> args;
        const char* flags;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/q"}, "quiet execute"},
        {{"/Q"}, "quiet execute"},
        {{"-q"}, "quiet execute"},
        {{"--quiet"}, "quiet execute"},
        {{"/e"}, "execute"},
        {{"-E"}, "execute"},
        {{"--execute"}, "execute"},
        {{"/f"}, "force"},
        {{"--force"}, "force"},
        {{"/e", "/f"}, "execute force"},
        {{"/v"}, "version"},
        {{"-V"}, "version"},
        {{"--version"}, "version"},
        {{"/q", "/v"}, "version quiet execute"},
        {{"/n", "lab1"}, "prefix=lab1"},
        {{"-N", "lab1"}, "prefix=lab1"},
        {{"--name=lab1"}, "prefix=lab1"},
        {{"--name", "lab1"}, "prefix=lab1"},
        {{"/p", "secret"}, "encrypt password=secret"},
        {{"/P", "secret"}, "encrypt password=secret"},
        {{"-p", "secret"}, "encrypt password=secret"},
        {{"--password=secret"}, "encrypt password=secret"},
        {{"--password", "secret"}, "encrypt password=secret"},
        {{"/p", ""}, "encrypt password="},
        {{"/p", "two words"}, "encrypt password=two words"},
        {{"/v", "/p", "x"}, "version encrypt password=x"},
        {{"/i"}, "input"},
        {{"/I", "Z:\\tmp\\a.xml"}, "input"},
        {{"/q", "/f", "/n", "run7", "/i", "C:\\QVN\\QVN_execution_list.xml"}, "input quiet execute force prefix=run7"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.args);
        ASSERT_EQ(parsed.rc, 0) << joined(c.args);
        EXPECT_EQ(flagsText(parsed.flags), c.flags) << joined(c.args);
    }
}

TEST(CommandLineTest, OptionTableHasEveryEntryInOrder) {
    struct Row {
        wxCmdLineEntryType kind;
        const char* shortName;
        const char* longName;
        const char* description;
        wxCmdLineParamType type;
        int flags;
    };
    const Row expected[] = {
        {wxCMD_LINE_SWITCH, "h", "help", "display usage dialog", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_SWITCH, "v", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "V", "version", "display version", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "e", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "E", "execute", "execute current configuration", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "q", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "Q", "quiet", "be quiet", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "f", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "F", "force", "continue execution on error", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "p", nullptr, nullptr, wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_OPTION, "P", "password", "encrypt password", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_OPTION, "n", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "N", "name", "add prefix to install xml", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_SWITCH, "i", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "I", "input", "list of input XML files", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    const auto text = [](const char* s) { return s == nullptr ? std::string("(none)") : std::string(s); };
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        const wxCmdLineEntryDesc& actual = CommandLineOptions[i];
        const Row& row = expected[i];
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        EXPECT_EQ(actual.kind, row.kind);
        EXPECT_EQ(text(actual.shortName), text(row.shortName));
        EXPECT_EQ(text(actual.longName), text(row.longName));
        EXPECT_EQ(text(actual.description), text(row.description));
        EXPECT_EQ(actual.type, row.type);
        EXPECT_EQ(actual.flags, row.flags);
    }
}

TEST(CommandLineTest, InputFilesAreThePositionalParameters) {
    const Parsed parsed = parse({"/i", "Z:\\tmp\\a.xml", "rel\\b.xml", "c.xml"});
    ASSERT_EQ(parsed.rc, 0);
    ASSERT_EQ(parsed.params.size(), 3u);
    EXPECT_EQ(parsed.params[0], wxS("Z:\\tmp\\a.xml"));
    EXPECT_EQ(parsed.params[1], wxS("rel\\b.xml"));
    EXPECT_EQ(parsed.params[2], wxS("c.xml"));
    // Without the input switch they are still collected (reported later as stray).
    const Parsed stray = parse({"prod.xml"});
    ASSERT_EQ(stray.rc, 0);
    EXPECT_FALSE(stray.flags.input);
    ASSERT_EQ(stray.params.size(), 1u);
}

TEST(CommandLineTest, HelpAndErrorsEndTheStart) {
    EXPECT_EQ(parse({"/h"}).rc, -1);
    EXPECT_EQ(parse({"-h"}).rc, -1);
    EXPECT_EQ(parse({"--help"}).rc, -1);
    const std::vector<std::vector<std::string>> errors = {
        {"/x"},         {"--bogus"}, {"/p"},  // an option needs its value
        {"/n"},         {"/H"},               // short names are case-sensitive; help has only "h"
        {"/tmp/a.xml"},                       // a host path reads as a switch
    };
    for (const auto& args : errors) {
        EXPECT_GT(parse(args).rc, 0) << joined(args);
    }
}

TEST(CommandLineTest, UsageTextExplainsHowToNameInputFiles) {
    wxCmdLineParser parser;
    ConfigureCommandLineParser(parser);
    const wxString usage = parser.GetUsageString();
    EXPECT_NE(usage.Find(wxS("Z:\\tmp\\a.xml")), wxNOT_FOUND) << usage;
    for (const char* text : {"display usage dialog", "display version", "execute current configuration", "be quiet",
                             "continue execution on error", "encrypt password", "add prefix to install xml",
                             "list of input XML files", "input file"}) {
        EXPECT_NE(usage.Find(wxString::FromUTF8(text)), wxNOT_FOUND) << text;
    }
}

TEST(CommandLineTest, NameOptionIsShieldedFromTheToolkitAndRestored) {
    struct Case {
        const char* argument;
        bool shielded;
    };
    const Case cases[] = {
        {"--name", true}, {"--name=lab1", true}, {"--name=", true}, {"--names", false},
        {"--nam", false}, {"/name", false},      {"-name", false},  {"--password=--name", false},
        {"lab1", false},  {"--NAME", false},     {"", false},
    };
    for (const Case& c : cases) {
        char program[] = "quorvane";
        std::string argument = c.argument;
        char* argv[] = {program, argument.data(), nullptr};
        const std::vector<std::string> shielded = ShieldCommandLine(2, argv);
        ASSERT_EQ(shielded.size(), 2u);
        EXPECT_EQ(shielded[0], "quorvane");
        EXPECT_EQ(shielded[1] != c.argument, c.shielded) << c.argument;
        if (c.shielded) {
            EXPECT_EQ(shielded[1].find("--name"), std::string::npos) << shielded[1];
        }
        EXPECT_EQ(UnshieldArgument(wxString::FromUTF8(shielded[1])).utf8_string(), c.argument);
    }
    // The program's own name is never touched.
    char self[] = "--name";
    char* argv[] = {self, nullptr};
    EXPECT_EQ(ShieldCommandLine(1, argv)[0], "--name");
}

TEST(CommandLineTest, AboutTextNamesProductVersionAndCopyright) {
    if (std::getenv("QVN_COPYRIGHT_TEXT") == nullptr) {
        EXPECT_EQ(AboutText(), wxS("Quorvane ver. R05.04\nCopyright (C) Zarb"));
    }
}

class PasswordOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        out = std::tmpfile();
        err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
    }
    void TearDown() override {
        std::fclose(out);
        std::fclose(err);
        unsetenv(PASSWORD_KEY_FILE_VARIABLE);
    }
    simwin::testing::TempMachine machine;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};

TEST_F(PasswordOutputTest, PrintsTheCipherTextWithoutLineEnd) {
    machine.writeFile("C:\\qvn.key", std::string(kKey) + "\n");
    setenv(PASSWORD_KEY_FILE_VARIABLE, "C:\\qvn.key", 1);
    ASSERT_TRUE(WriteEncryptedPassword(wxS("secret"), out, err));
    const std::string printed = readAll(out);
    PasswordKey key;
    ASSERT_TRUE(ParsePasswordKey(kKey, key));
    EXPECT_EQ(printed, EncryptPasswordBytes("secret", key));
    EXPECT_EQ(printed.size(), 64u);
    EXPECT_EQ(readAll(err), "");
}

TEST_F(PasswordOutputTest, KeyProblemGoesToErrorStreamOnly) {
    machine.writeFile("C:\\bad.key", "not a key");
    setenv(PASSWORD_KEY_FILE_VARIABLE, "C:\\bad.key", 1);
    EXPECT_FALSE(WriteEncryptedPassword(wxS("secret"), out, err));
    EXPECT_EQ(readAll(out), "");
    const std::string message = readAll(err);
    EXPECT_NE(message.find("64 hexadecimal digits"), std::string::npos) << message;
    EXPECT_EQ(message.back(), '\n');
}
