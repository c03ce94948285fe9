// File search, version comparison and fixed drives, on simulated machines
// whose files, attributes, drives and versions are set up as a fixture
// script would, through the simwin tool.
#include "file_search.h"

#include "file_system.h"
#include "recording_window.h"
#include "simwin/drives.h"
#include "simwin/files.h"
#include "simwin/test_machine.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

using namespace zarbpatch;
using simwin::testing::TempMachine;
using Paths = std::vector<std::string>;

// The simwin tool, as a fixture script runs it.
void simwinTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {simwin::testing::binDir() + "/simwin"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out, err;
    ASSERT_EQ(simwin::testing::runHost(argv, {}, &out, &err), 0u) << args[0] << ": " << err;
}

class FileSearch : public ::testing::Test {
protected:
    void file(const std::string& path) { m.writeFile(path, "x"); }
    TempMachine m;
    test_support::RecordingWindow window;
};

struct VersionCase {
    const char* first;
    const char* second;
    int expected;
};

TEST(CompareVersions, ComparesPartsAsNumbers) {
    const VersionCase cases[] = {
        {"5.1.2600.2180", "5.1.2600.2180", 0},
        {"6.0.2900.2180", "6.0.2900.2600", 2},
        {"10.0", "9.9", 1},  // numbers, not texts
        {"1.0", "1", 1},     // missing parts are not zeros
        {"1", "1.0", 2},
        {"", "", 0},
        {"", "1", 2},
        {"1", "", 1},
        {"1.a", "2.b", 2},    // the second parts are never read
        {"1.5", "1.5.x", 2},  // nor the parts beyond the shorter one
        {" 7 .2", "7.1", 1},  // blanks around a part are allowed
        {"2.9", "2.90", 2},
        {"1.9", "1.9.0", 2},
        {"4.7", "4.70", 2},
        {"3.99", "3.990", 2},
        {"6.5", "6.4.9", 1},
        {"1.2", "1.2", 0},
        {"1.2e1", "1.12", 1},  // a part is read as the run-time library reads a number
        {"2.1.9", "2.01.10", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(c.first, c.second), c.expected) << "'" << c.first << "' vs '" << c.second << "'";
    }
}

TEST(CompareVersions, ANonNumericPartThatIsReadIsATypeMismatch) {
    for (const auto& [first, second] : std::vector<std::pair<const char*, const char*>>{
             {"1.a", "1.b"}, {"1..2", "1.1.2"}, {"x", "1"}, {"1.", "1.0"}, {"1.0x10", "1.16"}, {"nan", "1"}}) {
        try {
            CompareVersions(first, second);
            ADD_FAILURE() << first << " vs " << second << " compared";
        } catch (const ZarbPatchError& e) {
            EXPECT_EQ(e.number(), kErrTypeMismatch) << first;
            EXPECT_EQ(e.description(), "Type mismatch");
            EXPECT_EQ(e.source(), "ZARBDST");
        }
    }
}

TEST(IsNotDollarFolder, OnlyNamesBetweenDollarSigns) {
    const std::pair<const char*, bool> cases[] = {
        {"$NtUninstallKB835732$", false},
        {"$", false},
        {"$$", false},
        {"$Recycle.Bin", true},
        {"Temp", true},
        {"", true},
        {"a$", true},
        {"$a", true},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsNotDollarFolder(name), expected) << name;
}

TEST(IsFixedDrive, OnlyFixedDisks) {
    TempMachine m;
    simwinTool({"drive", "add", "D:", "cdrom"});
    simwinTool({"drive", "add", "E:", "remote"});
    simwinTool({"drive", "add", "A:", "removable"});
    simwinTool({"drive", "add", "R:", "ramdisk"});
    simwinTool({"drive", "add", "F:", "fixed"});
    const std::pair<const char*, bool> cases[] = {
        {"C:\\", true},  {"F:\\", true},  {"D:\\", false}, {"E:\\", false}, {"A:\\", false},
        {"R:\\", false}, {"G:\\", false}, {"Z:\\", false}, {"C:", false},   {"", true},  // the current drive: C:
    };
    for (const auto& [root, fixed] : cases) EXPECT_EQ(IsFixedDrive(root), fixed) << root;
    EXPECT_EQ(DriveLetters(), (Paths{"A", "C", "D", "E", "F", "R"}));
}

