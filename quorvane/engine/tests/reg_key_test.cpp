#include "reg_key.h"

#include "common_constants.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

using namespace quorvane;

namespace {

using simwin::HKEY;

// Does the key exist, looked at directly in the machine's registry?
bool keyPresent(HKEY root, const std::string& subKey, simwin::REGSAM view) {
    HKEY key = nullptr;
    const simwin::LONG rc = simwin::regOpenKeyEx(root, subKey, simwin::KEY_READ | view, &key);
    if (rc == simwin::ERROR_SUCCESS) {
        simwin::regCloseKey(key);
    }
    return rc == simwin::ERROR_SUCCESS;
}

struct RawValue {
    simwin::LONG rc = -1;
    simwin::DWORD type = 0;
    std::vector<uint8_t> data;
};

RawValue queryA(const std::string& subKey, const std::string& name) {
    RawValue value;
    HKEY key = nullptr;
    value.rc = simwin::regOpenKeyEx(simwin::HKEY_CURRENT_USER, subKey, simwin::KEY_READ, &key);
    if (value.rc != simwin::ERROR_SUCCESS) return value;
    value.rc = simwin::regQueryValueExA(key, name, &value.type, &value.data);
    simwin::regCloseKey(key);
    return value;
}

class RegKeyTest : public ::testing::Test {
protected:
    simwin::testing::TempMachine machine;
};

}  // namespace

