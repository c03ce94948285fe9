#include "simwin/text.h"

#include "simwin/machine.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include "simwin/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace simwin;

struct CodePageCase {
    unsigned codePage;
    std::string bytes;
    std::string utf8;
};

TEST(CodePages, KnownCharactersBothWays) {
    const std::vector<CodePageCase> cases = {
        {1252, "plain ASCII", "plain ASCII"},
        {1252, "\x80", "\u20AC"},  // euro sign sits in the C1 range
        {1252, "caf\xE9", "caf\u00E9"},
        {1252, "\x93quoted\x94", "\u201Cquoted\u201D"},
        {1252, "\x9F", "\u0178"},
        {1252, "\x81", "\u0081"},  // undefined byte keeps its value
        {437, "\x80", "\u00C7"},
        {437, "\xB0\xDB", "\u2591\u2588"},  // box drawing
        {437, "\xE1", "\u00DF"},
        {437, "\xFF", "\u00A0"},
        {65001, "\xC3\xA9", "\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(codePageToUtf8(c.codePage, c.bytes), c.utf8);
        EXPECT_EQ(utf8ToCodePage(c.codePage, c.utf8), c.bytes);
    }
}

TEST(CodePages, EveryByteSurvivesARoundTrip) {
    for (const unsigned cp : {1252u, 437u}) {
        std::string all;
        for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
        EXPECT_EQ(utf8ToCodePage(cp, codePageToUtf8(cp, all)), all) << "code page " << cp;
    }
}

TEST(CodePages, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToCodePage(1252, "\u4E2D x"), "? x");
    EXPECT_EQ(utf8ToCodePage(437, "\u20AC"), "?");  // no euro in 437
    EXPECT_EQ(utf8ToCodePage(1252,
                             "a\xFF"
                             "b"),
              "a?b");                                   // not UTF-8
    EXPECT_EQ(utf8ToCodePage(1252, "\xC3"), "?");       // cut short
    EXPECT_EQ(utf8ToCodePage(1252, "\xC0\xAF"), "??");  // overlong form
}

TEST(CodePages, MachineSettingsChooseTheCodePage) {
    simwin::testing::TempMachine machine;
    EXPECT_EQ(ansiCodePage(), 1252u);
    EXPECT_EQ(oemCodePage(), 437u);
    EXPECT_EQ(utf8ToAnsi("\u20AC"), "\x80");
    EXPECT_EQ(utf8ToOem("\u00C7"), "\x80");
    setSetting("ansi_codepage", "437");
    EXPECT_EQ(ansiToUtf8("\x80"), "\u00C7");
}

TEST(Utf16, ConvertsBothWaysIncludingSurrogatesAndZeros) {
    const std::string text = std::string("A\u00E9\u20AC\U0001F600", 10) + std::string(1, '\0') + "z";
    const std::string wide = utf8ToUtf16le(text);
    EXPECT_EQ(wide, std::string("A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE\0\0z\0", 14));
    EXPECT_EQ(utf16leToUtf8(wide), text);
}

TEST(Utf16, LoneSurrogatesAndOddBytesAreReplacedOrDropped) {
    EXPECT_EQ(utf16leToUtf8(std::string("\x00\xD8"
                                        "a\0",
                                        4)),
              "\uFFFD"
              "a");
    EXPECT_EQ(utf16leToUtf8(std::string("a\0b", 3)), "a");
}

TEST(CaseFolding, ComparesAsciiLettersOnly) {
    EXPECT_TRUE(iequals("HKEY_LOCAL_MACHINE", "hkey_local_machine"));
    EXPECT_FALSE(iequals("abc", "abd"));
    EXPECT_FALSE(iequals("abc", "abcd"));
    EXPECT_FALSE(iequals("\u00C9", "\u00E9"));
    EXPECT_EQ(toLowerAscii("MiXeD 1"), "mixed 1");
    EXPECT_EQ(toUpperAscii("MiXeD 1"), "MIXED 1");
    // Windows orders names by their upper-case form: '_' sorts after letters.
    EXPECT_LT(icompare("abc", "ABD"), 0);
    EXPECT_EQ(icompare("Run", "RUN"), 0);
    EXPECT_LT(icompare("Zeta", "_under"), 0);
    EXPECT_LT(icompare("ab", "abc"), 0);
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string(::testing::TempDir()) + "atomic-XXXXXX";
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    }
    void TearDown() override {
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") unlink((dir_ + "/" + n).c_str());
            }
            closedir(d);
        }
        rmdir(dir_.c_str());
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int entries() const {
        int n = 0;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
            closedir(d);
        }
        return n;
    }
    std::string dir_;
};

TEST_F(AtomicWrite, CreatesAFileWithTheUsualMode) {
    const std::string file = dir_ + "/new.xml";
    const mode_t old = umask(022);
    ASSERT_TRUE(writeFileAtomic(file, std::string("a\0b", 3)));
    umask(old);
    EXPECT_EQ(read(file), std::string("a\0b", 3));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(entries(), 1) << "no temporary file left behind";
}

