// Version resources: program files written by writeVersionedProgram read
// back; damaged and foreign files give no version and never a wrong read.
#include "simwin/file_version.h"

#include "simwin/files.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

TEST(FileVersion, WrittenProgramsReadBack) {
    TempMachine m;
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Windows\\System32\\shdocvw.dll", "6.0.2800.1106"},
        {"C:\\Program Files\\New Folder\\Deep\\app.exe", "1.2"},  // folders made, missing parts 0
        {"C:\\x\\max.exe", "65535.65535.65535.65535"},
        {"C:\\x\\zero.exe", "0"},
    };
    for (const auto& [path, version] : cases) {
        ASSERT_EQ(writeVersionedProgram(path, version), ERROR_SUCCESS) << path;
        FileVersionInfo info;
        ASSERT_EQ(getFileVersionInfo(path, &info), ERROR_SUCCESS) << path;
        EXPECT_EQ(info.fileVersionText, version);
        EXPECT_EQ(info.fileVersion, info.productVersion);
    }
    EXPECT_EQ(getFileVersion("C:\\WINDOWS\\system32\\SHDOCVW.DLL"), "6.0.2800.1106");
    EXPECT_EQ(getFileVersion("C:\\Program Files\\New Folder\\Deep\\app.exe"), "1.2.0.0");
    EXPECT_EQ(getFileVersion("C:\\x\\max.exe"), "65535.65535.65535.65535");

    // It is a PE file: "MZ", the PE signature where the header says.
    const std::string bytes = m.readFile("C:\\x\\zero.exe");
    ASSERT_GE(bytes.size(), 0x200u);
    EXPECT_EQ(bytes.substr(0, 2), "MZ");
    EXPECT_EQ(bytes.substr(0x40, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(bytes.size() % 0x200, 0u) << "sections end on the file alignment";
}

TEST(FileVersion, BadVersionTextsAreRefused) {
    TempMachine m;
    for (const char* bad : {"", "1..2", "1.2.3.4.5", "65536", "a.b", "1.-2", " 1.2", "1.2 "}) {
        EXPECT_EQ(writeVersionedProgram("C:\\bad.exe", bad), ERROR_INVALID_PARAMETER) << '"' << bad << '"';
    }
    EXPECT_FALSE(fileExists("C:\\bad.exe"));
}

TEST(FileVersion, FilesWithoutAVersionGiveNone) {
    TempMachine m;
    m.writeFile("C:\\text.dll", "just some text, no program");
    m.writeFile("C:\\mz.exe", std::string("MZ") + std::string(100, '\0'));
    FileVersionInfo info;
    EXPECT_EQ(getFileVersionInfo("C:\\text.dll", &info), ERROR_BAD_FORMAT);
    EXPECT_EQ(getFileVersionInfo("C:\\mz.exe", &info), ERROR_BAD_FORMAT);
    EXPECT_EQ(getFileVersionInfo("C:\\missing.dll", &info), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(getFileVersion("C:\\text.dll"), "");
    EXPECT_EQ(getFileVersion("C:\\missing.dll"), "");
}

// Every truncation and thousands of random byte changes of a real program
// file: each read ends with a version or none, inside the file's bytes
// (the sanitizer run catches a read outside).
TEST(FileVersion, DamagedFilesNeverReadOutsideTheirBytes) {
    TempMachine m;
    ASSERT_EQ(writeVersionedProgram("C:\\good.exe", "5.1.2600.2180"), ERROR_SUCCESS);
    const std::string good = m.readFile("C:\\good.exe");
    for (size_t n = 0; n < good.size(); n += (n < 0x400 ? 1 : 7)) {
        // A new file each time: rewriting one in place makes the file system
        // flush it, which would make this test wait on the disk.
        ::unlink(m.host("C:\\cut.exe").c_str());
        m.writeFile("C:\\cut.exe", good.substr(0, n));
        const std::string v = getFileVersion("C:\\cut.exe");
        EXPECT_TRUE(v.empty() || v == "5.1.2600.2180") << n;
    }
    std::mt19937 random(2180);
    for (int round = 0; round < 1500; ++round) {
        std::string damaged = good;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < changes; ++c) {
            // Mostly headers and the resource tables, where offsets live.
            const size_t at = random() % 2 ? random() % 0x180 : 0x200 + random() % 0x100;
            damaged[at % damaged.size()] = static_cast<char>(random() & 0xFF);
        }
        ::unlink(m.host("C:\\damaged.exe").c_str());
        m.writeFile("C:\\damaged.exe", damaged);
        FileVersionInfo info;
        getFileVersionInfo("C:\\damaged.exe", &info);
    }
}

}  // namespace
