// The real quorvane program, started as a user would start it, against a
// fresh simulated machine.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference_cipher.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

namespace {

using simwin::testing::runHost;

constexpr uint32_t kStartEnded = 0xFFFFFFFF;  // -1
const char* const kKey = "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe";

std::vector<unsigned char> keyBytes() {
    std::vector<unsigned char> bytes;
    const std::string hex = kKey;
    for (size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string referenceEncrypt(const std::string& plain) {
    return quorvane::cipher_test::ReferenceEncrypt(plain, keyBytes().data());
}

std::string referenceDecrypt(const std::string& cipher) {
    AES_KEY schedule;
    AES_set_decrypt_key(keyBytes().data(), 256, &schedule);
    std::string plain;
    for (size_t pos = 0; pos + 64 <= cipher.size(); pos += 64) {
        unsigned char in[16];
        unsigned char dec[16];
        for (size_t i = 0; i < 16; ++i) {
            in[i] = static_cast<unsigned char>(std::stoi(cipher.substr(pos + 4 * i + 2, 2), nullptr, 16));
        }
        AES_decrypt(in, dec, &schedule);
        for (unsigned char c : dec) {
            if (c == 0) break;
            plain.push_back(static_cast<char>(c));
        }
    }
    return plain;
}

class QuorvaneCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.writeFile("C:\\keys\\qvn.key", std::string(kKey) + "\n");
        machine.writeFile("C:\\ui\\about.script", "Quorvane => OK\n");
        keyFile = machine.host("C:\\keys\\qvn.key");
        script = machine.host("C:\\ui\\about.script");
    }

    struct Run {
        uint32_t code = 0;
        std::string out;
        std::string err;
    };

    Run quorvane(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv = {simwin::testing::binDir() + "/quorvane"};
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("SIMWIN_UI_SCRIPT=" + script);
        Run run;
        run.code = runHost(argv, env, &run.out, &run.err);
        return run;
    }

    std::vector<std::string> withKey() { return {"QVN_PASSWORD_KEY_FILE=" + keyFile}; }

    simwin::testing::TempMachine machine;
    std::string keyFile;
    std::string script;
};

}  // namespace

// A machine whose database is empty: every start ends at once with -1 and
// the reason on the error stream, and the database stays as it was.
TEST_F(QuorvaneCommandLineTest, AnEmptyMachineDatabaseEndsEveryStart) {
    machine.writeFile("C:\\prod.xml", "<product/>");
    machine.emptyDatabase();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/q", "/i", "C:\\prod.xml"},
                                                 std::vector<std::string>{}, std::vector<std::string>{"/p", "x"}}) {
        const Run run = quorvane(args, withKey());
        EXPECT_EQ(run.code, kStartEnded);
        EXPECT_EQ(run.err, "quorvane: " + machine.emptyDatabaseError() + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(machine.databaseSize(), 0);
    }
}

TEST_F(QuorvaneCommandLineTest, PasswordOptionPrintsTheCipherTextAndEndsWithMinusOne) {
    struct Case {
        std::string text;
        size_t length;
    };
    const Case cases[] = {
        {"secret", 64},
        {"", 64},
        {"sixteen chars!!!", 64},
        {"seventeen chars!!", 128},
        {"with blanks, $HOME & \\ \"quotes\"", 128},
    };
    const std::regex format("(0x[0-9a-f]{2})+");
    for (const Case& c : cases) {
        const Run run = quorvane({"/p", c.text}, withKey());
        EXPECT_EQ(run.code, kStartEnded) << c.text;
        EXPECT_EQ(run.out.size(), c.length) << c.text << ": " << run.out;
        EXPECT_TRUE(std::regex_match(run.out, format)) << run.out;
        EXPECT_EQ(run.out, referenceEncrypt(c.text)) << c.text;
        EXPECT_EQ(referenceDecrypt(run.out), c.text);
        EXPECT_EQ(run.err, "") << c.text;
    }
    // Nothing of the password option touches the machine.
    EXPECT_TRUE(simwin::readUiJournal().empty());
}

TEST_F(QuorvaneCommandLineTest, EveryFormOfThePasswordOptionGivesTheSameText) {
    const std::string expected = referenceEncrypt("p4ssw0rd");
    const std::vector<std::vector<std::string>> forms = {
        {"/p", "p4ssw0rd"},      {"/P", "p4ssw0rd"},         {"-p", "p4ssw0rd"},       {"-P", "p4ssw0rd"},
        {"--password=p4ssw0rd"}, {"--password", "p4ssw0rd"}, {"/q", "/p", "p4ssw0rd"}, {"/n", "lab1", "/p", "p4ssw0rd"},
    };
    for (const auto& form : forms) {
        const Run run = quorvane(form, withKey());
        EXPECT_EQ(run.out, expected) << form[0];
        EXPECT_EQ(run.code, kStartEnded) << form[0];
    }
}

