// The custom functions of the patch script on simulated machines: the
// system drive's free space from the drive table, the filler file written
// for real, Bootmend copied and run by the next logon, real commands.
#include "custom_functions.h"
#include "recording_window.h"
#include "test_helpers.h"
#include "zarbpatch_error.h"

#include "simwin/drives.h"
#include "simwin/files.h"
#include "simwin/logon.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace zarbpatch;
using simwin::testing::TempMachine;
using test_support::RaisedNumber;

constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kGiB = 1ull << 30;
// The filler's size on disk: the byte-order mark and 50 MiB of UTF-16 "0".
constexpr uint64_t kFillerBytes = 2 + 50 * kMiB;
const char* const kFiller = "C:\\Windows\\system32\\temp.fix";

class CustomFunctionsTest : public ::testing::Test {
protected:
    void freeSpace(uint64_t bytes) { ASSERT_EQ(simwin::setDriveFreeSpace('C', bytes), ""); }
    uint64_t fillerSize() {
        uint64_t size = 0;
        return simwin::getFileSize(kFiller, &size) == simwin::ERROR_SUCCESS ? size : 0;
    }

    TempMachine m_;
    test_support::RecordingWindow window_;
    CustomFunctions functions_;
    std::string none_;
};

TEST_F(CustomFunctionsTest, BigModIsTheRemainderButForExactMultiples) {
    struct Case {
        double x, y, result;
    };
    const Case cases[] = {
        {8.0 * kGiB + 20 * kMiB, 4.0 * kGiB, 20.0 * kMiB},
        {8.0 * kGiB, 4.0 * kGiB, 4.0 * kGiB},  // a non-zero multiple gives y, not 0
        {4.0 * kGiB, 4.0 * kGiB, 4.0 * kGiB},  // x / y is 1, not above it
        {3.0 * kGiB, 4.0 * kGiB, 3.0 * kGiB},  // not above y: unchanged
        {0, 4.0 * kGiB, 0},
        {10, 3, 1},
        {9, 3, 3},
    };
    for (const auto& c : cases) {
        double x = c.x;
        double y = c.y;
        EXPECT_EQ(functions_.BigMod(x, y), c.result) << c.x << " " << c.y;
        EXPECT_EQ(x, c.result) << "the caller's x holds the result";
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(CustomFunctionsTest, TheFillerDependsOnTheFreeSpaceModulo4GiB) {
    struct Case {
        uint64_t free;
        double seen;  // CheckSpaceAsError
        bool filler;
    };
    const Case cases[] = {
        {8 * kGiB + 20 * kMiB, 20.0 * kMiB, true},
        {8 * kGiB + 60 * kMiB, 60.0 * kMiB, false},
        {8 * kGiB, 4.0 * kGiB, false},
        {4 * kGiB + 50 * kMiB, 50.0 * kMiB, false},  // exactly 50 MiB is not below it
        {4 * kGiB + 50 * kMiB - 1, 50.0 * kMiB - 1, true},
        {3 * kGiB, 3.0 * kGiB, false},  // below 4 GiB: unchanged
    };
    for (const auto& c : cases) {
        freeSpace(c.free);
        EXPECT_EQ(functions_.CheckSpaceAsError(none_), c.seen) << c.free;
        functions_.FixInstallShieldDiskSpace(none_);
        EXPECT_EQ(simwin::fileExists(kFiller), c.filler) << c.free;
        if (c.filler) {
            EXPECT_EQ(fillerSize(), kFillerBytes);
            const std::string bytes = m_.readFile(kFiller);
            EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE"
                                                      "0\0"
                                                      "0\0",
                                                      6))
                << "UTF-16 with its mark";
            EXPECT_EQ(bytes.find_first_not_of(std::string("0\0", 2), 2), std::string::npos);
            functions_.RemoveTempFix(none_);
            EXPECT_FALSE(simwin::fileExists(kFiller)) << "RemoveTempFix takes it away";
        }
    }
}

