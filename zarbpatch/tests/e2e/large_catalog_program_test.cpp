// ZarbPatch end to end on a catalog of real size: 2,000 bulletins, one patch
// each with one file change each on the machine's program files, verified
// through the program under a dialog script. The summary counts every
// patch; the time of the run is printed, never judged (the benchmark
// BM_ZarbPatchVerify measures the growth).
#include "large_medium.h"
#include "program_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace zarbpatch::test_support;

TEST_F(ZarbPatchProgram, VerifiesACatalogOfTwoThousandBulletins) {
    LargeMedium medium;
    medium.bulletins = 2000;
    medium.folders = 10;
    ASSERT_TRUE(medium.WriteProgramFiles());
    machine.writeFile("C:\\ZarbMedia\\Data\\patchScript.xml", medium.Script());
    machine.writeFile("C:\\ZarbMedia\\Data\\mssecure.xml", medium.Catalog());
    machine.writeFile("C:\\ZarbMedia\\Data\\zarbsecure.xml", "<?xml version=\"1.0\"?>\n<BulletinDatastore/>\n");

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run("End User License Agreement => I Accept\n"
                  "once window ZARBDST => Verify\n"
                  "once window ZARBDST => close\n"),
              0u)
        << output;
    std::printf("[ timing   ] 2,000 bulletins verified through the program in %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    const Strings journal = Journal();
    ASSERT_EQ(journal.size(), 4u) << output;
    EXPECT_EQ(journal[2], "wxMessageDialog|ZARBDST|default:OK|" + medium.Counts("\n") +
                              "Status: As of March 7, 2007 this machine is NOT patched.\n\n"
                              "If you have already patched your system with this version of ZARBDST\n"
                              "and still receive this message, contact the Halvorn System Support Center");
    const std::string report = machine.readFile(kReport);
    EXPECT_NE(report.find("Installed Patches (1800)\r\r\n-----------------\r\r\n  MS00000 (" +
                          LargeMedium::Installer(0) + ")\r\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("Missing Patches (200)\r\r\n-----------------\r\r\n  MS00009 (" + LargeMedium::Installer(9) +
                          ")\r\r\n"),
              std::string::npos);
}

}  // namespace
