#include "password_cipher.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference_cipher.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

using namespace quorvane;

namespace {

// NIST SP 800-38A, F.1.5 (ECB-AES256.Encrypt).
const char* const kNistKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char* const kNistPlain[] = {
    "6bc1bee22e409f96e93d7e117393172a",
    "ae2d8a571e03ac9c9eb76fac45af8e51",
    "30c81c46a35ce411e5fbc1191a0a52ef",
    "f69f2445df4f9b17ad2b417be66c3710",
};
const char* const kNistCipher[] = {
    "f3eed1bdb5d2a03c064b5a7e3db181f8",
    "591ccb10d410ed26dc5ba74a31362870",
    "b6ed21b99ca6f4f9f153e7b1beafed1d",
    "23304b7a39f9f3ff067d8d8f9e24ecc7",
};

const char* const kTestKey = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// "0x%.2x" for every byte of a plain hex string.
std::string markers(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += "0x" + hex.substr(i, 2);
    }
    return out;
}

void loadKey(const char* hex, PasswordKey& key) { ASSERT_TRUE(ParsePasswordKey(hex, key)); }

std::string referenceEncrypt(const std::string& plain, const PasswordKey& key) {
    return cipher_test::ReferenceEncrypt(plain, key.data());
}

class PasswordCipherTest : public ::testing::Test {
protected:
    void SetUp() override { loadKey(kTestKey, key); }
    PasswordKey key;
};

}  // namespace

TEST_F(PasswordCipherTest, PublishedVectorThroughTheAnsiCodePage) {
    simwin::testing::TempMachine machine;
    PasswordKey nist;
    loadKey(kNistKey, nist);
    std::string plainHex, cipherHex;
    for (int i = 0; i < 4; ++i) {
        plainHex += kNistPlain[i];
        cipherHex += kNistCipher[i];
    }
    // The password as a user would type it: its Windows-1252 bytes are the
    // vector's plain text.
    const wxString password = wxString::FromUTF8(simwin::ansiToUtf8(fromHex(plainHex)));
    EXPECT_EQ(EncryptPassword(password, nist).utf8_string(), markers(cipherHex));
    EXPECT_EQ(DecryptPassword(wxString::FromUTF8(markers(cipherHex)), nist), password);
    // One block alone gives that block's vector.
    EXPECT_EQ(EncryptPasswordBytes(fromHex(kNistPlain[2]), nist), markers(kNistCipher[2]));
}

TEST_F(PasswordCipherTest, MatchesTheBlockFunctionsOnRandomTexts) {
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::string text(random() % 70, ' ');
        for (char& c : text) {
            c = static_cast<char>(1 + random() % 255);  // no zero byte
        }
        const std::string cipher = EncryptPasswordBytes(text, key);
        ASSERT_EQ(cipher, referenceEncrypt(text, key)) << "length " << text.size();
        ASSERT_EQ(DecryptPasswordBytes(cipher, key), text);
    }
}

TEST_F(PasswordCipherTest, LengthIs64PerStartedBlockAndTextComesBack) {
    simwin::testing::TempMachine machine;
    struct Case {
        size_t length;
        size_t expected;
    };
    const Case cases[] = {{0, 64}, {1, 64}, {15, 64}, {16, 64}, {17, 128}, {31, 128}, {32, 128}, {33, 192}, {100, 448}};
    const std::regex format("(0x[0-9a-f]{2})+");
    for (const Case& c : cases) {
        wxString text;
        for (size_t i = 0; i < c.length; ++i) {
            text += wxUniChar(static_cast<int>('a' + i % 26));
        }
        const wxString cipher = EncryptPassword(text, key);
        EXPECT_EQ(cipher.length(), c.expected) << c.length;
        EXPECT_TRUE(std::regex_match(cipher.utf8_string(), format)) << c.length;
        EXPECT_EQ(DecryptPassword(cipher, key), text) << c.length;
    }
}

TEST_F(PasswordCipherTest, SameTextSameCipherAndEqualBlocksEqualGroups) {
    const std::string block = "0123456789abcdef";
    const std::string twice = EncryptPasswordBytes(block + block, key);
    EXPECT_EQ(twice, EncryptPasswordBytes(block + block, key));
    ASSERT_EQ(twice.size(), 128u);
    EXPECT_EQ(twice.substr(0, 64), twice.substr(64));
    EXPECT_EQ(twice.substr(0, 64), EncryptPasswordBytes(block, key));
}

TEST_F(PasswordCipherTest, LastBlockIsZeroFilled) {
    const std::string text = "0123456789abcdefX";
    const std::string cipher = EncryptPasswordBytes(text, key);
    ASSERT_EQ(cipher.size(), 128u);
    EXPECT_EQ(cipher.substr(64), EncryptPasswordBytes("X", key));
    EXPECT_EQ(cipher.substr(64), EncryptPasswordBytes(std::string("X\0\0\0", 4), key));
    // An empty text is one block of zero bytes, and decrypts to nothing.
    EXPECT_EQ(EncryptPasswordBytes("", key), referenceEncrypt(std::string(16, '\0'), key));
    EXPECT_EQ(DecryptPasswordBytes(EncryptPasswordBytes("", key), key), "");
}

