#include "simwin/registry.h"

#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace simwin;

// Closes the key at the end of a test, so failures do not leak handles.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) regCloseKey(h);
    }
    HKEY* operator&() { return &h; }
    operator HKEY() const { return h; }
};

class Registry : public ::testing::Test {
protected:
    void TearDown() override { setProgramIs32Bit(false); }

    static std::string str(HKEY root, const std::string& path, const std::string& name, REGSAM view = 0) {
        Key k;
        if (regOpenKeyEx(root, path, KEY_READ | view, &k) != ERROR_SUCCESS) return "<no key>";
        std::string v;
        if (regGetString(k, name, &v) != ERROR_SUCCESS) return "<no value>";
        return v;
    }
    static void put(HKEY root, const std::string& path, const std::string& name, const std::string& value,
                    REGSAM view = 0) {
        Key k;
        ASSERT_EQ(regCreateKeyEx(root, path, KEY_ALL_ACCESS | view, &k), ERROR_SUCCESS) << path;
        ASSERT_EQ(regSetString(k, name, value), ERROR_SUCCESS);
    }
    simwin::testing::TempMachine m;
};

TEST_F(Registry, ThirtyTwoBitViewLandsUnderWow6432Node) {
    put(HKEY_LOCAL_MACHINE, "Software\\X", "V", "from32", KEY_WOW64_32KEY);
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\X", "V", KEY_WOW64_64KEY), "from32");
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "V", KEY_WOW64_64KEY), "<no key>");
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "software\\x", "V", KEY_WOW64_32KEY), "from32");
    // Naming Wow6432Node in the 32-bit view does not add a second one.
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\X", "V", KEY_WOW64_32KEY), "from32");

    put(HKEY_LOCAL_MACHINE, "Software\\X", "V", "from64", KEY_WOW64_64KEY);
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\X", "V", KEY_WOW64_32KEY), "from32");
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\X", "V", KEY_WOW64_64KEY), "from64");

    // Outside Software nothing moves; HKCU is shared by both views.
    put(HKEY_LOCAL_MACHINE, "SYSTEM\\Y", "V", "sys", KEY_WOW64_32KEY);
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "SYSTEM\\Y", "V", KEY_WOW64_64KEY), "sys");
    put(HKEY_CURRENT_USER, "Software\\X", "V", "user", KEY_WOW64_32KEY);
    EXPECT_EQ(str(HKEY_CURRENT_USER, "Software\\X", "V", KEY_WOW64_64KEY), "user");

    // HKCR keeps its own Wow6432Node.
    put(HKEY_CLASSES_ROOT, "CLSID\\{1}", "", "cls32", KEY_WOW64_32KEY);
    EXPECT_EQ(str(HKEY_CLASSES_ROOT, "Wow6432Node\\CLSID\\{1}", "", KEY_WOW64_64KEY), "cls32");
    EXPECT_EQ(str(HKEY_CLASSES_ROOT, "CLSID\\{1}", "", KEY_WOW64_64KEY), "<no key>");
}