TEST_F(AtomicWrite, ReplacesContentAndKeepsTheMode) {
    const std::string file = dir_ + "/list.xml";
    ASSERT_TRUE(writeFileAtomic(file, "old content that is longer"));
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomic(file, "new"));
    EXPECT_EQ(read(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicWrite, FailsCleanlyWhenTheFolderIsMissingOrReadOnly) {
    errno = 0;
    EXPECT_FALSE(writeFileAtomic(dir_ + "/missing/file.txt", "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(writeFileAtomic("", "x"));

    const std::string file = dir_ + "/keep.txt";
    ASSERT_TRUE(writeFileAtomic(file, "kept"));
    if (geteuid() != 0) {  // root writes into read-only folders anyway
        ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
        EXPECT_FALSE(writeFileAtomic(file, "lost?"));
        chmod(dir_.c_str(), 0700);
        EXPECT_EQ(read(file), "kept");
    }
    EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicWrite, LeftoversOfKilledWritesGoAndNothingElse) {
    const std::string file = dir_ + "/QVN_execution_list.xml";
    ASSERT_TRUE(writeFileAtomic(file, "<installer/>"));
    for (const char* name :
         {".QVN_execution_list.xml.a1B2c3", ".QVN_execution_list.xml.ZZZZZZ", ".QVN_execution_list.xml.toolong1",
          ".QVN_execution_list.xml.ab-cd!", ".other.xml.a1B2c3", "QVN_execution_list.xml.a1B2c3"}) {
        std::ofstream(dir_ + "/" + name) << "x";
    }
    EXPECT_EQ(removeAtomicWriteLeftovers(file), 2);
    EXPECT_EQ(entries(), 5);
    EXPECT_EQ(read(file), "<installer/>");
    EXPECT_EQ(removeAtomicWriteLeftovers(dir_ + "/missing-folder/x.xml"), 0);
}

// Writes killed part-way by a real process (the machine's own tool writing a
// program file, killed by its test hook at an exact step), and writers
// still alive (a lock on a temporary, as every writer holds one on its own
// until the rename): the next write of the file clears what a dead writer
// left, and never touches what a live one is writing.
class KilledWrites : public ::testing::Test {
protected:
    // `simwin mkpe` of C:\w\app.exe, killed at STEP of its first write.
    uint32_t killedWrite(const std::string& step) {
        return simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "mkpe", "C:\\w\\app.exe", "2.0"},
                                        {"SIMWIN_TEST_CRASH_AT_WRITE=" + step + ":1:app.exe"});
    }
    std::string host(const std::string& name) const { return m.host("C:\\w\\" + name); }
    bool exists(const std::string& name) const {
        struct stat st {};
        return ::lstat(host(name).c_str(), &st) == 0;
    }
    // Every name in C:\w.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        if (DIR* d = opendir(host("").c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") found.push_back(n);
            }
            closedir(d);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // Holds a temporary as a live writer does: open, locked.
    int hold(const std::string& name) const {
        const int fd = ::open(host(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << name;
        EXPECT_EQ(::write(fd, "live", 4), 4);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << name;
        return fd;
    }
    simwin::testing::TempMachine m;
};

TEST_F(KilledWrites, TheNextWriteOfTheFileClearsWhatAKilledWriteLeft) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"written", {".app.exe.tmp000", "app.exe"}},  // the temporary, full, not renamed
        {"renamed", {"app.exe"}},                     // the new file in place
    };
    for (const auto& [step, left] : cases) {
        SCOPED_TRACE(step);
        m.writeFile("C:\\w\\app.exe", "old");
        EXPECT_EQ(killedWrite(step), EXIT_CODE_KILLED);
        EXPECT_EQ(names(), left);
        EXPECT_EQ(m.readFile("C:\\w\\app.exe") == "old", std::string(step) == "written");
        ASSERT_TRUE(writeFileAtomic(host("app.exe"), "next"));
        EXPECT_EQ(names(), std::vector<std::string>{"app.exe"});
        EXPECT_EQ(m.readFile("C:\\w\\app.exe"), "next");
    }
    // A file's write leaves another file's temporary alone.
    m.writeFile("C:\\w\\app.exe", "old");
    EXPECT_EQ(killedWrite("written"), EXIT_CODE_KILLED);
    ASSERT_TRUE(writeFileAtomic(host("other.exe"), "x"));
    EXPECT_TRUE(exists(".app.exe.tmp000"));
    EXPECT_EQ(removeAtomicWriteLeftovers(host("app.exe")), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"app.exe", "other.exe"}));
}

