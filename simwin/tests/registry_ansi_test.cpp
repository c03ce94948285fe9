// The ANSI registry calls a 32-bit library makes: key paths, value names and
// string data in the machine's code page, the caller's buffers.
#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

namespace {

using namespace simwin;

class RegistryAnsi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\xC3\xA9", KEY_ALL_ACCESS, &key_), ERROR_SUCCESS);
    }
    void TearDown() override { regCloseKey(key_); }

    // Enumerates value index with buffers of the given sizes.
    struct Enumerated {
        LONG rc;
        std::string name;
        DWORD nameSize;
        DWORD type;
        std::string data;
        DWORD dataSize;
    };
    Enumerated enumerate(DWORD index, DWORD nameBuffer = 64, DWORD dataBuffer = 64, bool withData = true) {
        std::string name(nameBuffer, '#');
        std::string data(dataBuffer, '#');
        Enumerated e{};
        e.nameSize = nameBuffer;
        e.dataSize = dataBuffer;
        e.rc = regEnumValueA(key_, index, name.data(), &e.nameSize, &e.type,
                             withData ? reinterpret_cast<uint8_t*>(data.data()) : nullptr, &e.dataSize);
        if (e.rc == ERROR_SUCCESS) {
            e.name = name.substr(0, e.nameSize + 1);
            if (withData) e.data = data.substr(0, e.dataSize);
        }
        return e;
    }

    simwin::testing::TempMachine m;
    HKEY key_ = nullptr;
};

TEST_F(RegistryAnsi, KeyPathsAreTakenInTheMachinesCodePage) {
    HKEY k = nullptr;
    ASSERT_EQ(regOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\CAF\xE9", KEY_READ, &k), ERROR_SUCCESS) << "1252: \xE9";
    EXPECT_EQ(regViewPath(k), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Caf\xC3\xA9");
    regCloseKey(k);
    // The UTF-8 bytes of the name are two other characters in 1252.
    EXPECT_EQ(regOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\xC3\xA9", KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    setSetting("ansi_codepage", "437");
    ASSERT_EQ(regOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\x82", KEY_READ, &k), ERROR_SUCCESS) << "437: \x82";
    regCloseKey(k);
}

TEST_F(RegistryAnsi, EnumeratesNamesAndStringsInTheCodePageAndOtherTypesRaw) {
    ASSERT_EQ(regSetString(key_, "Na\xC3\xAFve", "cr\xC3\xA8me"), ERROR_SUCCESS);
    ASSERT_EQ(regSetDword(key_, "Count", 0xFFFFFFFF), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(key_, "List", std::string("a\0b", 3), REG_MULTI_SZ), ERROR_SUCCESS);

    Enumerated e = enumerate(0);
    ASSERT_EQ(e.rc, ERROR_SUCCESS);
    EXPECT_EQ(e.name, std::string("Na\xEFve\0", 6));
    EXPECT_EQ(e.nameSize, 5u) << "the length without the zero";
    EXPECT_EQ(e.type, REG_SZ);
    EXPECT_EQ(e.data, std::string("cr\xE8me\0", 6));
    e = enumerate(1);
    EXPECT_EQ(e.type, REG_DWORD);
    EXPECT_EQ(e.data, std::string("\xFF\xFF\xFF\xFF"));
    e = enumerate(2);
    EXPECT_EQ(e.type, REG_MULTI_SZ);
    EXPECT_EQ(e.data, std::string("a\0b\0\0", 5));
    EXPECT_EQ(enumerate(3).rc, ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryAnsi, BuffersTooSmallAndSizeOnlyCalls) {
    ASSERT_EQ(regSetString(key_, "Name", "12345"), ERROR_SUCCESS);
    // "Name" needs 5 bytes with its zero.
    EXPECT_EQ(enumerate(0, 4).rc, ERROR_MORE_DATA);
    EXPECT_EQ(enumerate(0, 5).rc, ERROR_SUCCESS);
    // "12345" needs 6 bytes in ANSI.
    Enumerated e = enumerate(0, 64, 5);
    EXPECT_EQ(e.rc, ERROR_MORE_DATA);
    EXPECT_EQ(e.dataSize, 6u);
    e = enumerate(0, 64, 0, false);
    EXPECT_EQ(e.rc, ERROR_SUCCESS);
    EXPECT_EQ(e.dataSize, 6u);
    DWORD nameSize = 64;
    EXPECT_EQ(regEnumValueA(key_, 0, nullptr, &nameSize, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryAnsi, InfoGivesTheLongestNameInCharactersAndTheLongestDataAsKept) {
    RegValueInfo info;
    DWORD subKeys = 99;
    ASSERT_EQ(regQueryInfoKeyA(key_, &subKeys, &info), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(info.values, 0u);
    EXPECT_EQ(info.maxValueNameLen, 0u);
    EXPECT_EQ(info.maxValueLen, 0u);

    ASSERT_EQ(regSetString(key_, "\xC3\xA9t\xC3\xA9", "x"), ERROR_SUCCESS);  // 3 characters, 5 UTF-8 bytes
    ASSERT_EQ(regSetString(key_, "ab", "abcdef"), ERROR_SUCCESS);            // 14 bytes as UTF-16
    ASSERT_EQ(regSetDword(key_, "", 1), ERROR_SUCCESS);
    HKEY sub = nullptr;
    ASSERT_EQ(regCreateKeyEx(key_, "Sub", KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    regCloseKey(sub);
    ASSERT_EQ(regQueryInfoKeyA(key_, &subKeys, &info), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(info.values, 3u);
    EXPECT_EQ(info.maxValueNameLen, 3u);
    EXPECT_EQ(info.maxValueLen, 14u);
    // Every value's ANSI form fits the buffers the sizes describe.
    for (DWORD i = 0; i < info.values; ++i) {
        EXPECT_EQ(enumerate(i, info.maxValueNameLen + 1, info.maxValueLen + 1).rc, ERROR_SUCCESS) << i;
    }
    EXPECT_EQ(regQueryInfoKeyA(nullptr, nullptr, &info), ERROR_INVALID_HANDLE);
}

}  // namespace

namespace {

// Enumeration by index walks the current values: a change between two calls,
// made in this process or by another one, is seen by the next index as if
// counting from the first value again.
TEST(RegistryEnumeration, AnIndexCountsTheValuesAsTheyAreNow) {
    simwin::testing::TempMachine m;
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Walk", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    for (const char* name : {"a", "b", "c", "d", "e"}) ASSERT_EQ(regSetDword(key, name, 1), ERROR_SUCCESS);
    auto nameAt = [&](DWORD index) {
        std::string name;
        return regEnumValue(key, index, &name) == ERROR_SUCCESS ? name : std::string("<end>");
    };
    EXPECT_EQ(nameAt(0), "a");
    EXPECT_EQ(nameAt(1), "b");
    ASSERT_EQ(regDeleteValue(key, "a"), ERROR_SUCCESS);
    EXPECT_EQ(nameAt(2), "d") << "b c d e: index 2 is d";
    const std::string simwin = simwin::testing::binDir() + "/simwin";
    ASSERT_EQ(simwin::testing::runHost({simwin, "reg", "delete", "HKCU\\Software\\Walk", "/v", "b", "/f"}), 0u);
    EXPECT_EQ(nameAt(3), "<end>") << "c d e: another process deleted b";
    EXPECT_EQ(nameAt(2), "e");
    // Walked in order, every value comes once.
    std::string walk;
    for (DWORD i = 0; nameAt(i) != "<end>"; ++i) walk += nameAt(i);
    EXPECT_EQ(walk, "cde");
    regCloseKey(key);
}

}  // namespace
