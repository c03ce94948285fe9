// The start and end of ZarbPatch apart from its windows.
#include "startup.h"

#include "shared_state.h"
#include "zarbpatch_error.h"

#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace zarbpatch;

TEST(Startup, TheUnsupportedSystemBoxNamesTheServicePackOrItsAbsence) {
    EXPECT_EQ(UnsupportedOSMessage("Not Supported", "Gold"), "Not Supported Gold not supported");
    EXPECT_EQ(UnsupportedOSMessage("Error", "Service Pack 1"), "Error Service Pack 1 not supported");
    EXPECT_EQ(UnsupportedOSMessage("Unknown", ""), "Unknown (no service pack) not supported");
}

TEST(Startup, TheProgramFolderBecomesTheCurrentFolder) {
    simwin::testing::TempMachine machine;
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\"));
    MakeProgramFolderCurrent();
    const std::string program = simwin::getModuleFileName();
    EXPECT_EQ(simwin::getCurrentDirectory() + "\\", program.substr(0, program.rfind('\\') + 1));
    EXPECT_TRUE(simwin::fileExists(program.substr(program.rfind('\\') + 1))) << "the program is beside us";
}

TEST(Startup, UnloadWritesTwoCarriageReturnsIntoTheLog) {
    simwin::testing::TempMachine machine;
    ResetSharedState();
    ASSERT_EQ(simwin::createFolder(kWorkFolder), simwin::ERROR_SUCCESS);
    frmMain().contentVersion = "2007.03";
    machine.writeFile("C:\\ZARBDST\\2007.03.txt", "ZARBDST 2007.03\r\r\n");
    WriteUnloadLines();
    EXPECT_EQ(machine.readFile("C:\\ZARBDST\\2007.03.txt"), "ZARBDST 2007.03\r\r\n\r\r\n\r\r\n");
    EXPECT_THROW(WriteLog("closed again"), ZarbPatchError);
    ResetSharedState();
}

TEST(Startup, RunTimeErrorsAreReportedWithTheirNumber) {
    EXPECT_EQ(RuntimeErrorText(ZarbPatchError(kErrFileNotFound, "File not found")),
              "Run-time error '53':\r\rFile not found");
    EXPECT_EQ(RuntimeErrorText(std::runtime_error("out of order")), "Run-time error:\r\rout of order");
}

}  // namespace