TEST_F(FileSearch, PatternsListEachFileOnceFolderByFolder) {
    file("C:\\Tree\\abc.dll");
    file("C:\\Tree\\b.dll");
    file("C:\\Tree\\a.exe");
    file("C:\\Tree\\Sub\\abd.dll");
    file("C:\\Tree\\Sub\\Deeper\\ab.dll");
    file("C:\\Tree\\Other\\ab.dll");
    const PathCollection found = FindFiles("C:\\Tree", "a*.dll;ab*.dll;*.exe", true);
    // Own matches pattern by pattern, then the subfolders depth first, in
    // listing order (Other before Sub).
    EXPECT_EQ(found.Items(), (Paths{"C:\\Tree\\abc.dll", "C:\\Tree\\a.exe", "C:\\Tree\\Other\\ab.dll",
                                    "C:\\Tree\\Sub\\abd.dll", "C:\\Tree\\Sub\\Deeper\\ab.dll"}));
    EXPECT_EQ(FindFiles("C:\\Tree\\", "a*.dll;ab*.dll;*.exe", true).Items(), found.Items())
        << "with and without the closing backslash";
    EXPECT_EQ(FindFiles("C:\\Tree", "*.dll", false).Items(), (Paths{"C:\\Tree\\abc.dll", "C:\\Tree\\b.dll"}));
    EXPECT_EQ(FindFiles("C:\\Tree", "", true).Count(), 0) << "no pattern, no file";
    EXPECT_EQ(FindFiles("C:\\Missing", "*.dll", true).Count(), 0);
    EXPECT_GT(window.eventPasses, 0) << "the window keeps running during a search";
}

TEST_F(FileSearch, HiddenFilesAreNeverFoundHiddenFoldersOnlyByTheTreeSearch) {
    file("C:\\H\\visible\\target.dll");
    file("C:\\H\\hidden.dll");
    file("C:\\H\\Secret\\target.dll");
    file("C:\\H\\system.dll");
    simwinTool({"attrib", "+h", "C:\\H\\hidden.dll"});
    simwinTool({"attrib", "+s", "C:\\H\\system.dll"});
    simwinTool({"attrib", "+h", "C:\\H\\Secret"});
    simwinTool({"attrib", "+h", "C:\\H\\visible\\target.dll"});

    EXPECT_EQ(FindFiles("C:\\H", "*.dll", true).Count(), 0);
    EXPECT_EQ(FindFileInTree("C:\\H", "hidden.dll", true), "");
    EXPECT_EQ(FindFileInTree("C:\\H", "system.dll", true), "");
    EXPECT_EQ(FindFileInTree("C:\\H", "target.dll", true), "C:\\H\\Secret\\target.dll")
        << "a hidden folder is searched, its hidden twin in visible\\ is not found";
}

TEST_F(FileSearch, ServicePackCopiesAndUninstallFoldersAreSkipped) {
    file("C:\\WINDOWS\\ServicePackFiles\\i386\\mscorlib.dll");
    file("C:\\WINDOWS\\system32\\mscorlib.dll");
    file("C:\\WINDOWS\\$NtUninstallKB835732$\\mscorlib.dll");
    file("C:\\$Recycle.Bin\\recycled.dll");
    // The machine's own folders keep their spelling: C:\Windows\System32.
    EXPECT_EQ(FindFiles("C:\\", "mscorlib.dll", true).Items(), (Paths{"C:\\Windows\\System32\\mscorlib.dll"}));
    EXPECT_EQ(FindFiles("C:\\", "recycled.dll", true).Items(), (Paths{"C:\\$Recycle.Bin\\recycled.dll"}));

    // The tree search skips system32\dllcache in exactly that case only.
    file("C:\\WIN\\system32\\dllcache\\only.dll");
    EXPECT_EQ(FindFileInTree("C:\\WIN", "only.dll", true), "");
    file("C:\\WIN2\\System32\\DllCache\\only.dll");
    EXPECT_EQ(FindFileInTree("C:\\WIN2", "only.dll", true), "C:\\WIN2\\System32\\DllCache\\only.dll");
    file("C:\\WIN3\\ServicePackFiles\\i386\\only.dll");
    file("C:\\WIN3\\$hf_mig$\\only.dll");
    EXPECT_EQ(FindFileInTree("C:\\WIN3", "only.dll", true), "");
}

