#include "simwin/registry.h"

#include "simwin/machine.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace simwin;

std::string fixture(const std::string& name) {
    std::ifstream in(simwin::testing::sourceDir() + "/simwin/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string withCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string value(const std::string& path, const std::string& name, REGSAM view = KEY_WOW64_64KEY) {
    HKEY root = parseRootName(path.substr(0, path.find('\\')));
    HKEY k = nullptr;
    if (regOpenKeyEx(root, path.substr(path.find('\\') + 1), KEY_READ | view, &k) != ERROR_SUCCESS) return "<no key>";
    DWORD type = 0;
    std::vector<uint8_t> data;
    const LONG rc = regQueryValueEx(k, name, &type, &data);
    regCloseKey(k);
    if (rc != ERROR_SUCCESS) return "<no value>";
    std::string s;
    if (type == REG_SZ) {
        regOpenKeyEx(root, path.substr(path.find('\\') + 1), KEY_READ | view, &k);
        regGetString(k, name, &s);
        regCloseKey(k);
        return s;
    }
    s = std::to_string(type) + ":";
    for (const uint8_t b : data) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

const char* const kAcme = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme";

TEST(RegText, ImportThenExportGivesTheSameText) {
    simwin::testing::TempMachine m;
    const std::string text = fixture("acme.reg");
    ASSERT_FALSE(text.empty());
    std::string error;
    ASSERT_EQ(importRegText(text, 0, &error), ERROR_SUCCESS) << error;
    EXPECT_EQ(exportRegText(kAcme), text);
}

TEST(RegText, ImportedValuesHaveTheirTypesAndBytes) {
    simwin::testing::TempMachine m;
    ASSERT_EQ(importRegText(fixture("acme.reg")), ERROR_SUCCESS);
    const std::pair<const char*, const char*> expected[] = {
        {"", "Default text"},
        {"Name", "Acme \"Tools\" at C:\\Program Files\\Acme\\"},
        {"Count", "4:0a000000"},
        {"Big", "11:0000000001000000"},
        {"Blob", "3:000102feff"},
        {"Nothing", "0:"},
        {"caf\u00c9", "na\u00efve \u20ac"},  // value names ignore case (ASCII letters)
    };
    for (const auto& [name, v] : expected) {
        if (std::string(name) == "caf\u00c9") {
            EXPECT_EQ(value(kAcme, "Caf\u00e9"), v);
            continue;
        }
        EXPECT_EQ(value(kAcme, name), v) << name;
    }
    EXPECT_EQ(
        value(kAcme, "Path"), "2:" + [] {
            std::string hex;
            std::string w = utf8ToUtf16le("%ProgramFiles%\\Acme");
            w.append(2, '\0');
            for (const unsigned char c : w) {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%02x", c);
                hex += buf;
            }
            return hex;
        }());
    HKEY k = nullptr;
    ASSERT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Acme", KEY_READ, &k), ERROR_SUCCESS);
    std::string list;
    EXPECT_EQ(regGetString(k, "List", &list), ERROR_SUCCESS);
    EXPECT_EQ(list, std::string("first\0second item\0third", 23));
    regCloseKey(k);
    EXPECT_EQ(value("HKLM\\Software\\Acme\\Plugins\\Alpha", "With=Equals"), "");
    EXPECT_EQ(value("HKLM\\Software\\Acme\\Plugins\\zeta", "x"), "<no value>");
}

TEST(RegText, AcceptsUtf16WithBomAndWindowsLineEnds) {
    simwin::testing::TempMachine m;
    const std::string text = fixture("acme.reg");
    const std::string utf16 = "\xFF\xFE" + utf8ToUtf16le(withCrLf(text));
    std::string error;
    ASSERT_EQ(importRegText(utf16, 0, &error), ERROR_SUCCESS) << error;
    EXPECT_EQ(exportRegText(kAcme), text);
    ASSERT_EQ(importRegText("\xEF\xBB\xBF" + withCrLf(text), 0, &error), ERROR_SUCCESS) << error;
    EXPECT_EQ(exportRegText(kAcme), text);
}

TEST(RegText, DeletionsCommentsAndContinuations) {
    simwin::testing::TempMachine m;
    ASSERT_EQ(importRegText(fixture("acme.reg")), ERROR_SUCCESS);
    const std::string edit =
        "Windows Registry Editor Version 5.00\n"
        "; a comment\n"
        "\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Plugins]\n"
        "\"Ignored\"=\"under a deleted key\"\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]\n"
        "\"Count\"=-\n"
        "\"Blob\" = hex:0a,0b,\\\n"
        "    0c,\\\n"
        "\t0d\n"
        "@=-\n"
        "[-HKEY_CURRENT_USER\\Software\\NeverThere]\n";
    std::string error;
    ASSERT_EQ(importRegText(edit, 0, &error), ERROR_SUCCESS) << error;
    EXPECT_EQ(value(kAcme, "Count"), "<no value>");
    EXPECT_EQ(value(kAcme, ""), "<no value>");
    EXPECT_EQ(value(kAcme, "Blob"), "3:0a0b0c0d");
    EXPECT_EQ(value("HKLM\\Software\\Acme\\Plugins", "Long"), "<no key>");
    EXPECT_EQ(value(kAcme, "Name"), "Acme \"Tools\" at C:\\Program Files\\Acme\\");
}

TEST(RegText, ViewsApplyToImportAndExport) {
    simwin::testing::TempMachine m;
    const std::string text = fixture("acme.reg");
    ASSERT_EQ(importRegText(text, KEY_WOW64_32KEY), ERROR_SUCCESS);
    EXPECT_EQ(value("HKLM\\Software\\Wow6432Node\\Acme", "Count"), "4:0a000000");
    EXPECT_EQ(value(kAcme, "Count"), "<no key>");
    EXPECT_EQ(exportRegText(kAcme, KEY_WOW64_32KEY), text) << "paths are written as the view shows them";
    std::string none;
    EXPECT_EQ(exportRegText(kAcme, KEY_WOW64_64KEY, &none), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(exportRegText(kAcme, KEY_WOW64_64KEY), "");
    EXPECT_EQ(exportRegText("HKXX\\Software", 0, &none), ERROR_INVALID_PARAMETER);
}

TEST(RegText, DataThatNoStringLineCanCarryGoesOutAsHex) {
    simwin::testing::TempMachine m;
    HKEY k = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Odd", KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(k, "Lines", "one\r\ntwo"), ERROR_SUCCESS);
    const uint8_t unterminated[] = {'a', 0, 'b', 0};
    ASSERT_EQ(regSetValueEx(k, "Raw", REG_SZ, unterminated, 4), ERROR_SUCCESS);
    const uint8_t shortDword[] = {1, 2, 3};
    ASSERT_EQ(regSetValueEx(k, "Short", REG_DWORD, shortDword, 3), ERROR_SUCCESS);
    const uint8_t link[] = {0x41, 0};
    ASSERT_EQ(regSetValueEx(k, "Link", 6, link, 2), ERROR_SUCCESS);
    regCloseKey(k);
    const std::string text = exportRegText("HKCU\\Software\\Odd");
    EXPECT_NE(text.find("\"Lines\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00,74,00,77,00,6f,00,00,00\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Raw\"=hex(1):61,00,62,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Short\"=hex(4):01,02,03\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Link\"=hex(6):41,00\n"), std::string::npos) << text;
    ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Software\\Odd", 0), ERROR_SUCCESS);
    ASSERT_EQ(importRegText(text), ERROR_SUCCESS);
    EXPECT_EQ(exportRegText("HKCU\\Software\\Odd"), text);
}

// ---- both forms, as Windows reads them ----------------------------------------

// How a row's file is written.
enum class Form {
    Ansi,      // REGEDIT4, the row's bytes as they are (ANSI text)
    Utf8,      // version 5.00, UTF-8 without a byte-order mark
    Utf8Bom,   // version 5.00, UTF-8 with its mark
    Utf16Bom,  // version 5.00, UTF-16LE with its mark, CR LF line ends
};

struct FormCase {
    const char* name;
    Form form;
    unsigned codePage;      // the machine's ANSI code page
    std::string key;        // under HKEY_CURRENT_USER\Software, UTF-8 as stored
    std::string keyLine;    // the key's name as the file writes it
    std::string valueLine;  // one value line as the file writes it (ANSI bytes for Ansi)
    std::string valueName;  // the value's name as stored (UTF-8)
    DWORD type;
    std::string data;  // the bytes as stored
};

// UTF-16LE bytes of UTF-8 text (NULs included).
std::string wide(const std::string& utf8) { return utf8ToUtf16le(utf8); }

std::string fileOf(const FormCase& c) {
    const std::string header = c.form == Form::Ansi ? "REGEDIT4" : "Windows Registry Editor Version 5.00";
    const std::string text = header + "\n\n[HKEY_CURRENT_USER\\Software\\" + c.keyLine + "]\n" + c.valueLine + "\n";
    switch (c.form) {
        case Form::Ansi:
        case Form::Utf8:
            return text;
        case Form::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case Form::Utf16Bom:
            return "\xFF\xFE" + wide(withCrLf(text));
    }
    return text;
}

// The value as stored: its type and bytes.
std::pair<DWORD, std::string> stored(const FormCase& c) {
    HKEY k = nullptr;
    if (regOpenKeyEx(HKEY_CURRENT_USER, "Software\\" + c.key, KEY_READ, &k) != ERROR_SUCCESS) return {99, "<no key>"};
    DWORD type = 99;
    std::vector<uint8_t> data;
    const LONG rc = regQueryValueEx(k, c.valueName, &type, &data);
    regCloseKey(k);
    if (rc != ERROR_SUCCESS) return {99, "<no value>"};
    return {type, std::string(data.begin(), data.end())};
}

class RegTextForms : public ::testing::TestWithParam<FormCase> {};

// Imported as Windows keeps it; exported as version 5.00, which imports
// again to the same bytes and exports to the same text.
TEST_P(RegTextForms, ImportAsWindowsStoresAndRoundTrip) {
    const FormCase& c = GetParam();
    simwin::testing::TempMachine m;
    setSetting("ansi_codepage", std::to_string(c.codePage));
    std::string error;
    ASSERT_EQ(importRegText(fileOf(c), 0, &error), ERROR_SUCCESS) << error;
    const std::pair<DWORD, std::string> expected{c.type, c.data};
    EXPECT_EQ(stored(c), expected);

    const std::string exported = exportRegText("HKCU\\Software\\" + c.key);
    ASSERT_EQ(exported.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << exported;
    ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Software\\" + c.key, 0), ERROR_SUCCESS);
    ASSERT_EQ(importRegText(exported, 0, &error), ERROR_SUCCESS) << error << "\n" << exported;
    EXPECT_EQ(stored(c), expected) << exported;
    EXPECT_EQ(exportRegText("HKCU\\Software\\" + c.key), exported);
}

const std::string kZero("\0", 1);

INSTANTIATE_TEST_SUITE_P(
    Table, RegTextForms,
    ::testing::Values(
        // REGEDIT4: ANSI text, strings and their hex forms converted to UTF-16LE.
        FormCase{"ansiString", Form::Ansi, 1252, "A", "A", "\"S\"=\"caf\xe9\"", "S", REG_SZ, wide("caf\u00e9" + kZero)},
        FormCase{"ansiNames", Form::Ansi, 1252, "Caf\u00e9 \u20ac", "Caf\xe9 \x80", "\"N\xe4me\"=\"\x80 5\"",
                 "N\u00e4me", REG_SZ, wide("\u20ac 5" + kZero)},
        FormCase{"ansiCodePage437", Form::Ansi, 437, "A", "A", "\"S\"=\"caf\x82\"", "S", REG_SZ,
                 wide("caf\u00e9" + kZero)},
        FormCase{"ansiHex1", Form::Ansi, 1252, "A", "A", "\"S\"=hex(1):e9,74,e9,00", "S", REG_SZ,
                 wide("\u00e9t\u00e9" + kZero)},
        FormCase{"ansiHex2", Form::Ansi, 1252, "A", "A", "\"E\"=hex(2):25,50,41,54,48,25,00", "E", REG_EXPAND_SZ,
                 wide("%PATH%" + kZero)},
        FormCase{"ansiHex2NonAscii", Form::Ansi, 1252, "A", "A", "\"E\"=hex(2):25,e9,25,5c,78,00", "E", REG_EXPAND_SZ,
                 wide("%\u00e9%\\x" + kZero)},
        FormCase{"ansiHex7", Form::Ansi, 1252, "A", "A", "\"M\"=hex(7):61,00,e9,62,00,00", "M", REG_MULTI_SZ,
                 wide("a" + kZero + "\u00e9b" + kZero + kZero)},
        // Other types are bytes in both forms.
        FormCase{"ansiHex0", Form::Ansi, 1252, "A", "A", "\"N\"=hex(0):e9,01", "N", REG_NONE, "\xe9\x01"},
        FormCase{"ansiHex", Form::Ansi, 1252, "A", "A", "\"B\"=hex:e9,00", "B", REG_BINARY, std::string("\xe9\0", 2)},
        FormCase{"ansiHex3", Form::Ansi, 1252, "A", "A", "\"B\"=hex(3):e9", "B", REG_BINARY, "\xe9"},
        FormCase{"ansiDword", Form::Ansi, 1252, "A", "A", "\"D\"=dword:000000e9", "D", REG_DWORD,
                 std::string("\xe9\0\0\0", 4)},
        FormCase{"ansiHex4", Form::Ansi, 1252, "A", "A", "\"D\"=hex(4):e9,00,00,01", "D", REG_DWORD,
                 std::string("\xe9\0\0\x01", 4)},
        FormCase{"ansiHex5", Form::Ansi, 1252, "A", "A", "\"D\"=hex(5):00,00,00,e9", "D", 5,
                 std::string("\0\0\0\xe9", 4)},
        FormCase{"ansiHex6", Form::Ansi, 1252, "A", "A", "\"L\"=hex(6):5c,00,e9,00", "L", 6,
                 std::string("\\\0\xe9\0", 4)},
        FormCase{"ansiHex8", Form::Ansi, 1252, "A", "A", "\"R\"=hex(8):01,e9", "R", 8, "\x01\xe9"},
        FormCase{"ansiHex9", Form::Ansi, 1252, "A", "A", "\"R\"=hex(9):02,e9", "R", 9, "\x02\xe9"},
        FormCase{"ansiHexA", Form::Ansi, 1252, "A", "A", "\"R\"=hex(a):03,e9", "R", 10, "\x03\xe9"},
        FormCase{"ansiHexB", Form::Ansi, 1252, "A", "A", "\"Q\"=hex(b):e9,00,00,00,00,00,00,01", "Q", REG_QWORD,
                 std::string("\xe9\0\0\0\0\0\0\x01", 8)},
        // Version 5.00: UTF-8 or UTF-16LE text, hex data kept as written.
        FormCase{"utf8String", Form::Utf8, 1252, "Caf\u00e9", "Caf\u00e9",
                 "\"N\u00e4me\"=\"caf\u00e9 \u20ac \U0001D11E\"", "N\u00e4me", REG_SZ,
                 wide("caf\u00e9 \u20ac \U0001D11E" + kZero)},
        FormCase{"utf8BomString", Form::Utf8Bom, 1252, "\u00c5", "\u00c5", "\"S\"=\"\u00e9\"", "S", REG_SZ,
                 wide("\u00e9" + kZero)},
        FormCase{"utf16String", Form::Utf16Bom, 437, "\u20ac", "\u20ac", "\"S\"=\"caf\u00e9 \u20ac\"", "S", REG_SZ,
                 wide("caf\u00e9 \u20ac" + kZero)},
        FormCase{"utf8Hex1", Form::Utf8, 1252, "A", "A", "\"S\"=hex(1):e9,00,00,00", "S", REG_SZ,
                 wide("\u00e9" + kZero)},
        FormCase{"utf8Hex2", Form::Utf8, 1252, "A", "A", "\"E\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00", "E",
                 REG_EXPAND_SZ, wide("%PATH%" + kZero)},
        FormCase{"utf16Hex2", Form::Utf16Bom, 1252, "A", "A", "\"E\"=hex(2):25,00,e9,00,25,00,00,00", "E",
                 REG_EXPAND_SZ, wide("%\u00e9%" + kZero)},
        FormCase{"utf8Hex7", Form::Utf8, 1252, "A", "A", "\"M\"=hex(7):61,00,00,00,ac,20,00,00,00,00", "M",
                 REG_MULTI_SZ, wide("a" + kZero + "\u20ac" + kZero + kZero)},
        FormCase{"utf8Hex0", Form::Utf8, 1252, "A", "A", "\"N\"=hex(0):e9,01", "N", REG_NONE, "\xe9\x01"},
        FormCase{"utf8Hex", Form::Utf8, 1252, "A", "A", "\"B\"=hex:e9,00", "B", REG_BINARY, std::string("\xe9\0", 2)},
        FormCase{"utf8Hex4", Form::Utf8, 1252, "A", "A", "\"D\"=hex(4):e9,00,00,01", "D", REG_DWORD,
                 std::string("\xe9\0\0\x01", 4)},
        FormCase{"utf8Hex5", Form::Utf8, 1252, "A", "A", "\"D\"=hex(5):00,00,00,e9", "D", 5,
                 std::string("\0\0\0\xe9", 4)},
        FormCase{"utf8Hex6", Form::Utf8, 1252, "A", "A", "\"L\"=hex(6):5c,00,e9,00", "L", 6,
                 std::string("\\\0\xe9\0", 4)},
        FormCase{"utf8Hex8", Form::Utf8, 1252, "A", "A", "\"R\"=hex(8):01,e9", "R", 8, "\x01\xe9"},
        FormCase{"utf8Hex9", Form::Utf8, 1252, "A", "A", "\"R\"=hex(9):02,e9", "R", 9, "\x02\xe9"},
        FormCase{"utf8HexA", Form::Utf8, 1252, "A", "A", "\"R\"=hex(a):03,e9", "R", 10, "\x03\xe9"},
        FormCase{"utf8HexB", Form::Utf8, 1252, "A", "A", "\"Q\"=hex(b):e9,00,00,00,00,00,00,01", "Q", REG_QWORD,
                 std::string("\xe9\0\0\0\0\0\0\x01", 8)}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadFile {
    const char* what;
    const char* text;
    const char* message;  // part of the error text
};

TEST(RegText, BadFilesChangeNothingAndSayWhere) {
    simwin::testing::TempMachine m;
    const BadFile cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\Software\\A]\n", "line 1"},
        // Version 5.00 without a byte-order mark is UTF-8: ANSI bytes in it
        // are refused, not stored as characters they are not.
        {"ansi in version 5",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"x\"=\"caf\xe9\"\n",
         "line 3: the text is not UTF-8"},
        {"empty", "", "not a registry file"},
        {"unknown root", "Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\A]\n", "line 2"},
        {"bad dword",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"d\"=dword:1234567890\n", "line 3"},
        {"bad hex", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"b\"=hex:0g\n", "line 3"},
        {"open quote", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"s\"=\"abc\n",
         "closing quote"},
        {"value first", "Windows Registry Editor Version 5.00\n\"s\"=\"x\"\n", "outside a key"},
        {"no equals", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"s\" \"x\"\n", "'='"},
        {"bad header", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A\n", "']'"},
        // Cut off after a continuation line: what is there of the value is
        // not the value, with or without a last line end.
        {"cut off", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"b\"=hex:01,02,\\",
         "line 3: the value continues past the end"},
        {"cut off at a line end",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"b\"=hex:01,\\\n  02,\\\n",
         "line 3: the value continues past the end"},
        {"continuation into a blank line",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\A]\n\"b\"=hex:01,\\\n\n\"x\"=\"1\"\n",
         "line 3"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(importRegText(c.text, 0, &error), ERROR_INVALID_PARAMETER) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(value("HKCU\\Software\\A", "x"), "<no key>") << c.what << ": nothing applied";
    }
}

TEST(RegText, AFailureHalfWayUndoesTheWholeFile) {
    simwin::testing::TempMachine m;
    setSetting("elevated", "0");
    const std::string text =
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_CURRENT_USER\\Software\\First]\n"
        "\"v\"=\"1\"\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Second]\n"
        "\"v\"=\"2\"\n";
    std::string error;
    EXPECT_EQ(importRegText(text, 0, &error), ERROR_ACCESS_DENIED);
    EXPECT_NE(error.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Second"), std::string::npos) << error;
    EXPECT_EQ(value("HKCU\\Software\\First", "v"), "<no key>");
}

}  // namespace