TEST_F(Registry, KeyPathsShowWhereAKeyIsKeptAndHowTheProgramSeesIt) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Acme", KEY_ALL_ACCESS | KEY_WOW64_32KEY, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(regKeyPath(k), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Acme");
    EXPECT_EQ(regViewPath(k), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme");
    // A key opened from a 32-bit handle stays in that view.
    Key sub;
    ASSERT_EQ(regCreateKeyEx(k, "Sub", KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    EXPECT_EQ(regKeyPath(sub), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Acme\\Sub");
    EXPECT_EQ(regKeyPath(HKEY_CURRENT_USER), "HKEY_CURRENT_USER");
    EXPECT_EQ(regKeyPath(nullptr), "");
}

TEST_F(Registry, OpeningSoftwareInThe32BitViewEnumeratesThe32BitKeys) {
    put(HKEY_LOCAL_MACHINE, "Software\\Only32", "V", "x", KEY_WOW64_32KEY);
    Key soft;
    ASSERT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", KEY_READ | KEY_WOW64_32KEY, &soft), ERROR_SUCCESS);
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; regEnumKeyEx(soft, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Microsoft", "Only32"}));
}

TEST_F(Registry, ProgramBitnessChoosesTheDefaultView) {
    put(HKEY_LOCAL_MACHINE, "Software\\Acme", "V", "64");
    setProgramIs32Bit(true);
    put(HKEY_LOCAL_MACHINE, "Software\\Acme", "V", "32");
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Acme", "V"), "32");
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Acme", "V", KEY_WOW64_64KEY), "64");
    setProgramIs32Bit(false);
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Acme", "V"), "64");
}

TEST_F(Registry, OnA32BitMachineBothViewsAreOne) {
    setSetting("is64bit", "0");
    put(HKEY_LOCAL_MACHINE, "Software\\Acme", "V", "one", KEY_WOW64_32KEY);
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Acme", "V", KEY_WOW64_64KEY), "one");
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Acme", "V", KEY_WOW64_64KEY), "<no key>");
    Key k;
    ASSERT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Acme", KEY_READ | KEY_WOW64_32KEY, &k), ERROR_SUCCESS);
    EXPECT_EQ(regKeyPath(k), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme");
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    put(HKEY_CURRENT_USER, "Software\\Acme\\MixedCase", "DisplayVersion", "1.0");
    EXPECT_EQ(str(HKEY_CURRENT_USER, "SOFTWARE\\ACME\\mixedcase", "displayversion"), "1.0");
    put(HKEY_CURRENT_USER, "software\\acme\\MIXEDCASE", "DISPLAYVERSION", "2.0");
    Key k;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Acme", KEY_READ, &k), ERROR_SUCCESS);
    std::string name;
    ASSERT_EQ(regEnumKeyEx(k, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "MixedCase");
    EXPECT_EQ(regEnumKeyEx(k, 1, &name), ERROR_NO_MORE_ITEMS);
    Key sub;
    ASSERT_EQ(regOpenKeyEx(k, "mixedCASE", KEY_READ, &sub), ERROR_SUCCESS);
    ASSERT_EQ(regEnumValue(sub, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "DisplayVersion");
    EXPECT_EQ(str(HKEY_CURRENT_USER, "Software\\Acme\\MixedCase", "DisplayVersion"), "2.0");
    EXPECT_EQ(regKeyPath(sub), "HKEY_CURRENT_USER\\Software\\Acme\\MixedCase");
}

TEST_F(Registry, SubkeysEnumerateInNameOrderValuesInCreationOrder) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Order", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    for (const char* sub : {"b", "_x", "C", "a"}) {
        Key s;
        ASSERT_EQ(regCreateKeyEx(k, sub, KEY_ALL_ACCESS, &s), ERROR_SUCCESS);
    }
    for (const char* v : {"zeta", "Alpha", "mid"}) ASSERT_EQ(regSetDword(k, v, 1), ERROR_SUCCESS);
    ASSERT_EQ(regSetDword(k, "ALPHA", 2), ERROR_SUCCESS);  // an update keeps its place
    std::vector<std::string> keys, values;
    std::string name;
    for (DWORD i = 0; regEnumKeyEx(k, i, &name) == ERROR_SUCCESS; ++i) keys.push_back(name);
    for (DWORD i = 0; regEnumValue(k, i, &name) == ERROR_SUCCESS; ++i) values.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "C", "_x"}));
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "mid"}));
    DWORD subKeys = 0, valueCount = 0;
    EXPECT_EQ(regQueryInfoKey(k, &subKeys, &valueCount), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(valueCount, 3u);
    DWORD type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(regEnumValue(k, 1, &name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, (std::vector<uint8_t>{2, 0, 0, 0}));

    // The whole enumerations at once, in the same orders.
    std::vector<std::string> subkeys;
    ASSERT_EQ(regEnumSubkeys(k, &subkeys), ERROR_SUCCESS);
    EXPECT_EQ(subkeys, keys);
    std::vector<RegValue> all;
    ASSERT_EQ(regEnumValues(k, &all), ERROR_SUCCESS);
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, values[i]);
        EXPECT_EQ(all[i].type, REG_DWORD);
    }
    EXPECT_EQ(all[1].data, (std::vector<uint8_t>{2, 0, 0, 0}));
    Key empty;
    ASSERT_EQ(regOpenKeyEx(k, "a", KEY_READ, &empty), ERROR_SUCCESS);
    subkeys.clear();
    all.clear();
    EXPECT_EQ(regEnumSubkeys(empty, &subkeys), ERROR_SUCCESS);
    EXPECT_EQ(regEnumValues(empty, &all), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys.empty() && all.empty());
    ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Software\\Order", 0), ERROR_SUCCESS);
    EXPECT_EQ(regEnumSubkeys(k, &subkeys), ERROR_KEY_DELETED);
    EXPECT_EQ(regEnumValues(k, &all), ERROR_KEY_DELETED);
}