TEST_F(PasswordCipherTest, ZeroByteEndsTheBlockButNotTheText) {
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(EncryptPasswordBytes(withZero, key), EncryptPasswordBytes("ab", key));
    // A zero in the first block does not stop the second block.
    const std::string twoBlocks = std::string("abc\0efghijklmnop", 16) + "second";
    const std::string cipher = EncryptPasswordBytes(twoBlocks, key);
    ASSERT_EQ(cipher.size(), 128u);
    EXPECT_EQ(DecryptPasswordBytes(cipher, key), "abcsecond");
}

TEST_F(PasswordCipherTest, PasswordsAreAnsiBytes) {
    simwin::testing::TempMachine machine;
    // "é" is one byte (0xE9) in Windows-1252, not the two bytes of UTF-8.
    const wxString accented = wxString::FromUTF8("caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(EncryptPassword(accented, key).utf8_string(), EncryptPasswordBytes("caf\xe9 \x80", key));
    EXPECT_EQ(DecryptPassword(EncryptPassword(accented, key), key), accented);
    // A character the code page lacks is stored as '?'.
    EXPECT_EQ(EncryptPassword(wxString::FromUTF8("\xd0\xb6"), key).utf8_string(), EncryptPasswordBytes("?", key));
}

TEST_F(PasswordCipherTest, BlanksBetweenGroupsAreIgnored) {
    const std::string text = "exactly-sixteen!";
    const std::string cipher = EncryptPasswordBytes(text, key);
    // Up to three extra characters leave the byte count alone.
    EXPECT_EQ(DecryptPasswordBytes(cipher + "\r\n", key), text);
    EXPECT_EQ(DecryptPasswordBytes(" " + cipher.substr(0, 32) + "\n" + cipher.substr(32) + " ", key), text);
    // A line break after every group raises the byte count above what the
    // markers supply; the block they do supply still decrypts.
    std::string spread;
    for (size_t i = 0; i < cipher.size(); i += 4) {
        spread += cipher.substr(i, 4) + "\n";
    }
    EXPECT_EQ(DecryptPasswordBytes(spread, key), text);
}

TEST_F(PasswordCipherTest, HexDigitsMayBeUpperCaseButMarkersMayNot) {
    const std::string text = "Secret";
    std::string cipher = EncryptPasswordBytes(text, key);
    std::string upperDigits = cipher;
    for (size_t i = 0; i < upperDigits.size(); ++i) {
        if (i % 4 >= 2) upperDigits[i] = static_cast<char>(std::toupper(upperDigits[i]));
    }
    EXPECT_EQ(DecryptPasswordBytes(upperDigits, key), text);
    std::string upperMarkers = cipher;
    for (char& c : upperMarkers) {
        if (c == 'x') c = 'X';
    }
    EXPECT_EQ(DecryptPasswordBytes(upperMarkers, key), "");
}

TEST_F(PasswordCipherTest, MalformedTextsGiveDefinedResults) {
    const std::string good = EncryptPasswordBytes("password", key);
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string decryptedZeroBlock = DecryptPasswordBytes(repeat("0x00", 16), key);

    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"no markers", repeat("no markers here. ", 4), ""},
        {"one byte short of a block", good.substr(0, 60), ""},
        // "%x" reads what hexadecimal digits there are: "0x5" is 0x05.
        {"last digit cut off", good.substr(0, 63), DecryptPasswordBytes(good.substr(0, 60) + "0x0" + good[62], key)},
        {"marker at the very end", std::string(63, '0') + "x", ""},
        {"digits that are not hexadecimal", repeat("0xzz", 16), decryptedZeroBlock},
        {"one hexadecimal digit", repeat("0x0g", 16), decryptedZeroBlock},
        // 250 bytes by length: 16 blocks at most, whatever the markers.
        {"markers without digits", std::string(1000, 'x'), repeat(decryptedZeroBlock, 16)},
        // Three characters a marker: more markers than the length's bytes.
        {"densely packed markers", repeat("xaa", 64), DecryptPasswordBytes(repeat("0xaa", 48), key)},
        {"trailing markers beyond the length", good + good + "xx", DecryptPasswordBytes(good + good, key)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecryptPasswordBytes(c.text, key), c.expected) << c.what;
    }
}

