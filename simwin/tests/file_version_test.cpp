// Version resources: program files written by writeVersionedProgram read
// back; damaged and foreign files give no version and never a wrong read.
#include "simwin/file_version.h"

#include "simwin/files.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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

// This process's peak memory so far, in KiB.
long peakMemoryKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

// The edges of what is read: a resource that ends at the file's last byte,
// directories that claim more entries than the file holds (the ones that
// are there are read), and a data entry that claims 1 GB in a file that
// holds it (sparse): its first 64 KB are read, where a version resource
// must end, and no more (counted by the kernel; the process's peak memory
// grows by far less than the claim).
TEST(FileVersion, TheReadStopsAtTheEdgesOfTheFileAndOfAVersionResource) {
    TempMachine m;
    ASSERT_EQ(writeVersionedProgram("C:\\small.exe", "7.10.3077.0"), ERROR_SUCCESS);
    const std::string small = m.readFile("C:\\small.exe");
    ASSERT_EQ(small.size(), 0x400u) << "headers, then one section of 0x200 bytes";
    // The section header, and in the section (at 0x200): the type, name and
    // language directories (their named and id entry counts at 12 and 14),
    // the data entry (its size at 4), the version resource.
    constexpr size_t kSection = 0x40 + 24 + 224;
    constexpr size_t kDirectories[] = {0x200, 0x200 + 24, 0x200 + 48};
    constexpr size_t kDataEntry = 0x200 + 72;
    constexpr size_t kData = 0x200 + 88;
    auto u32 = [](const std::string& b, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    auto put = [](std::string& b, size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const uint32_t resourceSize = u32(small, kDataEntry + 4);
    ASSERT_LT(kData + resourceSize, small.size()) << "padding after the resource";
    constexpr uint32_t kClaimed = 1u << 30;

    struct Case {
        const char* name;
        std::string bytes;  // the file's first bytes
        uint64_t size;      // the file's size (sparse past the bytes)
    };
    std::vector<Case> cases;
    cases.push_back({"the resource ends at the file's last byte", small.substr(0, kData + resourceSize), 0});
    for (size_t level = 0; level < 3; ++level) {
        std::string bytes = small;
        put(bytes, kDirectories[level] + 12, 0x7FFF, 2);
        put(bytes, kDirectories[level] + 14, 0x7FFF, 2);
        cases.push_back({level == 0   ? "the type directory claims more entries than the file holds"
                         : level == 1 ? "the name directory claims more entries than the file holds"
                                      : "the language directory claims more entries than the file holds",
                         bytes, 0});
    }
    {
        std::string bytes = small;
        put(bytes, kDataEntry + 4, kClaimed, 4);
        put(bytes, kSection + 8, kClaimed + 0x1000, 4);   // VirtualSize
        put(bytes, kSection + 16, kClaimed + 0x1000, 4);  // SizeOfRawData
        cases.push_back({"the data entry claims 1 GB that the file holds", bytes, 0x200 + kClaimed + 0x1000});
    }
    cases.push_back({"the same at the file's last byte", cases.back().bytes, kData + kClaimed});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string host = m.host("C:\\edge.exe");
        ::unlink(host.c_str());
        std::ofstream(host, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        if (c.size) {
            ASSERT_EQ(::truncate(host.c_str(), static_cast<off_t>(c.size)), 0);
        }
        const uint64_t before = bytesReadSoFar();
        const long peakBefore = peakMemoryKiB();
        FileVersionInfo info;
        EXPECT_EQ(getFileVersionInfo("C:\\edge.exe", &info), ERROR_SUCCESS);
        EXPECT_EQ(info.fileVersionText, "7.10.3077.0");
        EXPECT_EQ(getFileVersion("C:\\edge.exe"), "7.10.3077.0");
        EXPECT_LT(bytesReadSoFar() - before, 256u * 1024) << "a few small reads, not what the file claims";
        EXPECT_LT(peakMemoryKiB() - peakBefore, 64 * 1024) << "no buffer of the claimed size";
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
