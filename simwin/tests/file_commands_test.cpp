// The simwin tool's file and drive verbs, run as a fixture script runs them.
#include "probe_program.h"

#include "simwin/drives.h"
#include "simwin/file_version.h"
#include "simwin/files.h"

#include <gtest/gtest.h>

namespace {

using simwin::testing::TempMachine;
using Args = std::vector<std::string>;

uint32_t tool(const Args& args, std::string* out = nullptr, std::string* err = nullptr) {
    return probe::runSimwin(args, out, err);
}

TEST(SimwinDrive, AddSetListRemove) {
    TempMachine m;
    std::string out, err;
    ASSERT_EQ(tool({"drive", "add", "D:", "cdrom"}), 0u);
    ASSERT_EQ(tool({"drive", "add", "e:", "REMOTE", "--free", "1000"}), 0u);
    ASSERT_EQ(tool({"drive", "set", "C:", "--free", "8610906112"}), 0u);
    ASSERT_EQ(tool({"drive"}, &out), 0u);
    EXPECT_EQ(out.substr(0, out.find('\n')), "C: fixed     8610906112");
    EXPECT_NE(out.find("D: cdrom     "), std::string::npos);
    EXPECT_NE(out.find(" (host)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("E: remote    1000\n"), std::string::npos) << out;
    EXPECT_EQ(simwin::getDriveType("E:\\"), simwin::DRIVE_REMOTE);
    ASSERT_EQ(tool({"drive", "remove", "D:"}), 0u);
    EXPECT_EQ(simwin::getDriveType("D:\\"), simwin::DRIVE_NO_ROOT_DIR);

    const std::pair<Args, const char*> refused[] = {
        {{"drive", "add", "Z:", "fixed"}, "host's root"},
        {{"drive", "add", "F:", "floppy"}, "not a drive type"},
        {{"drive", "add", "F", "fixed"}, "letter and a colon"},
        {{"drive", "add", "F:", "fixed", "--free", "lots"}, "not a number of bytes"},
        {{"drive", "set", "G:", "--free", "1"}, "not a drive of this machine"},
        {{"drive", "remove", "C:"}, "always fixed"},
        {{"drive", "set", "C:"}, "usage: simwin drive"},
    };
    for (const auto& [args, message] : refused) {
        EXPECT_EQ(tool(args, &out, &err), 1u) << args[1];
        EXPECT_NE(err.find(message), std::string::npos) << err;
    }
    EXPECT_EQ(simwin::listDrives().size(), 2u) << "nothing changed by a refused command";
}

TEST(SimwinAttrib, SetsAndShowsAttributes) {
    TempMachine m;
    m.writeFile("C:\\Folder\\file.txt", "x");
    std::string out, err;
    ASSERT_EQ(tool({"attrib", "+h", "+S", "C:\\Folder\\file.txt"}), 0u);
    ASSERT_EQ(tool({"attrib", "C:\\folder\\FILE.txt"}, &out), 0u);
    EXPECT_EQ(out, "ASH   C:\\folder\\FILE.txt\n");
    ASSERT_EQ(tool({"attrib", "-s", "+r", "C:\\Folder\\file.txt"}), 0u);
    simwin::DWORD a = 0;
    ASSERT_EQ(simwin::getFileAttributes("C:\\Folder\\file.txt", &a), 0u);
    EXPECT_EQ(a, simwin::FILE_ATTRIBUTE_ARCHIVE | simwin::FILE_ATTRIBUTE_HIDDEN | simwin::FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(tool({"attrib", "+h", "C:\\Folder"}), 0u);
    ASSERT_EQ(tool({"attrib", "C:\\Folder"}, &out), 0u);
    EXPECT_EQ(out, "  H   C:\\Folder\n");
    EXPECT_EQ(tool({"attrib", "+x", "C:\\Folder"}, &out, &err), 1u);
    EXPECT_EQ(tool({"attrib", "+h", "C:\\none.txt"}, &out, &err), 1u);
    EXPECT_NE(err.find("cannot find the file"), std::string::npos) << err;
}

TEST(SimwinDir, ListsLikeFindFirst) {
    TempMachine m;
    m.writeFile("C:\\L\\b.txt", "x");
    m.writeFile("C:\\L\\a.TXT", "x");
    m.writeFile("C:\\L\\h.txt", "x");
    m.writeFile("C:\\L\\Sub\\s.txt", "x");
    ASSERT_EQ(tool({"attrib", "+h", "C:\\L\\h.txt"}), 0u);
    std::string out, err;
    ASSERT_EQ(tool({"dir", "C:\\L\\*"}, &out), 0u);
    EXPECT_EQ(out, "a.TXT\nb.txt\nSub\\\n");
    ASSERT_EQ(tool({"dir", "/a", "C:\\L\\*.txt"}, &out), 0u);
    EXPECT_EQ(out, "a.TXT\nb.txt\nh.txt\n");
    EXPECT_EQ(tool({"dir", "C:\\None\\*"}, &out, &err), 1u);
    EXPECT_NE(err.find("cannot find the path"), std::string::npos);
}

TEST(SimwinMkpe, WritesProgramsWithTheirVersion) {
    TempMachine m;
    std::string out, err;
    ASSERT_EQ(tool({"mkpe", "C:\\Program Files\\Outlook Express\\msimn.exe", "6.0.2900.2180"}), 0u);
    EXPECT_EQ(simwin::getFileVersion("C:\\Program Files\\Outlook Express\\msimn.exe"), "6.0.2900.2180");
    ASSERT_EQ(tool({"filever", "C:\\Program Files\\Outlook Express\\MSIMN.EXE"}, &out), 0u);
    EXPECT_EQ(out, "6.0.2900.2180\n");
    EXPECT_EQ(tool({"mkpe", "C:\\x.exe", "6.0.abc"}, &out, &err), 1u);
    EXPECT_NE(err.find("is not a version"), std::string::npos);
    m.writeFile("C:\\plain.txt", "text");
    EXPECT_EQ(tool({"filever", "C:\\plain.txt"}, &out, &err), 1u);
    EXPECT_NE(err.find("not a program file"), std::string::npos);
}

TEST(SimwinClock, NowAndTicks) {
    TempMachine m;
    std::string out;
    ASSERT_EQ(tool({"set", "clock", "2007-03-07T09:05:01"}), 0u);
    ASSERT_EQ(tool({"set", "ticks", "123456"}), 0u);
    ASSERT_EQ(tool({"now"}, &out), 0u);
    EXPECT_EQ(out, "3/7/2007 9:05:01 AM\n");
    ASSERT_EQ(tool({"reg", "add", "HKCU\\Control Panel\\International", "/v", "sShortDate", "/d", "yyyy-MM-dd", "/f"}),
              0u);
    ASSERT_EQ(tool({"now"}, &out), 0u);
    EXPECT_EQ(out, "2007-03-07 9:05:01 AM\n");
    ASSERT_EQ(tool({"ticks"}, &out), 0u);
    EXPECT_EQ(out, "123456\n");
}

}  // namespace
