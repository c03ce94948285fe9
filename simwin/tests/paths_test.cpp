#include "simwin/paths.h"

#include "simwin/drives.h"
#include "simwin/machine.h"
#include "simwin/process.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

namespace {

using namespace simwin;

class Paths : public ::testing::Test {
protected:
    void TearDown() override {
        setProgramIs32Bit(false);
        void* ignored = nullptr;
        wow64DisableWow64FsRedirection(&ignored);
        wow64RevertWow64FsRedirection(reinterpret_cast<void*>(1));
    }
    std::string r(const std::string& rest) const { return m.root() + rest; }
    simwin::testing::TempMachine m;
};

struct ToHostCase {
    const char* windows;
    const char* host;  // "@" stands for the machine root; "" for no host form
};

TEST_F(Paths, WindowsToHost) {
    ASSERT_TRUE(setCurrentDirectory("C:\\Windows"));
    const ToHostCase cases[] = {
        {"C:\\", "@/drive_c"},
        {"C:", "@/drive_c/Windows"},  // the current folder of C:
        {"\\\\.\\C:", "@/drive_c"},
        {"c:\\windows\\system32", "@/drive_c/Windows/System32"},                        // existing folders, any case
        {"C:/Program Files/Acme/setup.exe", "@/drive_c/Program Files/Acme/setup.exe"},  // slashes; rest as written
        {"C:\\a\\.\\b\\..\\c", "@/drive_c/a/c"},
        {"C:\\..\\..\\etc\\passwd", "@/drive_c/etc/passwd"},  // ".." stops at the drive root
        {"Z:\\", "/"},
        {"z:\\tmp\\media\\setup.exe", "/tmp/media/setup.exe"},
        {"\\\\server\\share\\dir\\f.txt", "@/unc/server/share/dir/f.txt"},
        {"//server/share", "@/unc/server/share"},
        {"\\\\?\\C:\\Windows", "@/drive_c/Windows"},
        {"\\\\?\\UNC\\srv\\share\\x", "@/unc/srv/share/x"},
        {"\\Users", "@/drive_c/Users"},                           // root of the current drive
        {"relative\\f.txt", "@/drive_c/Windows/relative/f.txt"},  // against the current folder
        {"..\\Program Files", "@/drive_c/Program Files"},
        {".", "@/drive_c/Windows"},
        {"C:System32", "@/drive_c/Windows/System32"},  // drive-relative on the current drive
        {"", ""},
        {"Q:\\x", ""},  // drive not in the drive table
    };
    for (const auto& c : cases) {
        std::string expected = c.host;
        if (!expected.empty() && expected[0] == '@') expected = m.root() + expected.substr(1);
        EXPECT_EQ(toHostPath(c.windows), expected) << "\"" << c.windows << "\"";
    }
}

TEST_F(Paths, HostToWindows) {
    const std::pair<std::string, std::string> cases[] = {
        {r("/drive_c"), "C:\\"},
        {r("/drive_c/"), "C:\\"},
        {r("/drive_c/Program Files/Acme"), "C:\\Program Files\\Acme"},
        {r("/drive_c/a/../b/./c"), "C:\\b\\c"},
        {r("/drive_d/data"), "D:\\data"},
        {r("/unc/srv/share/f.txt"), "\\\\srv\\share\\f.txt"},
        {r("/unc/srv"), "\\\\srv"},
        {r("/machine.db"), "Z:" +
                               [&] {
                                   std::string s = r("/machine.db");
                                   for (char& ch : s) ch = ch == '/' ? '\\' : ch;
                                   return s;
                               }()},
        {"/tmp/media/setup.exe", "Z:\\tmp\\media\\setup.exe"},
        {"/", "Z:\\"},
        {"", ""},
    };
    for (const auto& [host, windows] : cases) EXPECT_EQ(toWindowsPath(host), windows) << "\"" << host << "\"";
    // A relative host path is taken against the host's current folder.
    ASSERT_TRUE(setCurrentDirectory("C:\\Users"));
    EXPECT_EQ(toWindowsPath("Operator/AppData"), "C:\\Users\\Operator\\AppData");
}

TEST_F(Paths, RoundTripsEveryMappedForm) {
    for (const char* w : {"C:\\Windows\\System32\\cmd.exe", "Z:\\usr\\bin", "\\\\srv\\share\\a b\\c.txt",
                          "C:\\Program Files (x86)\\Acme Corp\\app.exe"}) {
        EXPECT_EQ(toWindowsPath(toHostPath(w)), w);
    }
}

TEST_F(Paths, ExistingNamesMatchIgnoringCase) {
    m.writeFile("C:\\Foo\\Bar.TXT", "x");
    EXPECT_EQ(toHostPath("c:\\foo\\bar.txt"), r("/drive_c/Foo/Bar.TXT"));
    EXPECT_EQ(toHostPath("C:\\FOO\\new\\file.txt"), r("/drive_c/Foo/new/file.txt"));
    EXPECT_TRUE(pathExists("C:\\FOO\\BAR.txt"));
    EXPECT_FALSE(isDirectory("C:\\FOO\\BAR.txt"));
    EXPECT_TRUE(isDirectory("c:\\foo"));
    EXPECT_FALSE(pathExists("C:\\foo\\baz.txt"));
    // Where several spellings exist the exact one wins, else the first in name order.
    {
        // Written on the host side: through Windows the name would land on Bar.TXT.
        std::ofstream(r("/drive_c/Foo/bar.txt")) << "y";
    }
    EXPECT_EQ(toHostPath("C:\\Foo\\bar.txt"), r("/drive_c/Foo/bar.txt"));
    EXPECT_EQ(toHostPath("C:\\Foo\\BAR.txt"), r("/drive_c/Foo/Bar.TXT"));
}

TEST_F(Paths, ExtraDrivesComeFromTheDriveTable) {
    EXPECT_EQ(toHostPath("D:\\setup.exe"), "");
    ASSERT_EQ(addDrive('D', DRIVE_CDROM, std::nullopt), "");
    EXPECT_EQ(toHostPath("d:\\setup.exe"), r("/drive_d/setup.exe"));
    ASSERT_EQ(removeDrive('D'), "");
    EXPECT_EQ(toHostPath("D:\\setup.exe"), "");
}

struct FullPathCase {
    const char* input;
    const char* full;
};

TEST_F(Paths, FullPathNames) {
    ASSERT_TRUE(setCurrentDirectory("C:\\Windows"));
    const FullPathCase cases[] = {
        {"x.txt", "C:\\Windows\\x.txt"},
        {"..\\x", "C:\\x"},
        {"..\\..\\..\\x", "C:\\x"},
        {"\\x", "C:\\x"},
        {"C:x", "C:\\Windows\\x"},
        {"C:", "C:\\Windows"},
        {"D:", "D:\\"},
        {"D:x", "D:\\x"},  // another drive: its root (no per-drive folders here)
        {"c:/a//b/./c/../d", "C:\\a\\b\\d"},
        {"C:\\a\\", "C:\\a\\"},
        {"C:\\a\\.", "C:\\a"},
        {"C:\\a\\..", "C:\\"},
        {"C:\\a\\b.", "C:\\a\\b"},  // trailing periods and blanks of the last name go
        {"C:\\a\\b. .", "C:\\a\\b"},
        {"C:\\a.\\b", "C:\\a\\b"},
        {"C:\\a...\\b", "C:\\a...\\b"},
        {".", "C:\\Windows"},
        {"..", "C:\\"},
        {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},
        {"\\\\srv\\share", "\\\\srv\\share"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(getFullPathName(c.input), c.full) << "\"" << c.input << "\"";
}

TEST_F(Paths, FullPathOnAUncCurrentFolder) {
    ASSERT_EQ(mkdir(r("/unc/srv").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(r("/unc/srv/share").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(r("/unc/srv/share/dir").c_str(), 0755), 0);
    ASSERT_TRUE(setCurrentDirectory("\\\\srv\\share\\dir"));
    EXPECT_EQ(getFullPathName("\\x"), "\\\\srv\\share\\x");
    EXPECT_EQ(getFullPathName("..\\..\\y"), "\\\\srv\\share\\y");
    EXPECT_EQ(getFullPathName("f"), "\\\\srv\\share\\dir\\f");
}

TEST_F(Paths, CurrentFolderFollowsTheHostFolder) {
    EXPECT_EQ(getCurrentDirectory(), "C:\\");
    ASSERT_TRUE(setCurrentDirectory("c:\\program files\\"));
    EXPECT_EQ(getCurrentDirectory(), "C:\\program files");
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(std::string(buf), r("/drive_c/Program Files"));
    EXPECT_FALSE(setCurrentDirectory("C:\\does\\not\\exist"));
    EXPECT_FALSE(setCurrentDirectory(""));
    EXPECT_EQ(getCurrentDirectory(), "C:\\program files");
    // Someone else changing the host folder is seen too.
    ASSERT_EQ(chdir("/tmp"), 0);
    EXPECT_EQ(getCurrentDirectory(), toWindowsPath(buf[0] ? std::string(getcwd(buf, sizeof buf)) : "/tmp"));
    ASSERT_TRUE(setCurrentDirectory("Z:\\tmp"));
    EXPECT_EQ(getCurrentDirectory(), "Z:\\tmp");
}

TEST_F(Paths, ModuleFileName) {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(getModuleFileName(), toWindowsPath(std::string(buf, static_cast<size_t>(n))));
    setenv("SIMWIN_MODULE_PATH", "C:\\QVN\\quorvane.exe", 1);
    EXPECT_EQ(getModuleFileName(), "C:\\QVN\\quorvane.exe");
    unsetenv("SIMWIN_MODULE_PATH");
}

TEST_F(Paths, CreateDirectory) {
    EXPECT_TRUE(createDirectory("C:\\QVN"));
    EXPECT_TRUE(isDirectory("c:\\qvn"));
    EXPECT_FALSE(createDirectory("C:\\qvn")) << "exists already";
    EXPECT_FALSE(createDirectory("C:\\missing\\child")) << "parent missing";
    EXPECT_TRUE(createDirectory("C:\\Private", true));
    struct stat st {};
    ASSERT_EQ(stat(r("/drive_c/Private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(createDirectory("Q:\\x"));
}

TEST_F(Paths, Wow64ProgramsSeeSysWow64AsSystem32) {
    const std::string system32 = r("/drive_c/Windows/System32/cmd.exe");
    const std::string syswow64 = r("/drive_c/Windows/SysWOW64/cmd.exe");
    EXPECT_EQ(toHostPath("C:\\Windows\\System32\\cmd.exe"), system32);
    void* old = nullptr;
    EXPECT_FALSE(wow64DisableWow64FsRedirection(&old)) << "not a WOW64 process";

    setProgramIs32Bit(true);
    ASSERT_TRUE(isWow64Process());
    EXPECT_EQ(toHostPath("c:\\windows\\system32\\cmd.exe"), syswow64);
    EXPECT_EQ(toHostPath("C:\\Windows\\Sysnative\\cmd.exe"), system32);
    EXPECT_EQ(toHostPath("C:\\Windows\\notepad.exe"), r("/drive_c/Windows/notepad.exe"));
    ASSERT_TRUE(wow64DisableWow64FsRedirection(&old));
    EXPECT_FALSE(fsRedirectionEnabled());
    EXPECT_EQ(toHostPath("C:\\Windows\\System32\\cmd.exe"), system32);
    ASSERT_TRUE(wow64RevertWow64FsRedirection(old));
    EXPECT_TRUE(fsRedirectionEnabled());
    EXPECT_EQ(toHostPath("C:\\Windows\\System32\\cmd.exe"), syswow64);

    // A 32-bit Windows has no second System32.
    setSetting("is64bit", "0");
    EXPECT_FALSE(isWow64Process());
    EXPECT_EQ(toHostPath("C:\\Windows\\System32\\cmd.exe"), system32);
    EXPECT_FALSE(wow64DisableWow64FsRedirection(&old));
}

TEST_F(Paths, ToolMapsPathsAndAChildCanBeA32BitProgram) {
    const std::string bin = simwin::testing::binDir() + "/simwin";
    std::string out, err;
    EXPECT_EQ(simwin::testing::runHost({bin, "path", "tohost", "C:\\Windows\\System32\\CMD.EXE"}, {}, &out, &err), 0u)
        << err;
    EXPECT_EQ(out, r("/drive_c/Windows/System32/cmd.exe\n"));
    out.clear();
    EXPECT_EQ(simwin::testing::runHost({bin, "path", "tohost", "C:\\Windows\\System32\\CMD.EXE"},
                                       {"SIMWIN_PROGRAM_BITS=32"}, &out, &err),
              0u);
    EXPECT_EQ(out, r("/drive_c/Windows/SysWOW64/cmd.exe\n"));
    out.clear();
    EXPECT_EQ(simwin::testing::runHost({bin, "path", "towin", "/usr/bin"}, {}, &out, &err), 0u);
    EXPECT_EQ(out, "Z:\\usr\\bin\n");
    err.clear();
    EXPECT_EQ(simwin::testing::runHost({bin, "path", "tohost", "Q:\\x"}, {}, &out, &err), 1u);
    EXPECT_NE(err.find("no host form"), std::string::npos) << err;
    EXPECT_EQ(simwin::testing::runHost({bin, "path", "sideways", "x"}, {}, &out, &err), 1u);
}

}  // namespace