TEST(PasswordKeyTest, ParsesSixtyFourHexDigitsWithBlanksAround) {
    struct Case {
        std::string text;
        bool ok;
    };
    const std::string digits = kTestKey;
    std::string upper = digits;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    const Case cases[] = {
        {digits, true},
        {" \t" + digits + "\r\n", true},
        {upper, true},
        {digits.substr(1), false},
        {digits + "0", false},
        {digits.substr(0, 32) + " " + digits.substr(32), false},
        {digits.substr(0, 63) + "g", false},
        {"", false},
        {std::string(64, ' '), false},
    };
    for (const Case& c : cases) {
        PasswordKey key;
        EXPECT_EQ(ParsePasswordKey(c.text, key), c.ok) << c.text;
    }
    PasswordKey key;
    ASSERT_TRUE(ParsePasswordKey(kTestKey, key));
    EXPECT_EQ(key.data()[0], 0x00);
    EXPECT_EQ(key.data()[1], 0x11);
    EXPECT_EQ(key.data()[31], 0xf0);
}

class PasswordKeyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(PASSWORD_KEY_FILE_VARIABLE);
        if (old != nullptr) saved_ = old;
        hadOld_ = old != nullptr;
    }
    void TearDown() override {
        if (hadOld_) {
            setenv(PASSWORD_KEY_FILE_VARIABLE, saved_.c_str(), 1);
        } else {
            unsetenv(PASSWORD_KEY_FILE_VARIABLE);
        }
    }
    simwin::testing::TempMachine machine;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(PasswordKeyFileTest, ReadsTheFileNamedByTheVariable) {
    machine.writeFile("C:\\keys\\qvn.key", std::string("  ") + kTestKey + "\n");
    PasswordKey expected;
    ASSERT_TRUE(ParsePasswordKey(kTestKey, expected));
    // Windows form, host form and relative to the current folder.
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\keys"));
    const std::vector<std::string> names = {"C:\\keys\\qvn.key", machine.host("C:\\keys\\qvn.key"), "qvn.key"};
    for (const std::string& name : names) {
        setenv(PASSWORD_KEY_FILE_VARIABLE, name.c_str(), 1);
        PasswordKey key;
        wxString error;
        ASSERT_TRUE(LoadPasswordKey(key, &error)) << name << ": " << error;
        EXPECT_EQ(0, memcmp(key.data(), expected.data(), PasswordKey::SIZE));
        EXPECT_EQ(EncryptPassword(wxS("abc")), EncryptPassword(wxS("abc"), expected));
        EXPECT_EQ(DecryptPassword(EncryptPassword(wxS("abc"))), wxS("abc"));
    }
}

TEST_F(PasswordKeyFileTest, MissingUnreadableOrMalformedKeysAreRefusedClearly) {
    struct Case {
        const char* what;
        std::string content;  // empty: no file written
        bool setVariable;
        const char* messagePart;
    };
    const std::string digits = kTestKey;
    const Case cases[] = {
        {"variable not set", "", false, "QVN_PASSWORD_KEY_FILE"},
        {"file missing", "", true, "Cannot read the password key file"},
        {"too short", digits.substr(0, 62), true, "64 hexadecimal digits"},
        {"not hexadecimal", digits.substr(0, 60) + "zzzz", true, "64 hexadecimal digits"},
        {"far too large", std::string(10000, 'a'), true, "64 hexadecimal digits"},
    };
    for (const Case& c : cases) {
        unsetenv(PASSWORD_KEY_FILE_VARIABLE);
        const std::string name = "C:\\keys\\" + std::string(c.what) + ".key";
        if (!c.content.empty()) {
            machine.writeFile(name, c.content);
        }
        if (c.setVariable) {
            setenv(PASSWORD_KEY_FILE_VARIABLE, name.c_str(), 1);
        }
        PasswordKey key;
        wxString error;
        EXPECT_FALSE(LoadPasswordKey(key, &error)) << c.what;
        EXPECT_NE(error.Find(c.messagePart), wxNOT_FOUND) << c.what << ": " << error;
        // The message never repeats what the file holds.
        EXPECT_EQ(error.Find(wxString::FromUTF8(digits.substr(0, 16))), wxNOT_FOUND) << c.what;
        // The forms that load the key themselves raise that message.
        try {
            EncryptPassword(wxS("x"));
            ADD_FAILURE() << c.what << ": no error raised";
        } catch (const wxString& raised) {
            EXPECT_EQ(raised, error) << c.what;
        }
        EXPECT_THROW(DecryptPassword(wxS("0x00")), wxString) << c.what;
    }
}

TEST_F(PasswordKeyFileTest, UnreadableFileIsRefused) {
    // A folder in place of the file cannot be read, whoever runs the test.
    machine.writeFile("C:\\keys\\folder.key\\inside.txt", kTestKey);
    setenv(PASSWORD_KEY_FILE_VARIABLE, "C:\\keys\\folder.key", 1);
    PasswordKey key;
    wxString error;
    EXPECT_FALSE(LoadPasswordKey(key, &error));
    EXPECT_NE(error.Find(wxS("Cannot read the password key file 'C:\\keys\\folder.key'")), wxNOT_FOUND) << error;
}
