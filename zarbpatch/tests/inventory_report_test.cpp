// The inventory report for a fixed clock, compared byte for byte with the
// stored expected files (tests/fixtures/inventory_report_*.txt).
#include "inventory_report.h"

#include "data_files.h"
#include "shared_state.h"
#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/test_machine.h"
#include "zarbpatch_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace zarbpatch;
using simwin::testing::TempMachine;

std::string expected(const std::string& name) {
    std::ifstream in(simwin::testing::sourceDir() + "/zarbpatch/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        frmMain().hFile = "March 7, 2007";
        simwin::setSetting("clock", "2007-03-07T09:05:01");
        ASSERT_EQ(simwin::createFolder(kWorkFolder), simwin::ERROR_SUCCESS);
    }
    void TearDown() override { ResetSharedState(); }
    TempMachine m;
};

TEST_F(Report, EverySectionByteForByte) {
    XmlDocument inventory;
    NewInventory(inventory);
    // Added out of section order: the report keeps its own order.
    AddInventoryEntry(inventory, InventoryStatus::StatusUnknown, "MS06-003", "unknown-KB1.exe");
    AddInventoryEntry(inventory, InventoryStatus::Missing, "MS06-001", "Caf\xc3\xa9-KB912919.exe");
    AddInventoryEntry(inventory, InventoryStatus::Installed, "MS04-011", "WindowsXP-KB835732-x86-ENU.exe");
    AddInventoryEntry(inventory, InventoryStatus::NotApplicable, "MS04-012", "Windows2000-KB828741-x86-ENU.EXE");
    AddInventoryEntry(inventory, InventoryStatus::Installed, "MS05-001", "KB890175.exe");
    AddInventoryEntry(inventory, InventoryStatus::Missing, "MS06-002", "");  // empty installer name: ()
    const std::string before = inventory.documentElement().xml();
    WriteInventoryReport(inventory);
    EXPECT_EQ(InventoryReportPath(), "C:\\ZARBDST\\patch_inventory_03_07_2007.txt");
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\patch_inventory_03_07_2007.txt"), expected("inventory_report_full.txt"));
    EXPECT_EQ(inventory.documentElement().xml(), before) << "the inventory is only read";
}

TEST_F(Report, TwoRunsOfADayShareAFileTheNextDayStartsAnother) {
    XmlDocument inventory;
    NewInventory(inventory);
    AddInventoryEntry(inventory, InventoryStatus::Installed, "MS04-011", "WindowsXP-KB835732-x86-ENU.exe");
    simwin::setSetting("clock", "2007-03-07T23:59:59");
    WriteInventoryReport(inventory);
    WriteInventoryReport(inventory);
    const std::string one = expected("inventory_report_all_installed.txt");
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\patch_inventory_03_07_2007.txt"), one + one)
        << "no Status Unknown section when nothing is unknown";

    simwin::setSetting("clock", "2007-03-08T00:00:01");
    WriteInventoryReport(inventory);
    EXPECT_EQ(m.readFile("C:\\ZARBDST\\patch_inventory_03_07_2007.txt"), one + one) << "yesterday's file unchanged";
    const std::string next = m.readFile("C:\\ZARBDST\\patch_inventory_03_08_2007.txt");
    EXPECT_EQ(next.substr(0, next.find('\r')), "3/8/2007 12:00:01 AM");
    EXPECT_EQ(next.substr(next.find('\n') + 1), one.substr(one.find('\n') + 1));
}

TEST_F(Report, UnverifiablePatchesAreNotCountedMissing) {
    XmlDocument inventory;
    NewInventory(inventory);
    AddInventoryEntry(inventory, InventoryStatus::StatusUnknown, "MS06-003", "a.exe");
    AddInventoryEntry(inventory, InventoryStatus::StatusUnknown, "MS06-004", "b.exe");
    WriteInventoryReport(inventory);
    const std::string text = m.readFile("C:\\ZARBDST\\patch_inventory_03_07_2007.txt");
    EXPECT_NE(text.find("Missing Patches (0)\r\r\n-----------------\r\r\n  There are no missing patches detected\r\r\n"
                        "\r\r\nStatus Unknown (2)\r\r\n-----------------\r\r\n  MS06-003 (a.exe)\r\r\n"
                        "  MS06-004 (b.exe)\r\r\n"),
              std::string::npos)
        << text;
    const std::string last = "  MS06-004 (b.exe)\r\r\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << "no blank line after the last section";
}

TEST_F(Report, AMissingWorkFolderIsTheCallersError) {
    ASSERT_EQ(simwin::removeFolder(kWorkFolder), simwin::ERROR_SUCCESS);
    XmlDocument inventory;
    NewInventory(inventory);
    try {
        WriteInventoryReport(inventory);
        ADD_FAILURE() << "a report written without its folder";
    } catch (const ZarbPatchError& e) {
        EXPECT_EQ(e.number(), kErrPathNotFound);
        EXPECT_EQ(e.description(), "Path not found");
    }
}

}  // namespace
