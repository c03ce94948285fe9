// Version resources: program files written by writeVersionedProgram read
// back; damaged and foreign files give no version and never a wrong read.
#include "simwin/file_version.h"

#include "simwin/files.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <random>
#include <string>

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

// Bytes this process has read from files so far (the kernel's count).
uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Large program files: a small program whose section data lies where its
// headers say, far into a sparse file (a big program's resources come after
// its code), or at the start with the rest of the file after its sections
// (an installer's payload). Their versions read like a small one's, by a few
// small reads; a file whose headers point past its end has none.
TEST(FileVersion, LargeFilesAreReadWhereTheirHeadersPoint) {
    TempMachine m;
    ASSERT_EQ(writeVersionedProgram("C:\\small.exe", "7.10.3077.0"), ERROR_SUCCESS);
    const std::string small = m.readFile("C:\\small.exe");
    ASSERT_EQ(small.size(), 0x400u) << "headers, then one section of 0x200 bytes";
    constexpr size_t kRawPointer = 0x40 + 24 + 224 + 20;  // the section's PointerToRawData
    const std::string section = small.substr(0x200);

    enum class Layout { SectionAtTheEnd, PayloadAfterSections, SectionPastTheEnd };
    // The file of that size and layout, sparse wherever nothing is written.
    auto make = [&](const std::string& path, uint64_t size, Layout layout) {
        const std::string host = m.host(path);
        std::ofstream(host, std::ios::binary | std::ios::trunc).flush();
        ASSERT_EQ(::truncate(host.c_str(), static_cast<off_t>(size)), 0);
        std::fstream f(host, std::ios::binary | std::ios::in | std::ios::out);
        std::string headers = small.substr(0, 0x200);
        if (layout == Layout::PayloadAfterSections) {
            f.write(small.data(), static_cast<std::streamsize>(small.size()));
            return;
        }
        // The section's data at the end: exactly there, or cut off by one
        // byte when the headers promise more than the file holds.
        const uint64_t at = size - section.size() + (layout == Layout::SectionPastTheEnd ? 0x200 : 0);
        for (int i = 0; i < 4; ++i) headers[kRawPointer + i] = static_cast<char>((at >> (8 * i)) & 0xFF);
        f.write(headers.data(), static_cast<std::streamsize>(headers.size()));
        if (at < size) {
            f.seekp(static_cast<std::streamoff>(at));
            f.write(section.data(), static_cast<std::streamsize>(std::min<uint64_t>(section.size(), size - at)));
        }
    };
    struct Case {
        const char* name;
        uint64_t size;
        Layout layout;
        const char* version;  // "" none
    };
    constexpr uint64_t kMB = 1 << 20;
    const Case cases[] = {
        {"C:\\small.exe", 0x400, Layout::PayloadAfterSections, "7.10.3077.0"},
        {"C:\\Program Files\\big17.exe", 17 * kMB, Layout::SectionAtTheEnd, "7.10.3077.0"},
        {"C:\\Program Files\\big100.exe", 100 * kMB, Layout::SectionAtTheEnd, "7.10.3077.0"},
        {"C:\\Program Files\\setup17.exe", 17 * kMB, Layout::PayloadAfterSections, "7.10.3077.0"},
        {"C:\\Program Files\\setup100.exe", 100 * kMB, Layout::PayloadAfterSections, "7.10.3077.0"},
        {"C:\\Program Files\\cut17.exe", 17 * kMB, Layout::SectionPastTheEnd, ""},
        {"C:\\Program Files\\cut100.exe", 100 * kMB, Layout::SectionPastTheEnd, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.size > small.size()) make(c.name, c.size, c.layout);
        uint64_t size = 0;
        ASSERT_EQ(getFileSize(c.name, &size), ERROR_SUCCESS);
        ASSERT_EQ(size, c.size);
        const uint64_t before = bytesReadSoFar();
        FileVersionInfo info;
        const DWORD rc = getFileVersionInfo(c.name, &info);
        EXPECT_LT(bytesReadSoFar() - before, 256u * 1024) << "a few small reads, not the whole file";
        if (*c.version) {
            ASSERT_EQ(rc, ERROR_SUCCESS);
            EXPECT_EQ(info.fileVersionText, c.version);
            EXPECT_EQ(getFileVersion(c.name), c.version);
        } else {
            EXPECT_EQ(rc, ERROR_RESOURCE_TYPE_NOT_FOUND);
            EXPECT_EQ(getFileVersion(c.name), "");
        }
    }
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
