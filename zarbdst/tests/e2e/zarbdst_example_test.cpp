// The paste-ready example examples/zarbdst/run-example, run as a user runs
// it: what it prints is what ZARBDST did on its fresh machine.
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZarbdstExample, UpdatesTheRuleOnWindowsNtAndHandsOverToZarbPatchOnXp) {
    std::string out, err;
    const uint32_t code = simwin::testing::runHost({simwin::testing::sourceDir() + "/examples/zarbdst/run-example"},
                                                   {"QVN_BIN_DIR=" + simwin::testing::binDir()}, &out, &err);
    EXPECT_EQ(code, 0u) << out << err;
    for (const char* expected : {
             "daylight-saving-time rule (simwin tz): begins at 02:0:1:04, ends at 02:0:5:10\n",
             "  CAgreementDlg    End User License Agreement   I Accept     \n"
             "  CDstStatusDlg    ZARBDST                      Update DST   Operating System: Windows NT\n"
             "  wxMessageDialog  ZARBDST                      OK           Update Successfull\n"
             "  CDstStatusDlg    ZARBDST                      close        Operating System: Windows NT\n",
             "  test.bat\n"
             "  \"C:\\Program Files\\Zarb DST\\patches\\timezone.exe\" /g\n"
             "  \"C:\\Program Files\\Zarb DST\\patches\\timezone.exe\" /s 02:0:2:03 02:0:1:11\n"
             "  \"C:\\Program Files\\Zarb DST\\patches\\timezone.exe\" /g\n",
             "== The rule after the update (simwin tz)\n  begins at 02:0:2:03, ends at 02:0:1:11\n",
             "  windows and boxes shown: 0\n  started: test.bat ZarbPatch.exe\n",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n---\n" << out;
    }
}

}  // namespace