TEST(ParseRootKeyTest, OnlyTheFiveFullRootNamesInTheirExactCase) {
    struct Case {
        const char* path;
        HKEY expected;
    };
    const Case cases[] = {
        {"HKEY_CURRENT_USER\\Software\\X", simwin::HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE\\Software", simwin::HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_CONFIG\\System", simwin::HKEY_CURRENT_CONFIG},
        {"HKEY_CLASSES_ROOT\\.txt", simwin::HKEY_CLASSES_ROOT},
        {"HKEY_USERS\\.DEFAULT", simwin::HKEY_USERS},
        {"HKEY_USERS", simwin::HKEY_USERS},
        {"hkey_local_machine\\Software", nullptr},
        {"Hkey_Local_Machine\\Software", nullptr},
        {"HKLM\\Software", nullptr},
        {"HKCU", nullptr},
        {"HKEY_LOCAL_MACHINEX\\Software", nullptr},
        {" HKEY_LOCAL_MACHINE\\Software", nullptr},
        {"\\HKEY_LOCAL_MACHINE\\Software", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        HKEY root = nullptr;
        ParseRootKey(wxString::FromUTF8(c.path), root);
        EXPECT_EQ(root, c.expected) << c.path;
    }
    // An unknown root leaves the out-parameter as it was.
    HKEY root = simwin::HKEY_USERS;
    ParseRootKey(wxS("HKLM\\Software"), root);
    EXPECT_EQ(root, simwin::HKEY_USERS);
}

TEST_F(RegKeyTest, CreateOpensAndExistsFindsIt) {
    const wxString path = wxS("HKEY_CURRENT_USER\\Software\\Acme\\Tool");
    EXPECT_FALSE(RegistryKeyExists(path, true));
    {
        RegKey key(path, true, true);
        EXPECT_TRUE(key.IsOpen());
        key.Close();
        EXPECT_FALSE(key.IsOpen());
        key.Close();  // a second close does nothing
    }
    EXPECT_TRUE(RegistryKeyExists(path, true));
    EXPECT_TRUE(RegistryKeyExists(wxS("HKEY_CURRENT_USER\\Software\\Acme"), true));
    // Names are case-insensitive below the root.
    EXPECT_TRUE(RegistryKeyExists(wxS("HKEY_CURRENT_USER\\software\\ACME\\tool"), true));
    RegKey opened(path, false, true);
    EXPECT_TRUE(opened.IsOpen());
    RegKey missing(wxS("HKEY_CURRENT_USER\\Software\\Acme\\Nothing"), false, true);
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(RegKeyTest, RootNameInAnotherFormOpensAndCreatesNothing) {
    for (const char* path :
         {"hkey_current_user\\Software\\Lower", "HKCU\\Software\\Lower", "HKEY_CURRENT_USERS\\Software\\Lower"}) {
        RegKey created(wxString::FromUTF8(path), true, true);
        EXPECT_FALSE(created.IsOpen()) << path;
        EXPECT_NE(created.SetString(wxS("v"), wxS("x"), false), simwin::ERROR_SUCCESS) << path;
        EXPECT_FALSE(RegistryKeyExists(wxString::FromUTF8(path), true)) << path;
    }
    EXPECT_FALSE(keyPresent(simwin::HKEY_CURRENT_USER, "Software\\Lower", simwin::KEY_WOW64_64KEY));
}

TEST_F(RegKeyTest, RootOnlyPathOpensTheRoot) {
    RegKey root(wxS("HKEY_CURRENT_USER"), false, true);
    EXPECT_TRUE(root.IsOpen());
    EXPECT_TRUE(RegistryKeyExists(wxS("HKEY_LOCAL_MACHINE"), false));
}

TEST_F(RegKeyTest, ValuesAreWrittenAsTheAnsiFunctionsWriteThem) {
    RegKey key(wxS("HKEY_CURRENT_USER\\Software\\Acme"), true, true);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.SetString(wxS("Empty"), wxEmptyString, false), simwin::ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(wxS("Path"), wxS("%ProgramFiles%\\Acme"), true), simwin::ERROR_SUCCESS);
    EXPECT_EQ(key.SetString(wxS("Name"), wxString::FromUTF8("Caf\xc3\xa9"), false), simwin::ERROR_SUCCESS);
    EXPECT_EQ(key.SetDword(wxS("Count"), 0xFFFFFFFEu), simwin::ERROR_SUCCESS);

    RawValue empty = queryA("Software\\Acme", "Empty");
    ASSERT_EQ(empty.rc, simwin::ERROR_SUCCESS);
    EXPECT_EQ(empty.type, simwin::REG_SZ);
    EXPECT_EQ(empty.data, std::vector<uint8_t>{0});  // the terminating zero alone

    RawValue expand = queryA("Software\\Acme", "Path");
    ASSERT_EQ(expand.rc, simwin::ERROR_SUCCESS);
    EXPECT_EQ(expand.type, simwin::REG_EXPAND_SZ);
    const std::string text = "%ProgramFiles%\\Acme";
    std::vector<uint8_t> expected(text.begin(), text.end());
    expected.push_back(0);
    EXPECT_EQ(expand.data, expected);

    RawValue name = queryA("Software\\Acme", "Name");
    ASSERT_EQ(name.rc, simwin::ERROR_SUCCESS);
    EXPECT_EQ(name.data, (std::vector<uint8_t>{'C', 'a', 'f', 0xE9, 0}));

    HKEY raw = nullptr;
    ASSERT_EQ(simwin::regOpenKeyEx(simwin::HKEY_CURRENT_USER, "Software\\Acme", simwin::KEY_READ, &raw),
              simwin::ERROR_SUCCESS);
    std::string utf8;
    EXPECT_EQ(simwin::regGetString(raw, "Name", &utf8), simwin::ERROR_SUCCESS);
    EXPECT_EQ(utf8, "Caf\xc3\xa9");
    uint32_t count = 0;
    EXPECT_EQ(simwin::regGetDword(raw, "Count", &count), simwin::ERROR_SUCCESS);
    EXPECT_EQ(count, 0xFFFFFFFEu);
    simwin::regCloseKey(raw);

    EXPECT_EQ(key.DeleteValue(wxS("Count")), simwin::ERROR_SUCCESS);
    EXPECT_EQ(queryA("Software\\Acme", "Count").rc, simwin::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue(wxS("Count")), simwin::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegKeyTest, CallsOnAKeyThatDidNotOpenFail) {
    RegKey key(wxS("HKEY_CURRENT_USER\\Software\\Missing"), false, true);
    ASSERT_FALSE(key.IsOpen());
    EXPECT_NE(key.SetString(wxS("a"), wxS("b"), false), simwin::ERROR_SUCCESS);
    EXPECT_NE(key.SetDword(wxS("a"), 1), simwin::ERROR_SUCCESS);
    EXPECT_NE(key.DeleteValue(wxS("a")), simwin::ERROR_SUCCESS);
    key.Close();
    EXPECT_FALSE(keyPresent(simwin::HKEY_CURRENT_USER, "Software\\Missing", simwin::KEY_WOW64_64KEY));
}

TEST_F(RegKeyTest, ViewsDifferOnA64BitMachine) {
    ASSERT_TRUE(simwin::is64BitMachine());
    const wxString app32 = UNINSTALL_KEY + wxS("\\{Only32}");
    const wxString app64 = UNINSTALL_KEY + wxS("\\{Only64}");
    {
        RegKey key32(app32, true, false);
        ASSERT_TRUE(key32.IsOpen());
        RegKey key64(app64, true, true);
        ASSERT_TRUE(key64.IsOpen());
    }
    EXPECT_TRUE(RegistryKeyExists(app32, false));
    EXPECT_FALSE(RegistryKeyExists(app32, true));
    EXPECT_TRUE(RegistryKeyExists(app64, true));
    EXPECT_FALSE(RegistryKeyExists(app64, false));
    // The 32-bit view of HKLM\Software is Wow6432Node seen from the 64-bit view.
    const std::string uninstall = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    EXPECT_TRUE(keyPresent(simwin::HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\" + uninstall + "{Only32}",
                           simwin::KEY_WOW64_64KEY));
    EXPECT_FALSE(
        keyPresent(simwin::HKEY_LOCAL_MACHINE, "Software\\" + uninstall + "{Only32}", simwin::KEY_WOW64_64KEY));
    // The view is explicit: a 32-bit program still reaches the 64-bit view.
    simwin::setProgramIs32Bit(true);
    EXPECT_TRUE(RegistryKeyExists(app64, true));
    EXPECT_FALSE(RegistryKeyExists(app64, false));
    simwin::setProgramIs32Bit(false);
}

TEST_F(RegKeyTest, ViewsAreOneRegistryOnA32BitMachine) {
    simwin::setSetting("is64bit", "0");
    ASSERT_FALSE(simwin::is64BitMachine());
    const wxString app = UNINSTALL_KEY + wxS("\\{Either}");
    {
        RegKey key(app, true, false);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_EQ(key.SetString(wxS("DisplayName"), wxS("Either"), false), simwin::ERROR_SUCCESS);
    }
    EXPECT_TRUE(RegistryKeyExists(app, false));
    EXPECT_TRUE(RegistryKeyExists(app, true));
    EXPECT_FALSE(keyPresent(simwin::HKEY_LOCAL_MACHINE,
                            "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{Either}",
                            simwin::KEY_WOW64_64KEY));
}

TEST_F(RegKeyTest, WithoutElevationMachineKeysDoNotOpenButStillExist) {
    const wxString path = wxS("HKEY_LOCAL_MACHINE\\Software\\Acme");
    {
        RegKey key(path, true, true);
        ASSERT_TRUE(key.IsOpen());
    }
    simwin::setSetting("elevated", "0");
    ASSERT_FALSE(simwin::isElevated());
    // Every open asks for full access, which a process without elevation
    // does not get under HKEY_LOCAL_MACHINE.
    RegKey opened(path, false, true);
    EXPECT_FALSE(opened.IsOpen());
    RegKey created(wxS("HKEY_LOCAL_MACHINE\\Software\\Acme\\New"), true, true);
    EXPECT_FALSE(created.IsOpen());
    EXPECT_FALSE(keyPresent(simwin::HKEY_LOCAL_MACHINE, "Software\\Acme\\New", simwin::KEY_WOW64_64KEY));
    // The existence test only reads.
    EXPECT_TRUE(RegistryKeyExists(path, true));
    EXPECT_FALSE(RegistryKeyExists(wxS("HKEY_LOCAL_MACHINE\\Software\\Acme\\New"), true));
    // The user's own hive stays writable.
    RegKey user(wxS("HKEY_CURRENT_USER\\Software\\Acme"), true, true);
    EXPECT_TRUE(user.IsOpen());
}