TEST_F(CustomFunctionsTest, ASecondFillerReplacesTheFirstAndRemovingNothingIsNoError) {
    freeSpace(8 * kGiB + 20 * kMiB);
    functions_.RemoveTempFix(none_);  // nothing there: nothing happens
    m_.writeFile(kFiller, std::string(3 * kMiB, 'x'));
    functions_.FixInstallShieldDiskSpace(none_);
    EXPECT_EQ(fillerSize(), kFillerBytes);
    functions_.FixInstallShieldDiskSpace(none_);
    EXPECT_EQ(fillerSize(), kFillerBytes);
}

TEST_F(CustomFunctionsTest, AFillerOnAFullDiskIsRemovedBeforeTheError) {
    freeSpace(30 * kMiB);
    m_.writeFile(kFiller, "an earlier filler");
    EXPECT_EQ(RaisedNumber([&] { functions_.FixInstallShieldDiskSpace(none_); }), kErrDiskFull);
    EXPECT_FALSE(simwin::fileExists(kFiller)) << "no part of a filler is left to take the space";
}

TEST_F(CustomFunctionsTest, AReadOnlyFillerStaysAndFailsTheRemoval) {
    m_.writeFile(kFiller, "kept");
    ASSERT_EQ(simwin::setFileAttributes(kFiller, simwin::FILE_ATTRIBUTE_READONLY), simwin::ERROR_SUCCESS);
    EXPECT_EQ(RaisedNumber([&] { functions_.RemoveTempFix(none_); }), kErrPermissionDenied);
    EXPECT_TRUE(simwin::fileExists(kFiller));
}

// A 32-bit program on the 64-bit machine: the value lands in the 32-bit
// view, which the next logon runs after the 64-bit one.
TEST_F(CustomFunctionsTest, PatchOnRebootRegistersBootmendForTheNextLogon) {
    ASSERT_TRUE(simwin::createDirectory("C:\\ZARBDST"));
    ASSERT_TRUE(simwin::createDirectory("C:\\Medium"));
    ASSERT_TRUE(simwin::createDirectory("C:\\Medium\\patches"));
    m_.writeFile("C:\\Medium\\patches\\Data\\Bootmend.exe",
                 "#!/bin/sh\n\"$SIMWIN_BIN\" reg add 'HKLM\\SOFTWARE\\Bootmend' /v Ran /d \"$PWD\" /f >/dev/null\n",
                 true);
    m_.writeFile("C:\\ZARBDST\\Bootmend.exe", "an older copy");
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Medium\\patches"));
    simwin::setProgramIs32Bit(true);
    functions_.PatchOnReboot(none_);
    functions_.PatchOnReboot(none_);  // twice: the copy and the value overwritten without error
    simwin::setProgramIs32Bit(false);
    EXPECT_EQ(m_.readFile("C:\\ZARBDST\\Bootmend.exe"), m_.readFile("C:\\Medium\\patches\\Data\\Bootmend.exe"));

    simwin::HKEY key = nullptr;
    std::string value;
    ASSERT_EQ(simwin::regOpenKeyEx(simwin::HKEY_LOCAL_MACHINE,
                                   "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                   simwin::KEY_READ | simwin::KEY_WOW64_64KEY, &key),
              simwin::ERROR_SUCCESS);
    ASSERT_EQ(simwin::regGetString(key, "ZARBPATCH_BMD", &value), simwin::ERROR_SUCCESS);
    simwin::regCloseKey(key);
    EXPECT_EQ(value, "C:\\ZARBDST\\Bootmend.exe");

    std::vector<simwin::LogonCommand> ran;
    ASSERT_EQ(simwin::rebootMachine(&ran), 1);
    EXPECT_EQ(ran[0].commandLine, "C:\\ZARBDST\\Bootmend.exe");
    EXPECT_TRUE(ran[0].result.started) << "the copy is a program that runs";
    EXPECT_EQ(ran[0].result.exitCode, 0u);
    EXPECT_EQ(simwin::rebootMachine(), 0) << "run once";
}

TEST_F(CustomFunctionsTest, PatchOnRebootWithoutBootmendOnTheMediumFails) {
    ASSERT_TRUE(simwin::createDirectory("C:\\ZARBDST"));
    ASSERT_TRUE(simwin::createDirectory("C:\\patches"));
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\patches"));
    EXPECT_EQ(RaisedNumber([&] { functions_.PatchOnReboot(none_); }), kErrPathNotFound) << "no Data folder";
    ASSERT_TRUE(simwin::createDirectory("C:\\patches\\Data"));
    EXPECT_EQ(RaisedNumber([&] { functions_.PatchOnReboot(none_); }), kErrFileNotFound);
    EXPECT_FALSE(simwin::fileExists("C:\\ZARBDST\\Bootmend.exe"));
    EXPECT_EQ(simwin::rebootMachine(), 0) << "nothing registered";
}

TEST_F(CustomFunctionsTest, SAVNoticeWaitsForItsBox) {
    functions_.SAVNotice(none_);
    ASSERT_EQ(window_.boxes.size(), 1u);
    EXPECT_EQ(window_.boxes[0].text,
              "This Symantec patch has a secondary patch that must be applied after reboot.  You must run ZARBDST "
              "again after reboot.\rClick OK to continue patching.");
    EXPECT_EQ(window_.boxes[0].title, "SAV Patch Notification");
    EXPECT_EQ(window_.boxes[0].buttons, MessageBoxButtons::Ok);
}

TEST_F(CustomFunctionsTest, ShellExecuteRunsInTheCurrentFolderAndDropsTheCode) {
    ASSERT_TRUE(simwin::createDirectory("C:\\patches"));
    m_.writeFile("C:\\patches\\fixacl.exe", "#!/bin/sh\npwd > ran.txt; printf '%s|' \"$@\" >> ran.txt; exit 5\n", true);
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\patches"));
    std::string args = "fixacl.exe /s \"C:\\Program Files\"";
    functions_.ShellExecute(args);
    EXPECT_EQ(m_.readFile("C:\\patches\\ran.txt"), m_.host("C:\\patches") + "\n/s|C:\\Program Files|");
    const auto journal = simwin::readProcessJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().commandLine, args);
    EXPECT_FALSE(journal.back().consoleHidden) << "the command's own windows are shown";
    std::string missing = "nothing-here.exe /x";
    functions_.ShellExecute(missing);  // cannot start: no error
}

