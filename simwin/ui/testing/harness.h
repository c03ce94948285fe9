// State shared by the GUI test main and the test helpers.
#pragma once

#include <string>

namespace simwin::testing::detail {

// A private folder of this test process (scripts, a machine folder when none
// was given), made on first use and removed by removeHarnessDir().
std::string harnessDir();
void removeHarnessDir();

// The script every test starts with: the one SIMWIN_UI_SCRIPT named when the
// binary started, or an empty one.
void captureBaselineDialogScript();
void restoreBaselineDialogScript();

}  // namespace simwin::testing::detail
