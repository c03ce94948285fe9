// Quorvane as a person meets it: no dialog script, so its boxes are really
// drawn and wait; the test answers them from outside with real key presses
// and looks at them on the screen.
#include "simwin/files.h"
#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace simwin::testing;

constexpr uint32_t kStartFailed = 0xFFFFFFFF;  // -1

TEST(QuorvaneRealBoxes, AStartErrorIsARealBoxWithTheErrorIcon) {
    if (!haveTool("xdotool") || !haveTool("import"))
        GTEST_SKIP() << "xdotool and ImageMagick drive and photograph the windows (./scripts/setup installs them)";
    TempMachine machine;
    ASSERT_TRUE(simwin::createDirectory("C:\\media"));
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
    // A file where the work folder belongs: the start fails with a box.
    machine.writeFile("C:\\QVN", "not a folder");

    HostProgram program({binDir() + "/quorvane"}, {"SIMWIN_UI_SCRIPT="});
    ASSERT_TRUE(program.started());
    const std::string box = waitForWindow("Quorvane Error", {}, [&] { return program.running(); });
    ASSERT_FALSE(box.empty()) << "no box; the program said: " << program.standardError();
    const std::string shot = windowScreenshot(box, artefactDir() + "/quorvane_start_error.png");
    ASSERT_FALSE(shot.empty());
    RecordProperty("screenshot", shot);
    // The error icon stands left of the text, and no other icon.
    const wxPoint icon = findPicture(shot, messageBoxIcon(wxICON_ERROR));
    EXPECT_NE(icon, wxPoint(-1, -1)) << shot;
    EXPECT_LT(icon.x, 40) << shot;
    EXPECT_EQ(findPicture(shot, messageBoxIcon(wxICON_WARNING)), wxPoint(-1, -1)) << shot;
    EXPECT_GT(pixelCensus(shot).red, 100) << shot;

    typeKeys(box, {"Return"});
    ASSERT_TRUE(waitForWindowGone(box)) << "Return did not answer the box";
    EXPECT_EQ(program.wait(), kStartFailed) << program.standardError();
    EXPECT_EQ(program.standardError(), "");
}

}  // namespace