TEST_F(CustomFunctionsTest, MethodsAreCalledByNameWithoutRegardToCase) {
    freeSpace(8 * kGiB + 20 * kMiB);
    std::string argument = "C:\\temp, 50";
    functions_.CallByName("fixinstallshielddiskspace", argument);
    EXPECT_TRUE(simwin::fileExists(kFiller));
    functions_.CallByName("REMOVETEMPFIX", none_);
    EXPECT_FALSE(simwin::fileExists(kFiller));
    functions_.CallByName("CheckSpaceAsError", none_);  // its result is dropped
    functions_.CallByName("savnotice", none_);
    EXPECT_EQ(window_.boxes.size(), 1u);

    ASSERT_TRUE(simwin::createDirectory("C:\\patches"));
    m_.writeFile("C:\\patches\\echo.exe", "#!/bin/sh\nprintf '%s' \"$1\" > echoed.txt\n", true);
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\patches"));
    std::string command = "echo.exe hello";
    functions_.CallByName("shellExecute", command);
    EXPECT_EQ(m_.readFile("C:\\patches\\echoed.txt"), "hello") << "the argument text is the command";

    const std::pair<const char*, long> failures[] = {
        {"BigMod", kErrWrongArguments},  // two numbers: the script cannot name it
        {"bigmod", kErrWrongArguments}, {"FormatDisk", kErrNoSuchMethod},
        {"", kErrNoSuchMethod},         {"RemoveTempFix ", kErrNoSuchMethod},
    };
    for (const auto& [name, number] : failures) {
        EXPECT_EQ(RaisedNumber([&] { functions_.CallByName(name, none_); }), number) << "[" << name << "]";
    }
}

}  // namespace
