// QueryValue and SetKeyValue on a simulated machine's registry.
#include "bas_registry.h"
#include "zarbpatch_error.h"

#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;

using namespace simwin;
using simwin::testing::TempMachine;

const char* const kKey = "SOFTWARE\\Microsoft\\MSSQLServer\\Setup";

// A value as given; with ansi, string types pass the A call's conversion.
void put(const std::string& name, DWORD type, const std::string& bytes, bool ansi = false) {
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(ansi ? regSetValueExA(key, name, type, data, size) : regSetValueEx(key, name, type, data, size),
              ERROR_SUCCESS);
    regCloseKey(key);
}
void putAnsi(const std::string& name, const std::string& bytes, DWORD type = REG_SZ) { put(name, type, bytes, true); }

struct Raw {
    DWORD type = 0;
    std::vector<uint8_t> data;
    LONG rc = 0;
};

Raw readRaw(const std::string& path, const std::string& name) {
    Raw r;
    HKEY key = nullptr;
    r.rc = regOpenKeyEx(HKEY_LOCAL_MACHINE, path, KEY_READ, &key);
    if (r.rc != ERROR_SUCCESS) return r;
    r.rc = regQueryValueExA(key, name, &r.type, &r.data);
    regCloseKey(key);
    return r;
}

TEST(QueryValue, ReadsTextsAndNumbersOnly) {
    TempMachine m;
    putAnsi("SQLPath", std::string("C:\\MSSQL7\0", 10));
    putAnsi("Cut", std::string("before\0after\0", 13));
    putAnsi("NoNul", "whole");  // stored without any NUL
    putAnsi("Accent", "caf\xE9", REG_SZ);
    put("Zero", REG_DWORD, std::string(4, '\0'));
    put("Minus", REG_DWORD, std::string("\xFB\xFF\xFF\xFF", 4));
    putAnsi("Expand", std::string("%windir%\0", 9), REG_EXPAND_SZ);
    putAnsi("Multi", std::string("a\0b\0\0", 5), REG_MULTI_SZ);
    put("Binary", REG_BINARY, "\x01\x02");
    put("Quad", REG_QWORD, std::string(8, '\x01'));

    struct Case {
        const char* name;
        bool number;
        std::string text;
    };
    const Case cases[] = {
        {"SQLPath", false, "C:\\MSSQL7"},
        {"Cut", false, "before"},
        {"NoNul", false, "whole"},
        {"Accent", false, "caf\xC3\xA9"},  // ANSI in, our text out
        {"Zero", true, "0"},
        {"Minus", true, "-5"},
        {"Expand", false, ""},
        {"Multi", false, ""},
        {"Binary", false, ""},
        {"Quad", false, ""},
        {"Missing", false, ""},
    };
    for (const auto& c : cases) {
        const RegistryValue v = QueryValue(HKEY_LOCAL_MACHINE, kKey, c.name);
        EXPECT_EQ(v.IsNumber(), c.number) << c.name;
        EXPECT_EQ(v.Text(), c.text) << c.name;
    }
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, kKey, "Minus").Number(), -5);
    EXPECT_TRUE(QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", "SQLPath").IsEmpty());
    EXPECT_EQ(lastRegistryStatus, ERROR_FILE_NOT_FOUND) << "the failed open is the last call";
    QueryValue(HKEY_LOCAL_MACHINE, kKey, "SQLPath");
    EXPECT_EQ(lastRegistryStatus, ERROR_SUCCESS) << "the close";
}

TEST(QueryValue, EmptyNameReadsTheDefaultValueInTheProgramsView) {
    TempMachine m;
    const std::string flash = "SOFTWARE\\Classes\\CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, flash, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
    regSetString(key, "", "C:\\WINDOWS\\system32\\Macromed\\Flash\\Flash.ocx");
    regCloseKey(key);
    // A 32-bit program reads HKLM\SOFTWARE in the 32-bit view.
    setProgramIs32Bit(true);
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, flash, "").Text(), "C:\\WINDOWS\\system32\\Macromed\\Flash\\Flash.ocx");
    setProgramIs32Bit(false);
    EXPECT_TRUE(QueryValue(HKEY_LOCAL_MACHINE, flash, "").IsEmpty()) << "not in the 64-bit view";
}

TEST(SetKeyValue, NumbersBecomeDwordsAndTextsAreTrimmed) {
    TempMachine m;
    struct Case {
        const char* value;
        DWORD type;
        std::string bytes;
    };
    const Case cases[] = {
        {" 12 ", REG_DWORD, std::string("\x0C\0\0\0", 4)},
        {"-5", REG_DWORD, std::string("\xFB\xFF\xFF\xFF", 4)},
        {"+7", REG_DWORD, std::string("\x07\0\0\0", 4)},
        {"2147483647", REG_DWORD, std::string("\xFF\xFF\xFF\x7F", 4)},
        {"  C:\\ZARBDST\\Bootmend.exe  ", REG_SZ, std::string("C:\\ZARBDST\\Bootmend.exe\0", 24)},
        {"1e3", REG_SZ, std::string("1e3\0", 4)},
        {"&H10", REG_SZ, std::string("&H10\0", 5)},
        {"12abc", REG_SZ, std::string("12abc\0", 6)},
        {"1 2", REG_SZ, std::string("1 2\0", 4)},
        {"- 3", REG_SZ, std::string("- 3\0", 4)},
        {"", REG_SZ, std::string("\0", 1)},
        {"caf\xC3\xA9", REG_SZ, std::string("caf\xE9\0", 5)},
    };
    for (const auto& c : cases) {
        SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "V", c.value);
        EXPECT_EQ(lastRegistryStatus, ERROR_SUCCESS);
        const Raw r = readRaw("SOFTWARE\\Test", "V");
        EXPECT_EQ(r.type, c.type) << c.value;
        EXPECT_EQ(std::string(r.data.begin(), r.data.end()), c.bytes) << c.value;
    }
    SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "N", int64_t{-1});
    EXPECT_EQ(QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "N").Number(), -1);
}

TEST(SetKeyValue, CreatesEveryMissingKey) {
    TempMachine m;
    SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\A\\B", "ZARBPATCH_BMD",
                "C:\\ZARBDST\\Bootmend.exe");
    EXPECT_EQ(
        QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\A\\B", "ZARBPATCH_BMD")
            .Text(),
        "C:\\ZARBDST\\Bootmend.exe");
}

TEST(SetKeyValue, NumbersBeyondThirtyTwoBitsFailAndWriteNothing) {
    TempMachine m;
    auto overflowOf = [](auto value) {
        try {
            SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Big", value);
        } catch (const ZarbPatchError& e) {
            return e.number() == kErrOverflow && e.description() == "Overflow";
        }
        return false;
    };
    for (const char* value : {"2147483648", "-2147483649", "99999999999999999999999"}) {
        EXPECT_TRUE(overflowOf(value)) << value;
    }
    EXPECT_TRUE(overflowOf(int64_t{1} << 40));
    EXPECT_EQ(readRaw("SOFTWARE\\Test", "Big").rc, ERROR_FILE_NOT_FOUND);
}

TEST(SetKeyValue, AFailureShowsOnlyInTheStatus) {
    TempMachine m;
    setSetting("elevated", "0");
    SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "V", "text");
    EXPECT_EQ(lastRegistryStatus, ERROR_INVALID_HANDLE) << "the close of the key that never opened";
    setSetting("elevated", "1");
    EXPECT_EQ(readRaw("SOFTWARE\\Test", "V").rc, ERROR_FILE_NOT_FOUND);
}

}  // namespace