TEST_F(KilledWrites, ALiveWritersTemporaryStaysAndADeadOnesBesideItGoes) {
    m.writeFile("C:\\w\\app.exe", "old");
    // A live writer holds the first temporary; a writer killed meanwhile
    // took the second.
    int live = hold(".app.exe.tmp000");
    EXPECT_EQ(killedWrite("written"), EXIT_CODE_KILLED);
    EXPECT_EQ(names(), (std::vector<std::string>{".app.exe.tmp000", ".app.exe.tmp001", "app.exe"}));
    EXPECT_EQ(removeAtomicWriteLeftovers(host("app.exe")), 1) << "the dead writer's only";
    EXPECT_EQ(m.readFile("C:\\w\\.app.exe.tmp000"), "live");
    EXPECT_EQ(killedWrite("written"), EXIT_CODE_KILLED);
    // The live writer is done (its temporary now its file); the next write
    // takes the first name and clears the second.
    ASSERT_EQ(::rename(host(".app.exe.tmp000").c_str(), host("app.exe").c_str()), 0);
    ::close(live);
    ASSERT_TRUE(writeFileAtomic(host("app.exe"), "next"));
    EXPECT_EQ(names(), std::vector<std::string>{"app.exe"});

    // Every fixed name held by a live writer: a random one, cleared once
    // its writer is dead, never while it lives.
    std::vector<int> held;
    for (int i = 0; i < 8; ++i) held.push_back(hold(".app.exe.tmp00" + std::to_string(i)));
    EXPECT_EQ(killedWrite("written"), EXIT_CODE_KILLED);
    EXPECT_EQ(names().size(), 10u) << "eight held, the app and one random";
    ASSERT_TRUE(writeFileAtomic(host("app.exe"), "while all are held"));
    EXPECT_EQ(m.readFile("C:\\w\\app.exe"), "while all are held");
    EXPECT_EQ(removeAtomicWriteLeftovers(host("app.exe")), 1) << "the random one of the dead writer";
    EXPECT_EQ(names().size(), 9u);
    for (const int fd : held) ::close(fd);
    EXPECT_EQ(removeAtomicWriteLeftovers(host("app.exe")), 8);
    EXPECT_EQ(names(), std::vector<std::string>{"app.exe"});
}

// Writers of one file in several threads at once, and a cleaner: every
// write succeeds (no cleaner takes a temporary from a live writer), the
// file is one of the contents written, and no temporary stays.
TEST_F(KilledWrites, ConcurrentWritersAndCleanersLoseNothing) {
    m.writeFile("C:\\w\\app.exe", "start");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                if (!writeFileAtomic(host("app.exe"), "writer " + std::to_string(t))) ++failures;
                removeAtomicWriteLeftovers(host("app.exe"));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(m.readFile("C:\\w\\app.exe").rfind("writer ", 0), 0u);
    EXPECT_EQ(names(), std::vector<std::string>{"app.exe"});
}

// The one reader of whole files: regular files only (a pipe would hang it,
// a device never end), never more than its limit, and it says why not.
class WholeFile : public AtomicWrite {};

TEST_F(WholeFile, ReadsRegularFilesUpToTheLimit) {
    const std::string file = dir_ + "/data";
    ASSERT_TRUE(writeFileAtomic(file, std::string("0123456789", 10)));
    std::string bytes = "before";
    ReadFailure why = ReadFailure::ReadError;
    ASSERT_TRUE(readWholeFile(file, &bytes, &why, 100));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_EQ(why, ReadFailure::None);
    ASSERT_TRUE(readWholeFile(file, &bytes, &why, 10));
    bytes = "kept";
    EXPECT_FALSE(readWholeFile(file, &bytes, &why, 9));
    EXPECT_EQ(why, ReadFailure::TooLarge);
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(readFailureText(why, 9), "is larger than 9 bytes");
    EXPECT_EQ(readFailureText(why, size_t(16) << 20), "is larger than 16 MB");
    // Through a link to a regular file.
    ASSERT_EQ(symlink(file.c_str(), (dir_ + "/link").c_str()), 0);
    EXPECT_TRUE(readWholeFile(dir_ + "/link", &bytes, nullptr, 10));
}

TEST_F(WholeFile, RefusesWhatIsNoRegularFile) {
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir_ + "/zero").c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "/loop-b").c_str(), (dir_ + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "/loop-a").c_str(), (dir_ + "/loop-b").c_str()), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    const std::pair<std::string, ReadFailure> cases[] = {
        {"fifo", ReadFailure::NotAFile},     {"zero", ReadFailure::NotAFile},      {"folder", ReadFailure::CannotOpen},
        {"loop-a", ReadFailure::CannotOpen}, {"missing", ReadFailure::CannotOpen},
    };
    for (const auto& [name, expected] : cases) {
        std::string bytes = "kept";
        ReadFailure why = ReadFailure::None;
        EXPECT_FALSE(readWholeFile(dir_ + "/" + name, &bytes, &why, 100)) << name;
        EXPECT_EQ(why, expected) << name;
        EXPECT_EQ(bytes, "kept") << name;
    }
    EXPECT_EQ(readFailureText(ReadFailure::NotAFile, 100), "is not a regular file");
    EXPECT_FALSE(readWholeFile("", nullptr, nullptr, 100));
    rmdir((dir_ + "/folder").c_str());
}

}  // namespace
