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

// Every switch and option in each form it is written in: "/" or "-" before
// its lower- or upper-case short name, or its long name after two hyphens.
// An option takes the next argument (or "=VALUE" after its long name) as
// its value and is an error without one; a switch takes no value.
TEST(CommandLineTest, EveryOptionInEveryFormHasItsEffect) {
    struct Option {
        char shortName;  // the lower-case form; the upper-case one is the same option
        const char* longName;
        const char* value;  // an option's; null for a switch
        const char* effect;
    };
    const Option options[] = {
        {'v', "version", nullptr, "version"},
        {'e', "execute", nullptr, "execute"},
        {'q', "quiet", nullptr, "quiet execute"},
        {'f', "force", nullptr, "force"},
        {'p', "password", "secret", "encrypt password=secret"},
        {'n', "name", "lab1", "prefix=lab1"},
        {'i', "input", nullptr, "input"},
    };
    for (const Option& o : options) {
        const std::string lower(1, o.shortName);
        const std::string upper(1, static_cast<char>(o.shortName - 'a' + 'A'));
        const std::string forms[] = {"/" + lower, "-" + lower, "/" + upper, "-" + upper,
                                     std::string("--") + o.longName};
        for (const std::string& form : forms) {
            SCOPED_TRACE(form);
            if (o.value != nullptr) {
                const Parsed parsed = parse({form, o.value, "prod.xml"});
                ASSERT_EQ(parsed.rc, 0);
                EXPECT_EQ(flagsText(parsed.flags), o.effect);
                EXPECT_EQ(parsed.params, std::vector<wxString>{wxS("prod.xml")}) << "the value is the option's";
                EXPECT_GT(parse({form}).rc, 0) << "an option without its value";
            } else {
                const Parsed parsed = parse({form, "prod.xml"});
                ASSERT_EQ(parsed.rc, 0);
                EXPECT_EQ(flagsText(parsed.flags), o.effect);
                EXPECT_EQ(parsed.params, std::vector<wxString>{wxS("prod.xml")}) << "a switch takes no value";
            }
        }
        if (o.value != nullptr) {
            const Parsed joinedForm = parse({std::string("--") + o.longName + "=" + o.value});
            ASSERT_EQ(joinedForm.rc, 0) << o.longName;
            EXPECT_EQ(flagsText(joinedForm.flags), o.effect) << o.longName;
        }
    }
}

TEST(CommandLineTest, CombinationsAndValues) {
    struct Case {
        std::vector<std::string> args;
        const char* flags;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/e", "/f"}, "execute force"},
        {{"/q", "/v"}, "version quiet execute"},
        {{"/p", ""}, "encrypt password="},
        {{"/p", "two words"}, "encrypt password=two words"},
        {{"/v", "/p", "x"}, "version encrypt password=x"},
        {{"/I", "Z:\\tmp\\a.xml"}, "input"},
        // The command a resumed run starts with.
        {{"/q", "/f", "/n", "run7", "/i", "C:\\QVN\\QVN_execution_list.xml"}, "input quiet execute force prefix=run7"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.args);
        ASSERT_EQ(parsed.rc, 0) << joined(c.args);
        EXPECT_EQ(flagsText(parsed.flags), c.flags) << joined(c.args);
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

// The usage text: how to name input files, then each option with its
// description, in the order the options are listed.
TEST(CommandLineTest, UsageTextListsTheOptionsInOrder) {
    wxCmdLineParser parser;
    ConfigureCommandLineParser(parser);
    const std::string usage = parser.GetUsageString().utf8_string();
    EXPECT_NE(usage.find("Z:\\tmp\\a.xml"), std::string::npos) << usage;
    const std::pair<const char*, const char*> described[] = {
        {"/h, --help", "display usage dialog"},
        {"/V, --version", "display version"},
        {"/E, --execute", "execute current configuration"},
        {"/Q, --quiet", "be quiet"},
        {"/F, --force", "continue execution on error"},
        {"/P, --password", "encrypt password"},
        {"/N, --name", "add prefix to install xml"},
        {"/I, --input", "list of input XML files"},
    };
    size_t after = 0;
    for (const auto& [names, description] : described) {
        SCOPED_TRACE(names);
        const size_t at = usage.find(names, after);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order, in\n" << usage;
        const size_t lineEnd = usage.find('\n', at);
        EXPECT_NE(usage.substr(at, lineEnd - at).find(description), std::string::npos) << usage;
        after = lineEnd;
    }
    // The input files, any number of them, come last.
    const size_t summary = usage.find("Usage:");
    ASSERT_NE(summary, std::string::npos) << usage;
    const std::string summaryLine = usage.substr(summary, usage.find('\n', summary) - summary);
    EXPECT_EQ(summaryLine.substr(summaryLine.rfind(" [")), " [input file...]") << summaryLine;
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
