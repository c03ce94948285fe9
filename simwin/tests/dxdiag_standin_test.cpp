// dxdiag.exe: the text report with the DirectX version the registry names,
// started through createProcess from its link in System32.
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

ProcessResult run(const std::string& commandLine, const std::string& cwd) {
    StartInfo info;
    info.commandLine = commandLine;
    info.currentDirectory = cwd;
    info.captureOutput = true;
    return createProcess(info);
}

void setDirectX(const std::optional<std::string>& version) {
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY key = nullptr;
        ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", KEY_ALL_ACCESS | view, &key),
                  ERROR_SUCCESS);
        if (version) {
            regSetString(key, "Version", *version);
        } else {
            regDeleteValue(key, "Version");
        }
        regCloseKey(key);
    }
}

// The report's line that holds "DirectX Version", or "<none>".
std::string versionLine(const std::string& report) {
    const size_t at = report.find("DirectX Version");
    if (at == std::string::npos) return "<none>";
    const size_t begin = report.rfind('\n', at) + 1;
    return report.substr(begin, report.find("\r\n", at) - begin);
}

TEST(DxdiagStandin, WritesTheTextReportInBothForms) {
    TempMachine m;
    ASSERT_TRUE(createDirectory("C:\\ZARBDST"));
    setSetting("clock", "2007-03-07T10:21:33");
    const auto r = run("dxdiag /t dxdiag.txt", "C:\\ZARBDST");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u) << r.standardError;
    const std::string report = m.readFile("C:\\ZARBDST\\dxdiag.txt");
    EXPECT_EQ(versionLine(report), "    DirectX Version: DirectX 9.0c (4.09.0000.0904)");
    EXPECT_NE(report.find("Time of this report: 3/7/2007, 10:21:33\r\n"), std::string::npos);
    EXPECT_NE(report.find("   Operating System: Windows 7 Professional (6.1, Build 7601) Service Pack 1\r\n"),
              std::string::npos);
    EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1) << "CR LF line ends";

    const auto plain = run("dxdiag /whql:off plain.txt", "C:\\ZARBDST");
    EXPECT_EQ(plain.exitCode, 0u);
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\plain.txt"), report);
}

TEST(DxdiagStandin, VersionLineFollowsTheRegistry) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"4.09.00.0904", "    DirectX Version: DirectX 9.0c (4.09.0000.0904)"},
        {"4.09.00.0902", "    DirectX Version: DirectX 9.0b (4.09.0000.0902)"},
        {"4.09.00.0900", "    DirectX Version: DirectX 9.0 (4.09.0000.0900)"},
        {"4.08.01.0881", "    DirectX Version: DirectX 8.1 (4.08.0001.0881)"},
        {"4.08.02.0134", "    DirectX Version: DirectX 8.2 (4.08.0002.0134)"},
        {"4.08.00.0400", "    DirectX Version: DirectX 8.0 (4.08.0000.0400)"},
        {"4.07.00.0716", "    DirectX Version: DirectX 7.0a (4.07.0000.0716)"},
        {"DirectX 11", "    DirectX Version: DirectX 11"},  // another form: as written
        {std::nullopt, "<none>"},
    };
    TempMachine m;
    for (const auto& [version, line] : cases) {
        SCOPED_TRACE(version.value_or("<absent>"));
        setDirectX(version);
        const auto r = run("C:\\Windows\\System32\\dxdiag.exe /t C:\\r.txt", "C:\\");
        ASSERT_EQ(r.exitCode, 0u) << r.standardError;
        EXPECT_EQ(versionLine(m.readFile("C:\\r.txt")), line);
    }
}

TEST(DxdiagStandin, BadArgumentsAndUnwritableFiles) {
    TempMachine m;
    for (const char* line : {"dxdiag", "dxdiag /t", "dxdiag /x out.xml", "dxdiag a.txt b.txt"}) {
        const auto r = run(line, "C:\\");
        EXPECT_EQ(r.exitCode, 87u) << line;
    }
    const auto missing = run("dxdiag /t C:\\NoSuchFolder\\r.txt", "C:\\");
    EXPECT_EQ(missing.exitCode, 3u);
    EXPECT_FALSE(pathExists("C:\\NoSuchFolder"));
}

}  // namespace