TEST_F(FileSearch, TreeSearchTakesTheRootFirstThenDepthFirst) {
    file("C:\\R\\a\\deep\\x.txt");
    file("C:\\R\\b\\x.txt");
    EXPECT_EQ(FindFileInTree("C:\\R", "x.txt", true), "C:\\R\\a\\deep\\x.txt") << "the earlier subfolder, depth first";
    file("C:\\R\\x.txt");
    EXPECT_EQ(FindFileInTree("C:\\R\\", "X.TXT", true), "C:\\R\\x.txt") << "the root's own match first";
    EXPECT_EQ(FindFileInTree("C:\\R", "*.txt", false), "C:\\R\\x.txt");
    EXPECT_EQ(FindFileInTree("C:\\R\\b", "y.txt", true), "");
    EXPECT_EQ(FindFileInTree("C:\\Missing", "x.txt", true), "");
    EXPECT_EQ(FindFileInTree("C:\\R", "deep", true), "") << "a folder is no file";
}

TEST_F(FileSearch, FileObjectReadsVersionsWrittenByMkpe) {
    simwinTool({"mkpe", "C:\\WINDOWS\\system32\\shdocvw.dll", "6.0.2900.2180"});
    simwinTool({"mkpe", "C:\\Program Files\\Outlook Express\\msimn.exe", "6.0.2900.2180"});
    EXPECT_EQ(GetFileVersion("C:\\windows\\SYSTEM32\\shdocvw.dll"), "6.0.2900.2180");
    EXPECT_EQ(GetFileVersion("C:\\WINDOWS\\system32\\missing.dll"), "");
    m.writeFile("C:\\plain.dll", "no program");
    EXPECT_EQ(GetFileVersion("C:\\plain.dll"), "");
    const PathCollection found = FindFiles("C:\\", "msimn.exe", true);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(GetFileVersion(found.Item(0)), "6.0.2900.2180");
    EXPECT_TRUE(FileExists(found.Item(0)));
    EXPECT_FALSE(FileExists("C:\\Program Files"));
    EXPECT_TRUE(FolderExists("C:\\Program Files"));
}

TEST_F(FileSearch, SubfoldersAndTextLines) {
    file("C:\\S\\b\\x");
    file("C:\\S\\A\\x");
    file("C:\\S\\file.txt");
    simwinTool({"attrib", "+h", "C:\\S\\b"});
    EXPECT_EQ(SubFolders("C:\\S"), (Paths{"C:\\S\\A", "C:\\S\\b"})) << "hidden ones too";
    try {
        SubFolders("C:\\None");
        ADD_FAILURE() << "a missing folder listed";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), kErrPathNotFound);
    }
    m.writeFile("C:\\S\\content.info", "2007.03\r\nMarch 2007\nthird\rfourth");
    EXPECT_EQ(ReadTextLines("C:\\S\\content.info"), (Paths{"2007.03", "March 2007", "third", "fourth"}));
    m.writeFile("C:\\S\\ansi.txt", "caf\xe9\r\n");
    EXPECT_EQ(ReadTextLines("C:\\S\\ansi.txt"), (Paths{"caf\xc3\xa9"}));
    // A text file is read up to 16 MB; a larger one is a file error. The
    // files are sparse: nothing is written.
    const std::string limit = m.host("C:\\S\\limit.txt"), over = m.host("C:\\S\\over.txt");
    std::ofstream{limit};
    std::ofstream{over};
    ASSERT_EQ(::truncate(limit.c_str(), off_t(16) << 20), 0);
    ASSERT_EQ(::truncate(over.c_str(), (off_t(16) << 20) + 1), 0);
    EXPECT_EQ(ReadTextLines("C:\\S\\limit.txt"), Paths{std::string(size_t(16) << 20, '\0')});
    try {
        ReadTextLines("C:\\S\\over.txt");
        ADD_FAILURE() << "a text file over 16 MB read";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), kErrPathFileAccess);
    }
}

}  // namespace
