// `simwin reg` run as a real child process against a fresh machine.
#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using namespace simwin;

class RegTool : public ::testing::Test {
protected:
    struct Result {
        uint32_t code;
        std::string out;
        std::string err;
    };
    Result reg(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), {simwin::testing::binDir() + "/simwin", "reg"});
        Result r;
        r.code = simwin::testing::runHost(args, {}, &r.out, &r.err, input);
        return r;
    }
    static std::vector<uint8_t> raw(const std::string& path, const std::string& name, REGSAM view = KEY_WOW64_64KEY) {
        HKEY k = nullptr;
        const HKEY root = parseRootName(path.substr(0, path.find('\\')));
        if (regOpenKeyEx(root, path.substr(path.find('\\') + 1), KEY_READ | view, &k) != ERROR_SUCCESS) return {0xEE};
        DWORD type = 0;
        std::vector<uint8_t> data;
        const LONG rc = regQueryValueEx(k, name, &type, &data);
        regCloseKey(k);
        if (rc != ERROR_SUCCESS) return {0xEF};
        data.insert(data.begin(), static_cast<uint8_t>(type));
        return data;
    }
    std::string readHost(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    simwin::testing::TempMachine m;
};

std::vector<uint8_t> typed(DWORD type, const std::string& bytes) {
    std::vector<uint8_t> v(bytes.begin(), bytes.end());
    v.insert(v.begin(), static_cast<uint8_t>(type));
    return v;
}

std::string wide(const std::string& utf8) {
    std::string w = utf8ToUtf16le(utf8);
    w.append(2, '\0');
    return w;
}

struct TypeCase {
    const char* type;
    const char* data;   // /d
    const char* shown;  // what reg query prints
    DWORD typeCode;
    std::string bytes;  // what the registry keeps
};

TEST_F(RegTool, EveryValueTypeRoundTrips) {
    const TypeCase cases[] = {
        {"REG_SZ", "C:\\Program Files\\Acme \"quoted\"", "C:\\Program Files\\Acme \"quoted\"", REG_SZ,
         wide("C:\\Program Files\\Acme \"quoted\"")},
        {"REG_SZ", "", "", REG_SZ, wide("")},
        {"REG_EXPAND_SZ", "%windir%\\system32", "%windir%\\system32", REG_EXPAND_SZ, wide("%windir%\\system32")},
        {"REG_MULTI_SZ", "one\\0two words\\0three", "one\\0two words\\0three", REG_MULTI_SZ,
         wide("one") + wide("two words") + wide("three") + std::string(2, '\0')},
        {"REG_DWORD", "5", "0x5", REG_DWORD, std::string("\x05\0\0\0", 4)},
        {"REG_DWORD", "0xFFFFFFFF", "0xffffffff", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4)},
        {"REG_QWORD", "0x123456789abcdef0", "0x123456789abcdef0", REG_QWORD,
         std::string("\xF0\xDE\xBC\x9A\x78\x56\x34\x12", 8)},
        {"REG_BINARY", "00ff10Ab", "00FF10AB", REG_BINARY, std::string("\x00\xFF\x10\xAB", 4)},
        {"REG_NONE", "", "", REG_NONE, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = std::string("V") + std::to_string(n++);
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        const auto add = reg({"add", "HKLM\\Software\\Acme", "/v", name, "/t", c.type, "/d", c.data, "/f"});
        ASSERT_EQ(add.code, 0u) << add.err;
        EXPECT_EQ(add.out, "The operation completed successfully.\n");
        EXPECT_EQ(raw("HKLM\\Software\\Acme", name), typed(c.typeCode, c.bytes));
        const auto q = reg({"query", "HKLM\\Software\\Acme", "/v", name});
        ASSERT_EQ(q.code, 0u) << q.err;
        EXPECT_EQ(q.out,
                  "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\n    " + name + "    " + c.type + "    " + c.shown + "\n\n");
    }
    // The whole key survives export, delete and import unchanged.
    const std::string file = m.root() + "/acme.reg";
    ASSERT_EQ(reg({"export", "HKLM\\Software\\Acme", file}).code, 0u);
    const std::string exported = readHost(file);
    ASSERT_EQ(reg({"delete", "HKLM\\Software\\Acme", "/f"}).code, 0u);
    EXPECT_EQ(raw("HKLM\\Software\\Acme", "V0"), (std::vector<uint8_t>{0xEE}));
    const auto imp = reg({"import", file});
    ASSERT_EQ(imp.code, 0u) << imp.err;
    EXPECT_EQ(raw("HKLM\\Software\\Acme", "V3"), typed(REG_MULTI_SZ, cases[3].bytes));
    ASSERT_EQ(reg({"export", "HKLM\\Software\\Acme", file, "/y"}).code, 0u);
    EXPECT_EQ(readHost(file), exported);
}

