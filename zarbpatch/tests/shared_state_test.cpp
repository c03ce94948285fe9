// The shared state, the window interface and the log, on a simulated machine
// with a fixed clock and tick count.
#include "shared_state.h"

#include "recording_window.h"
#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;
using simwin::testing::TempMachine;

class Log : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        simwin::setSetting("clock", "2007-03-07T09:05:01");
        simwin::setSetting("ticks", "123456");
        ASSERT_EQ(simwin::createFolder(kWorkFolder), simwin::ERROR_SUCCESS);
        frmMain().contentVersion = "2007.03";
    }
    void TearDown() override { ResetSharedState(); }
    TempMachine m;
};

TEST_F(Log, RecordsEndWithCrLfAfterTheirOwnCr) {
    EXPECT_EQ(OpenLog(), 1);
    WriteLog(std::string("ZARBDST 2007.03") + CR);
    WriteLog("  Checking a.exe");  // a detail line without its own CR
    WriteLog(EventLine(" Building Patch List"));
    WriteLog(EventLine(": Error loading patchScript.xml") + CR);
    WriteLog("caf\xc3\xa9");  // written in the ANSI code page
    CloseLog();
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\2007.03.txt"),
              "ZARBDST 2007.03\r\r\n"
              "  Checking a.exe\r\n"
              "3/7/2007 9:05:01 AM 123456 Building Patch List\r\n"
              "3/7/2007 9:05:01 AM 123456: Error loading patchScript.xml\r\r\n"
              "caf\xe9\r\n");
}

TEST_F(Log, EventLinesTakeTheRegionalFormAndASignedTickCount) {
    simwin::HKEY key = nullptr;
    ASSERT_EQ(
        simwin::regCreateKeyEx(simwin::HKEY_CURRENT_USER, "Control Panel\\International", simwin::KEY_ALL_ACCESS, &key),
        simwin::ERROR_SUCCESS);
    simwin::regSetString(key, "sShortDate", "dd.MM.yyyy");
    simwin::regSetString(key, "sTimeFormat", "HH:mm:ss");
    simwin::regCloseKey(key);
    simwin::setSetting("clock", "2007-03-07T21:05:01");
    simwin::setSetting("ticks", "4294967295");  // past 2^31 ms the number turns negative
    EXPECT_EQ(NowText(), "07.03.2007 21:05:01");
    EXPECT_EQ(TickText(), "-1");
    EXPECT_EQ(EventLine(": Begin Patch Routine"), "07.03.2007 21:05:01 -1: Begin Patch Routine");
    simwin::setSetting("ticks", "2147483648");
    EXPECT_EQ(TickText(), "-2147483648");
}

TEST_F(Log, EveryOpenAppendsToTheSameFile) {
    OpenLog();
    WriteLog(std::string("first run") + CR);
    CloseLog();
    simwin::setSetting("clock", "2008-01-01T00:00:00");  // another day: same log
    OpenLog();
    EXPECT_EQ(OpenLog(), 1) << "opening an open log leaves it open";
    WriteLog(CR);
    CloseLog();
    CloseLog();  // closing a closed log does nothing
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\2007.03.txt"), "first run\r\r\n\r\r\n");
}

TEST_F(Log, AClosedLogRefusesAndAnUnopenableOneDropsRecords) {
    try {
        WriteLog("never opened");
        FAIL() << "a closed log took a record";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), kErrBadFileNumber);
        EXPECT_EQ(e.description(), "Bad file name or number");
        EXPECT_EQ(e.source(), "ZARBDST");
    }
    ASSERT_EQ(simwin::removeFolder(kWorkFolder), simwin::ERROR_SUCCESS);
    EXPECT_EQ(OpenLog(), 1) << "the failure is ignored";
    WriteLog("dropped");  // no error, and no file anywhere
    CloseLog();
    EXPECT_FALSE(simwin::isDirectory(kWorkFolder));
    ASSERT_EQ(simwin::createFolder(kWorkFolder), simwin::ERROR_SUCCESS);
    OpenLog();
    WriteLog("kept");
    CloseLog();
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\2007.03.txt"), "kept\r\n");
}

TEST_F(Log, TheContentVersionCannotMoveTheLogOutOfTheWorkFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"2007.03", "C:\\ZARBDST\\2007.03.txt"},
        {"..\\..\\Windows\\x", "C:\\ZARBDST\\____Windows_x.txt"},
        {"../x", "C:\\ZARBDST\\__x.txt"},
        {"a:b*c?\"<>|", "C:\\ZARBDST\\a_b_c_____.txt"},
        {"v\t1\r", "C:\\ZARBDST\\v_1_.txt"},
        {"...", "C:\\ZARBDST\\_..txt"},
        {"C:\\Temp\\evil", "C:\\ZARBDST\\C__Temp_evil.txt"},
    };
    for (const auto& [version, path] : cases) EXPECT_EQ(LogFilePath(version), path) << version;

    frmMain().contentVersion = "..\\..\\evil";
    OpenLog();
    WriteLog("inside");
    CloseLog();
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\____evil.txt"), "inside\r\n");
    EXPECT_FALSE(simwin::fileExists("C:\\evil.txt"));
}

TEST(SharedState, TheWindowIsTheInstalledOne) {
    ResetSharedState();
    EXPECT_THROW(Window(), std::logic_error) << "no silent answer without a window";
    {
        test_support::RecordingWindow window;
        window.answers.push_back(MessageBoxAnswer::No);
        EXPECT_EQ(ShowMessage("Start it?", MessageBoxButtons::YesNo, "Start Antivirus"), MessageBoxAnswer::No);
        EXPECT_EQ(ShowMessage("Done"), MessageBoxAnswer::Ok);
        DoEvents();
        DoEvents();
        ASSERT_EQ(window.boxes.size(), 2u);
        EXPECT_EQ(window.boxes[0].title, "Start Antivirus");
        EXPECT_EQ(window.boxes[1].title, "ZARBDST") << "the program's title by default";
        EXPECT_EQ(window.boxes[1].buttons, MessageBoxButtons::Ok);
        EXPECT_EQ(window.eventPasses, 2);
    }
    EXPECT_THROW(DoEvents(), std::logic_error);
}

TEST(SharedState, StartsAsTheProgramStartsAndResets) {
    TempMachine m;
    ResetSharedState();
    EXPECT_EQ(frmMain().fLog, 1);
    EXPECT_FALSE(frmMain().restartNeeded);
    EXPECT_FALSE(frmMain().abortOperation);
    EXPECT_FALSE(frmMain().patchList.has_value()) << "empty until the first verification";
    EXPECT_TRUE(msSecureDoc().documentElement().isNone()) << "an empty document before the first run";
    ASSERT_TRUE(msSecureDoc().loadXML("<Catalog/>"));
    frmMain().abortOperation = true;
    frmMain().hFile = "March 2007";
    ResetSharedState();
    EXPECT_FALSE(frmMain().abortOperation);
    EXPECT_EQ(frmMain().hFile, "");
    EXPECT_TRUE(msSecureDoc().documentElement().isNone());
    EXPECT_TRUE(zarbSecureDoc().documentElement().isNone());
}

}  // namespace