TEST_F(QuorvaneCommandLineTest, PasswordIsEncryptedAsAnsiBytes) {
    // "é" and "€" are one byte each in Windows-1252.
    const Run run = quorvane({"/p", "caf\xc3\xa9\xe2\x82\xac"}, withKey());
    EXPECT_EQ(run.out, referenceEncrypt("caf\xe9\x80"));
}

TEST_F(QuorvaneCommandLineTest, NameOptionSurvivesTheToolkit) {
    // GTK takes "--name" and its value off the command line; /p would be
    // left without its value.
    const Run glued = quorvane({"/p", "--name=abc"}, withKey());
    EXPECT_EQ(glued.out, referenceEncrypt("--name=abc")) << glued.err;
    const Run separate = quorvane({"/p", "--name", "abc"}, withKey());
    EXPECT_EQ(separate.out, referenceEncrypt("--name")) << separate.err;
    // Without its value the option is the parser's error, not the toolkit's.
    const Run missing = quorvane({"--name"}, withKey());
    EXPECT_EQ(missing.code, kStartEnded);
    EXPECT_NE(missing.err.find("'name' requires a value"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("Gtk-WARNING"), std::string::npos) << missing.err;
}

TEST_F(QuorvaneCommandLineTest, KeyProblemsAreReportedOnTheErrorStreamOnly) {
    machine.writeFile("C:\\keys\\short.key", std::string(kKey).substr(0, 40));
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* message;
    };
    const Case cases[] = {
        {"no variable", {}, "QVN_PASSWORD_KEY_FILE"},
        {"missing file", {"QVN_PASSWORD_KEY_FILE=C:\\keys\\none.key"}, "Cannot read the password key file"},
        {"malformed key", {"QVN_PASSWORD_KEY_FILE=" + machine.host("C:\\keys\\short.key")}, "64 hexadecimal digits"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        if (env.empty()) env.push_back("QVN_PASSWORD_KEY_FILE=");
        const Run run = quorvane({"/p", "secret"}, env);
        EXPECT_EQ(run.code, kStartEnded) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.find(std::string(kKey).substr(0, 20)), std::string::npos) << c.what;
    }
}

TEST_F(QuorvaneCommandLineTest, VersionShowsTheAboutBoxAndPrintsNothing) {
    const std::vector<std::vector<std::string>> forms = {{"/v", "/p", "x"}, {"/V"}, {"--version"}, {"/q", "/v"}};
    size_t boxes = 0;
    for (const auto& form : forms) {
        const Run run = quorvane(form, withKey());
        EXPECT_EQ(run.code, kStartEnded) << form[0];
        EXPECT_EQ(run.out, "") << form[0];
        const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
        ASSERT_EQ(journal.size(), ++boxes) << form[0];
        const simwin::UiEntry& box = journal.back();
        EXPECT_EQ(box.title, "Quorvane");
        EXPECT_EQ(box.message, "Quorvane ver. R05.04\nCopyright (C) Zarb");
        EXPECT_EQ(box.answer, "OK");
        EXPECT_EQ(box.program, "quorvane");
    }
}

TEST_F(QuorvaneCommandLineTest, CopyrightLineIsADeploymentSetting) {
    const Run run = quorvane({"/v"}, {"QVN_COPYRIGHT_TEXT=Copyright (C) Example Lab"});
    EXPECT_EQ(run.code, kStartEnded);
    const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].message, "Quorvane ver. R05.04\nCopyright (C) Example Lab");
}

TEST_F(QuorvaneCommandLineTest, HelpAndBadCommandLinesShowTheUsageAndEndWithMinusOne) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty for help
    };
    const Case cases[] = {
        {{"/h"}, ""},
        {{"--help"}, ""},
        {{"/x"}, "Unknown option 'x'"},
        {{"/p"}, "requires a value"},
        {{"/tmp/prod.xml"}, "Unknown option"},
    };
    for (const Case& c : cases) {
        const Run run = quorvane(c.args, withKey());
        EXPECT_EQ(run.code, kStartEnded) << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("Z:\\tmp\\a.xml"), std::string::npos) << c.args[0];
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.args[0] << ": " << run.err;
    }
    EXPECT_TRUE(simwin::readUiJournal().empty());
}