TEST_F(RegTool, ImportThenExportOfAFixtureGivesTheSameFile) {
    const std::string fixture = simwin::testing::sourceDir() + "/simwin/tests/fixtures/acme.reg";
    const auto imp = reg({"import", fixture});
    ASSERT_EQ(imp.code, 0u) << imp.err;
    // The export goes to a Windows path this time.
    const auto exp = reg({"export", "hklm\\software\\ACME", "C:\\acme.reg"});
    ASSERT_EQ(exp.code, 0u) << exp.err;
    EXPECT_EQ(m.readFile("C:\\acme.reg"), readHost(fixture));
}

TEST_F(RegTool, NamesIgnoreCase) {
    ASSERT_EQ(reg({"add", "hklm\\software\\ACME", "/v", "DisplayName", "/d", "Acme", "/f"}).code, 0u);
    const auto q = reg({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\acme", "/v", "DISPLAYNAME"});
    ASSERT_EQ(q.code, 0u) << q.err;
    EXPECT_EQ(q.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\ACME\n    DisplayName    REG_SZ    Acme\n\n");
    ASSERT_EQ(reg({"add", "HKLM\\Software\\Acme", "/v", "displayname", "/d", "Other", "/f"}).code, 0u);
    EXPECT_EQ(raw("HKLM\\Software\\Acme", "DisplayName"), typed(REG_SZ, wide("Other")));
}

TEST_F(RegTool, ThirtyTwoBitViewIsSeenUnderWow6432Node) {
    ASSERT_EQ(reg({"add", "HKLM\\Software\\X", "/v", "Bits", "/d", "32", "/f", "/reg:32"}).code, 0u);
    const auto q64 = reg({"query", "HKLM\\Software\\Wow6432Node\\X", "/v", "Bits", "/reg:64"});
    ASSERT_EQ(q64.code, 0u) << q64.err;
    EXPECT_NE(q64.out.find("Bits    REG_SZ    32"), std::string::npos);
    EXPECT_EQ(reg({"query", "HKLM\\Software\\X", "/reg:64"}).code, 1u);
    const auto q32 = reg({"query", "HKLM\\Software\\X", "/reg:32"});
    EXPECT_EQ(q32.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\X\n    Bits    REG_SZ    32\n\n");
    // A 32-bit machine has one view.
    setSetting("is64bit", "0");
    ASSERT_EQ(reg({"add", "HKLM\\Software\\Y", "/v", "Bits", "/d", "one", "/f", "/reg:32"}).code, 0u);
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Y", "/v", "Bits", "/reg:64"}).code, 0u);
}

TEST_F(RegTool, QueryListsValuesSubkeysAndSearchesWithS) {
    ASSERT_EQ(reg({"add", "HKCU\\Software\\Q", "/ve", "/d", "top", "/f"}).code, 0u);
    ASSERT_EQ(reg({"add", "HKCU\\Software\\Q\\b", "/v", "n", "/t", "REG_DWORD", "/d", "2", "/f"}).code, 0u);
    ASSERT_EQ(reg({"add", "HKCU\\Software\\Q\\A", "/f"}).code, 0u);
    auto q = reg({"query", "HKCU\\Software\\Q"});
    EXPECT_EQ(q.out,
              "\nHKEY_CURRENT_USER\\Software\\Q\n    (Default)    REG_SZ    top\n\n"
              "HKEY_CURRENT_USER\\Software\\Q\\A\nHKEY_CURRENT_USER\\Software\\Q\\b\n\n");
    q = reg({"query", "HKCU\\Software\\Q", "/s"});
    EXPECT_EQ(q.out,
              "\nHKEY_CURRENT_USER\\Software\\Q\n    (Default)    REG_SZ    top\n"
              "\nHKEY_CURRENT_USER\\Software\\Q\\A\n"
              "\nHKEY_CURRENT_USER\\Software\\Q\\b\n    n    REG_DWORD    0x2\n"
              "End of search: 4 match(es) found.\n");
    q = reg({"query", "HKCU\\Software\\Q\\A", "/ve"});
    EXPECT_EQ(q.code, 0u);
    EXPECT_NE(q.out.find("(Default)    REG_SZ    (value not set)"), std::string::npos) << q.out;
}

TEST_F(RegTool, DeleteValuesAllValuesAndKeys) {
    for (const char* v : {"a", "b", "c"}) ASSERT_EQ(reg({"add", "HKCU\\Software\\D", "/v", v, "/d", v, "/f"}).code, 0u);
    ASSERT_EQ(reg({"add", "HKCU\\Software\\D\\Sub", "/f"}).code, 0u);
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\D", "/v", "A", "/f"}).code, 0u);
    EXPECT_EQ(raw("HKCU\\Software\\D", "a"), (std::vector<uint8_t>{0xEF}));
    // Without /f the tool asks; no answer keeps everything.
    auto r = reg({"delete", "HKCU\\Software\\D", "/va"});
    EXPECT_EQ(r.code, 1u);
    EXPECT_NE(r.out.find("cancelled"), std::string::npos) << r.out;
    EXPECT_EQ(raw("HKCU\\Software\\D", "b"), typed(REG_SZ, wide("b")));
    r = reg({"delete", "HKCU\\Software\\D", "/va"}, "yes\n");
    EXPECT_EQ(r.code, 0u) << r.err;
    EXPECT_EQ(raw("HKCU\\Software\\D", "c"), (std::vector<uint8_t>{0xEF}));
    EXPECT_EQ(raw("HKCU\\Software\\D\\Sub", "x"), (std::vector<uint8_t>{0xEF})) << "the subkey stays";
    r = reg({"delete", "HKCU\\Software\\D"}, "n\n");
    EXPECT_EQ(r.code, 1u);
    r = reg({"delete", "HKCU\\Software\\D", "/f"});
    EXPECT_EQ(r.code, 0u) << r.err;
    EXPECT_EQ(raw("HKCU\\Software\\D\\Sub", "x"), (std::vector<uint8_t>{0xEE}));
}

TEST_F(RegTool, OverwritingAValueAsksFirst) {
    ASSERT_EQ(reg({"add", "HKCU\\Software\\O", "/v", "v", "/d", "old", "/f"}).code, 0u);
    auto r = reg({"add", "HKCU\\Software\\O", "/v", "v", "/d", "new"});
    EXPECT_EQ(r.code, 1u);
    EXPECT_NE(r.out.find("Value v exists, overwrite (Yes/No)?"), std::string::npos) << r.out;
    EXPECT_EQ(raw("HKCU\\Software\\O", "v"), typed(REG_SZ, wide("old")));
    r = reg({"add", "HKCU\\Software\\O", "/v", "v", "/d", "new"}, "Yes\n");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(raw("HKCU\\Software\\O", "v"), typed(REG_SZ, wide("new")));
}

struct ErrorCase {
    std::vector<std::string> args;
    const char* message;
};

// Every syntax error says to type "REG ... /?": that gives the arguments.
TEST_F(RegTool, HelpForEveryOperation) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"/?"}, "REG QUERY | ADD | DELETE | IMPORT | EXPORT"},
        {{"query", "/?"}, "REG QUERY KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]"},
        {{"ADD", "/?"}, "REG ADD KEY [/v NAME | /ve] [/t TYPE]"},
        {{"add", "HKCU\\Software\\Help", "/v", "x", "/?"}, "REG ADD KEY"},
        {{"delete", "/?"}, "REG DELETE KEY [/v NAME | /ve | /va] [/f]"},
        {{"import", "/?"}, "REG IMPORT FILE"},
        {{"export", "/?"}, "REG EXPORT KEY FILE"},
    };
    for (const auto& [args, usage] : cases) {
        const auto r = reg(args);
        EXPECT_EQ(r.code, 0u) << args[0];
        EXPECT_NE(r.out.find(usage), std::string::npos) << args[0] << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << args[0];
    }
    HKEY k = nullptr;
    EXPECT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Help", KEY_READ, &k), ERROR_FILE_NOT_FOUND)
        << "asking for help changes nothing";
}