// The data forms every tool writes and reads.
TEST(RegistryData, StringsAndNumbersAsTheRegistryKeepsThem) {
    EXPECT_EQ(regStringData(""), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(regStringData("A\xC3\xA9\xF0\x9F\x98\x80"),
              (std::vector<uint8_t>{'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}))
        << "UTF-16LE, a surrogate pair for the emoji, then the terminating zero";
    EXPECT_EQ(regDwordData(0x12345678), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(regQwordData(0x0102030405060708ull), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(regDwordOf({0x78, 0x56, 0x34, 0x12, 0xFF}), 0x12345678u) << "the first four bytes";
    EXPECT_EQ(regDwordOf(regDwordData(0xFFFFFFFFu)), 0xFFFFFFFFu);
    EXPECT_EQ(regQwordOf({8, 7, 6, 5, 4, 3, 2, 1}), 0x0102030405060708ull);
    EXPECT_EQ(regQwordOf(regQwordData(~0ull)), ~0ull);
}

TEST_F(Registry, CreateReportsWhetherTheKeyIsNew) {
    Key a, b;
    bool created = false;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\New\\Deep\\Key", KEY_ALL_ACCESS, &a, &created),
              ERROR_SUCCESS);
    EXPECT_TRUE(created);
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\NEW\\deep\\key", KEY_ALL_ACCESS, &b, &created),
              ERROR_SUCCESS);
    EXPECT_FALSE(created);
}

TEST_F(Registry, EmptySubkeyOpensTheKeyItselfAsAClosableHandle) {
    HKEY root = nullptr;
    ASSERT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "", KEY_READ, &root), ERROR_SUCCESS);
    EXPECT_NE(root, HKEY_LOCAL_MACHINE);
    Key soft;
    EXPECT_EQ(regOpenKeyEx(root, "SOFTWARE\\Microsoft", KEY_READ, &soft), ERROR_SUCCESS);
    EXPECT_EQ(regCloseKey(root), ERROR_SUCCESS);
    EXPECT_EQ(regCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // predefined: nothing to do
    EXPECT_EQ(parseRootName("hklm"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(parseRootName("HKEY_CURRENT_USER"), HKEY_CURRENT_USER);
    EXPECT_EQ(parseRootName("HKCR"), HKEY_CLASSES_ROOT);
    EXPECT_EQ(parseRootName("HKU"), HKEY_USERS);
    EXPECT_EQ(parseRootName("HKCC"), HKEY_CURRENT_CONFIG);
    EXPECT_EQ(parseRootName("HKXX"), nullptr);
}

TEST_F(Registry, ResultCodes) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Codes", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(k, "S", "text"), ERROR_SUCCESS);
    HKEY out = nullptr;
    int notAKey = 0;
    const HKEY garbage = reinterpret_cast<HKEY>(&notAKey);
    std::string s;
    uint32_t d = 0;
    DWORD type = 0;
    std::vector<uint8_t> data;
    struct Case {
        const char* what;
        LONG got;
        LONG expected;
    };
    const Case cases[] = {
        {"open a missing key", regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Missing", KEY_READ, &out),
         ERROR_FILE_NOT_FOUND},
        {"query a missing value", regQueryValueEx(k, "Nope", &type, &data), ERROR_FILE_NOT_FOUND},
        {"delete a missing value", regDeleteValue(k, "Nope"), ERROR_FILE_NOT_FOUND},
        {"null handle", regQueryValueEx(nullptr, "S", &type, &data), ERROR_INVALID_HANDLE},
        {"garbage handle", regSetDword(garbage, "S", 1), ERROR_INVALID_HANDLE},
        {"open under garbage", regOpenKeyEx(garbage, "x", KEY_READ, &out), ERROR_INVALID_HANDLE},
        {"close garbage", regCloseKey(garbage), ERROR_INVALID_HANDLE},
        {"close null", regCloseKey(nullptr), ERROR_INVALID_HANDLE},
        {"enumerate past the end", regEnumValue(k, 1, &s), ERROR_NO_MORE_ITEMS},
        {"enumerate keys past the end", regEnumKeyEx(k, 0, &s), ERROR_NO_MORE_ITEMS},
        {"dword of a string", regGetDword(k, "S", &d), ERROR_UNSUPPORTED_TYPE},
        {"delete a missing key", regDeleteKeyEx(HKEY_CURRENT_USER, "Software\\Missing", 0), ERROR_FILE_NOT_FOUND},
        {"delete a hive", regDeleteTree(HKEY_CURRENT_USER, "", 0), ERROR_ACCESS_DENIED},
        {"no result pointer", regOpenKeyEx(HKEY_CURRENT_USER, "Software", KEY_READ, nullptr), ERROR_INVALID_PARAMETER},
        {"data pointer missing", regSetValueEx(k, "B", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(out, nullptr);
}

TEST_F(Registry, ClosedHandlesAreRefused) {
    HKEY k = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Closed", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    ASSERT_EQ(regCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(regSetDword(k, "V", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regCloseKey(k), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, BufferQueriesReportTheSizeNeeded) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Buf", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(k, "S", "hello"), ERROR_SUCCESS);  // 12 bytes with the terminator
    DWORD type = 0, size = 0;
    EXPECT_EQ(regQueryValueEx(k, "S", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, REG_SZ);
    uint8_t small[4] = {};
    size = sizeof small;
    EXPECT_EQ(regQueryValueEx(k, "S", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    uint8_t big[32] = {};
    size = sizeof big;
    EXPECT_EQ(regQueryValueEx(k, "S", &type, big, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big), 12), std::string("h\0e\0l\0l\0o\0\0\0", 12));
}

TEST_F(Registry, KeysDeletedWhileOpenGiveKeyDeleted) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Gone\\Child", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteKeyEx(HKEY_CURRENT_USER, "Software\\Gone", 0), ERROR_ACCESS_DENIED) << "it has a subkey";
    ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Software\\Gone", 0), ERROR_SUCCESS);
    std::string s;
    DWORD type = 0;
    std::vector<uint8_t> data;
    HKEY out = nullptr;
    EXPECT_EQ(regSetDword(k, "V", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(regQueryValueEx(k, "V", &type, &data), ERROR_KEY_DELETED);
    EXPECT_EQ(regEnumKeyEx(k, 0, &s), ERROR_KEY_DELETED);
    EXPECT_EQ(regOpenKeyEx(k, "", KEY_READ, &out), ERROR_KEY_DELETED);
    EXPECT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Gone2", KEY_ALL_ACCESS, &out), ERROR_SUCCESS);
    EXPECT_EQ(regSetDword(k, "V", 1), ERROR_KEY_DELETED) << "a new key never takes over an old handle";
    regCloseKey(out);
}

TEST_F(Registry, KeysMadeAfterADeletionNeverTakeOverAnOldHandle) {
    Key deep;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Old\\A\\B", KEY_ALL_ACCESS, &deep), ERROR_SUCCESS);
    ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Software\\Old", 0), ERROR_SUCCESS);
    // As many new keys as went, and more: none of them may be reached
    // through the handle of a deleted one.
    Key fresh;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\New\\X\\Y\\Z", KEY_ALL_ACCESS, &fresh), ERROR_SUCCESS);
    EXPECT_EQ(regSetDword(deep, "V", 1), ERROR_KEY_DELETED);
    DWORD values = 99;
    EXPECT_EQ(regQueryInfoKey(deep, nullptr, &values), ERROR_KEY_DELETED);
    for (const char* path : {"Software\\New", "Software\\New\\X", "Software\\New\\X\\Y", "Software\\New\\X\\Y\\Z"}) {
        Key k;
        ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, &k), ERROR_SUCCESS);
        DWORD n = 99;
        EXPECT_EQ(regQueryInfoKey(k, nullptr, &n), ERROR_SUCCESS);
        EXPECT_EQ(n, 0u) << path << " holds a value written through the old handle";
    }
}

TEST_F(Registry, DeleteKeyAndTree) {
    put(HKEY_CURRENT_USER, "Software\\T\\A\\B", "v", "1");
    put(HKEY_CURRENT_USER, "Software\\T", "top", "1");
    EXPECT_EQ(regDeleteKeyEx(HKEY_CURRENT_USER, "Software\\T\\A\\B", 0), ERROR_SUCCESS);
    EXPECT_EQ(str(HKEY_CURRENT_USER, "Software\\T\\A\\B", "v"), "<no key>");
    Key t;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\T", KEY_ALL_ACCESS, &t), ERROR_SUCCESS);
    // With no subkey named, the tree under the key goes and the key stays.
    EXPECT_EQ(regDeleteTree(t, "", 0), ERROR_SUCCESS);
    DWORD subKeys = 9, values = 9;
    EXPECT_EQ(regQueryInfoKey(t, &subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // The 32-bit view deletes the 32-bit copy only.
    put(HKEY_LOCAL_MACHINE, "Software\\Dual", "v", "32", KEY_WOW64_32KEY);
    put(HKEY_LOCAL_MACHINE, "Software\\Dual", "v", "64", KEY_WOW64_64KEY);
    EXPECT_EQ(regDeleteKeyEx(HKEY_LOCAL_MACHINE, "Software\\Dual", KEY_WOW64_32KEY), ERROR_SUCCESS);
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Dual", "v", KEY_WOW64_32KEY), "<no key>");
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Dual", "v", KEY_WOW64_64KEY), "64");
}

TEST_F(Registry, WithoutElevationMachineWideHivesAreReadOnly) {
    put(HKEY_LOCAL_MACHINE, "Software\\Acme", "v", "before");
    Key readable;
    ASSERT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Acme", KEY_READ, &readable), ERROR_SUCCESS);
    setSetting("elevated", "0");
    HKEY out = nullptr;
    struct Case {
        const char* what;
        LONG got;
    };
    const Case denied[] = {
        {"open HKLM for writing", regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Acme", KEY_WRITE, &out)},
        {"open HKLM with all access", regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Acme", KEY_ALL_ACCESS, &out)},
        {"open HKLM to set values", regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Acme", KEY_SET_VALUE, &out)},
        {"create in HKLM", regCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", KEY_READ, &out)},
        {"create in HKCR", regCreateKeyEx(HKEY_CLASSES_ROOT, ".xyz", KEY_ALL_ACCESS, &out)},
        {"create in HKU", regCreateKeyEx(HKEY_USERS, "S-1-5-18", KEY_ALL_ACCESS, &out)},
        {"set through a handle", regSetDword(readable, "v", 1)},
        {"set on the hive", regSetDword(HKEY_LOCAL_MACHINE, "v", 1)},
        {"delete a value", regDeleteValue(readable, "v")},
        {"delete a key", regDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Acme", 0)},
    };
    for (const auto& c : denied) EXPECT_EQ(c.got, ERROR_ACCESS_DENIED) << c.what;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(str(HKEY_LOCAL_MACHINE, "Software\\Acme", "v"), "before");
    // Reading HKLM and writing HKCU are fine.
    Key cu;
    EXPECT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Acme", KEY_ALL_ACCESS, &cu), ERROR_SUCCESS);
    EXPECT_EQ(regSetDword(cu, "v", 1), ERROR_SUCCESS);
}

TEST_F(Registry, HandleRightsLimitWhatItMayDo) {
    put(HKEY_CURRENT_USER, "Software\\Rights", "v", "x");
    Key readOnly, writeOnly;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Rights", KEY_READ, &readOnly), ERROR_SUCCESS);
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Rights", KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
    HKEY out = nullptr;
    std::string s;
    EXPECT_EQ(regSetDword(readOnly, "v", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regCreateKeyEx(readOnly, "Child", KEY_READ, &out), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regGetString(writeOnly, "v", &s), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regSetDword(writeOnly, "w", 1), ERROR_SUCCESS);
    EXPECT_EQ(regGetString(readOnly, "v", &s), ERROR_SUCCESS);
}

TEST_F(Registry, StringsAreKeptAsUtf16AndTheAnsiCallsConvert) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Text", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    const std::string ansi("caf\xE9 \x80\0", 7);  // Windows-1252 with its terminator
    ASSERT_EQ(regSetValueExA(k, "A", REG_SZ, reinterpret_cast<const uint8_t*>(ansi.data()), 7), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<uint8_t> raw;
    ASSERT_EQ(regQueryValueEx(k, "A", &type, &raw), ERROR_SUCCESS);
    EXPECT_EQ(std::string(raw.begin(), raw.end()), std::string("c\0a\0f\0\xE9\0 \0\xAC\x20\0\0", 14));
    std::string utf8;
    ASSERT_EQ(regGetString(k, "A", &utf8), ERROR_SUCCESS);
    EXPECT_EQ(utf8, "caf\u00E9 \u20AC");
    std::vector<uint8_t> back;
    ASSERT_EQ(regQueryValueExA(k, "A", &type, &back), ERROR_SUCCESS);
    EXPECT_EQ(std::string(back.begin(), back.end()), ansi);

    // Lists keep their zeros; numbers pass unchanged.
    const std::string multi("one\0tw\xF6\0\0", 9);
    ASSERT_EQ(regSetValueExA(k, "M", REG_MULTI_SZ, reinterpret_cast<const uint8_t*>(multi.data()), 9), ERROR_SUCCESS);
    ASSERT_EQ(regGetString(k, "M", &utf8), ERROR_SUCCESS);
    EXPECT_EQ(utf8, std::string("one\0tw\u00F6", 8));
    ASSERT_EQ(regQueryValueExA(k, "M", &type, &back), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(std::string(back.begin(), back.end()), multi);
    const uint8_t dword[4] = {0x41, 0, 0, 0};
    ASSERT_EQ(regSetValueExA(k, "D", REG_DWORD, dword, 4), ERROR_SUCCESS);
    uint32_t d = 0;
    EXPECT_EQ(regGetDword(k, "D", &d), ERROR_SUCCESS);
    EXPECT_EQ(d, 0x41u);

    // The machine's code page decides.
    setSetting("ansi_codepage", "437");
    ASSERT_EQ(regQueryValueExA(k, "A", &type, &back), ERROR_SUCCESS);
    EXPECT_EQ(std::string(back.begin(), back.end()), std::string("caf\x82 ?\0", 7));
}

TEST_F(Registry, ConvenienceStringsAndLists) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Conv", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(k, "L", std::string("a\0bc", 4), REG_MULTI_SZ), ERROR_SUCCESS);
    std::vector<uint8_t> raw;
    DWORD type = 0;
    ASSERT_EQ(regQueryValueEx(k, "L", &type, &raw), ERROR_SUCCESS);
    EXPECT_EQ(std::string(raw.begin(), raw.end()), std::string("a\0\0\0b\0c\0\0\0\0\0", 12));
    ASSERT_EQ(regSetString(k, "E", "%windir%", REG_EXPAND_SZ), ERROR_SUCCESS);
    std::string s;
    ASSERT_EQ(regGetString(k, "E", &s), ERROR_SUCCESS);
    EXPECT_EQ(s, "%windir%") << "kept unexpanded";
    EXPECT_EQ(regSetString(k, "X", "1", REG_DWORD), ERROR_UNSUPPORTED_TYPE);
    ASSERT_EQ(regSetValueEx(k, "empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(regQueryValueEx(k, "empty", &type, &raw), ERROR_SUCCESS);
    EXPECT_TRUE(raw.empty());
    EXPECT_EQ(type, REG_BINARY);
}

// Windows' limits, with the result Windows gives for a name it cannot take:
// key names (each level of a path) of 255 characters, value names of
// 16,383, trees 512 levels deep; characters count as UTF-16 units.
TEST_F(Registry, NamesAndDepthKeepWindowsLimits) {
    Key k;
    const std::string longest(255, 'k');
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\" + longest, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    Key tooLong;
    EXPECT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\" + longest + "k", KEY_ALL_ACCESS, &tooLong),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\" + longest + "k", KEY_READ, &tooLong),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\" + std::string(100000, 'x'), KEY_ALL_ACCESS, &tooLong),
              ERROR_INVALID_PARAMETER);
    // 255 letters of two bytes in UTF-8 are 255 characters.
    std::string accented;
    for (int i = 0; i < 255; ++i) accented += "\xc3\xa9";
    Key wide;
    EXPECT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\" + accented, KEY_ALL_ACCESS, &wide), ERROR_SUCCESS);

    EXPECT_EQ(regSetString(k, std::string(16383, 'v'), "fits"), ERROR_SUCCESS);
    EXPECT_EQ(regSetString(k, std::string(16384, 'v'), "too long"), ERROR_INVALID_PARAMETER);
    DWORD values = 0;
    ASSERT_EQ(regQueryInfoKey(k, nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);

    // "Software" is level 1 below the hive: 511 more levels fit, one more does not.
    std::string path = "Software\\Deep";
    for (int level = 3; level <= 512; ++level) path += "\\d";
    Key deepest;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &deepest), ERROR_SUCCESS);
    Key tooDeep;
    EXPECT_EQ(regCreateKeyEx(deepest, "one more", KEY_ALL_ACCESS, &tooDeep), ERROR_INVALID_PARAMETER);
    std::string far = "Software\\Far";
    for (int level = 0; level < 5000; ++level) far += "\\f";
    EXPECT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, far, KEY_ALL_ACCESS, &tooDeep), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(str(HKEY_CURRENT_USER, "Software\\Far", "x"), "<no key>") << "nothing of it was made";
}

// Enumeration reads a key's subkeys once per walk, yet sees every change
// made meanwhile, by this program or another.
TEST_F(Registry, EnumerationFollowsChangesMadeDuringIt) {
    Key k;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Walk", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    for (const char* sub : {"a", "b", "c"}) {
        Key s;
        ASSERT_EQ(regCreateKeyEx(k, sub, KEY_ALL_ACCESS, &s), ERROR_SUCCESS);
    }
    ASSERT_EQ(regSetDword(k, "one", 1), ERROR_SUCCESS);
    std::string name;
    ASSERT_EQ(regEnumKeyEx(k, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "a");
    ASSERT_EQ(regEnumValue(k, 0, &name), ERROR_SUCCESS);
    // Added by this program through another handle.
    {
        Key other, s;
        ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Walk", KEY_ALL_ACCESS, &other), ERROR_SUCCESS);
        ASSERT_EQ(regCreateKeyEx(other, "0first", KEY_ALL_ACCESS, &s), ERROR_SUCCESS);
        ASSERT_EQ(regSetDword(other, "two", 2), ERROR_SUCCESS);
    }
    ASSERT_EQ(regEnumKeyEx(k, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "0first");
    ASSERT_EQ(regEnumValue(k, 1, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "two");
    // Added by another program.
    ASSERT_EQ(simwin::testing::runHost(
                  {simwin::testing::binDir() + "/simwin", "reg", "add", "HKCU\\Software\\Walk\\00", "/f"}),
              0u);
    ASSERT_EQ(regEnumKeyEx(k, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "00");
    // Deleting the first subkey until none is left ends.
    int deleted = 0;
    while (regEnumKeyEx(k, 0, &name) == ERROR_SUCCESS && deleted < 10) {
        ASSERT_EQ(regDeleteKeyEx(k, name, 0), ERROR_SUCCESS);
        ++deleted;
    }
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(regEnumKeyEx(k, 0, &name), ERROR_NO_MORE_ITEMS);
}

}  // namespace