TEST_F(RegTool, ErrorsGiveAMessageAndExitCodeOne) {
    const ErrorCase cases[] = {
        {{}, "ERROR: Invalid syntax."},
        {{"frobnicate"}, "ERROR: Invalid operation"},
        {{"add"}, "ERROR: Invalid syntax."},
        {{"add", "HKXX\\Software\\A", "/f"}, "ERROR: Invalid key name."},
        {{"add", "HKCU\\Software\\A", "/v", "x", "/t", "REG_WHAT", "/d", "1", "/f"}, "Invalid key type"},
        {{"add", "HKCU\\Software\\A", "/v", "x", "/t", "REG_DWORD", "/d", "-1", "/f"}, "for REG_DWORD"},
        {{"add", "HKCU\\Software\\A", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, "for REG_DWORD"},
        {{"add", "HKCU\\Software\\A", "/v", "x", "/t", "REG_BINARY", "/d", "abc", "/f"}, "hexadecimal digits"},
        {{"add", "HKCU\\Software\\A", "/v", "x", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b", "/f"}, "empty string"},
        {{"add", "HKCU\\Software\\A", "/v", "x", "/ve", "/f"}, "Invalid syntax"},
        {{"add", "HKCU\\Software\\A", "/v"}, "Invalid syntax"},
        {{"query", "HKCU\\Software\\Missing"}, "unable to find the specified registry key or value"},
        {{"query", "HKCU\\Software", "/v", "NoSuchValue"}, "unable to find"},
        {{"delete", "HKCU\\Software\\Missing", "/f"}, "unable to find"},
        {{"delete", "HKCU", "/f"}, "Invalid key name"},
        {{"import", "C:\\missing.reg"}, "Error opening the file"},
        {{"export", "HKCU\\Software\\Missing", "C:\\x.reg"}, "unable to find"},
        {{"export", "HKCU\\Software"}, "Invalid syntax"},
        {{"query", "\\\\OTHERPC\\HKLM\\Software"}, "Remote machines"},
    };
    for (const auto& c : cases) {
        const auto r = reg(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.code, 1u) << joined;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << joined << "\n" << r.err;
    }
}

TEST_F(RegTool, ImportReadsOnlyRegularFiles) {
    const std::string fifo = m.host("C:\\pipe.reg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto piped = reg({"import", "C:\\pipe.reg"});
    EXPECT_EQ(piped.code, 1u);
    EXPECT_NE(piped.err.find("Error opening the file \"C:\\pipe.reg\": the file is not a regular file."),
              std::string::npos)
        << piped.err;
    const auto missing = reg({"import", "C:\\missing.reg"});
    EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
    // Sparse: refused by its size, unread.
    const std::string huge = m.host("C:\\huge.reg");
    std::ofstream{huge};
    ASSERT_EQ(::truncate(huge.c_str(), (off_t(64) << 20) + 1), 0);
    const auto large = reg({"import", "C:\\huge.reg"});
    EXPECT_EQ(large.code, 1u);
    EXPECT_NE(large.err.find("Error opening the file \"C:\\huge.reg\": the file is larger than 64 MB."),
              std::string::npos)
        << large.err;
}

TEST_F(RegTool, BadImportFileChangesNothing) {
    m.writeFile(
        "C:\\bad.reg",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Bad]\n\"a\"=\"1\"\n\"b\"=dword:xyz\n");
    const auto r = reg({"import", "C:\\bad.reg"});
    EXPECT_EQ(r.code, 1u);
    EXPECT_NE(r.err.find("line 5"), std::string::npos) << r.err;
    EXPECT_EQ(raw("HKCU\\Software\\Bad", "a"), (std::vector<uint8_t>{0xEE}));
}

TEST_F(RegTool, WithoutElevationMachineKeysAreDenied) {
    setSetting("elevated", "0");
    auto r = reg({"add", "HKLM\\Software\\Acme", "/v", "x", "/d", "1", "/f"});
    EXPECT_EQ(r.code, 1u);
    EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
    r = reg({"add", "HKCU\\Software\\Acme", "/v", "x", "/d", "1", "/f"});
    EXPECT_EQ(r.code, 0u) << r.err;
    r = reg({"query", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "/v", "CurrentVersion"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_NE(r.out.find("CurrentVersion    REG_SZ    6.1"), std::string::npos) << r.out;
}

TEST_F(RegTool, ExportAsksBeforeReplacingAFile) {
    ASSERT_EQ(reg({"add", "HKCU\\Software\\E", "/v", "v", "/d", "1", "/f"}).code, 0u);
    m.writeFile("C:\\keep.reg", "precious");
    auto r = reg({"export", "HKCU\\Software\\E", "C:\\keep.reg"});
    EXPECT_EQ(r.code, 1u);
    EXPECT_EQ(m.readFile("C:\\keep.reg"), "precious");
    r = reg({"export", "HKCU\\Software\\E", "C:\\keep.reg", "/y"});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(m.readFile("C:\\keep.reg"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\E]\n\"v\"=\"1\"\n\n");
}

}  // namespace
