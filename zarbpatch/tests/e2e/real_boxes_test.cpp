// ZarbPatch as a person meets it: no dialog script, so every window and box
// is really drawn and waits; the test plays the person from outside with
// real clicks and key presses, and looks at the boxes on the screen.
#include "program_fixture.h"

#include "simwin/gui_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zarbpatch::test_support;
using namespace simwin::testing;

// Button middles in the windows' own layout (twips / 15 = pixels; without a
// window manager a window's X rectangle is its client area): "I Accept" at
// 2325,4995 twips, 1500 x 435; "Verify" at 6330,3870, 1335 x 435.
const wxPoint kAccept(155 + 50, 333 + 14);
const wxPoint kVerify(422 + 44, 258 + 14);

TEST_F(ZarbPatchProgram, VerifySummaryIsARealBoxWithoutAnIcon) {
    if (!haveTool("xdotool") || !haveTool("import"))
        GTEST_SKIP() << "xdotool and ImageMagick drive and photograph the windows (./scripts/setup installs them)";
    // No script: the boxes wait for a person.
    HostProgram program({binDir() + "/simwin", "run", "--cwd", "C:\\", "--", std::string("\"") + kProgram + "\""},
                        {"SIMWIN_UI_SCRIPT="});
    ASSERT_TRUE(program.started());
    const auto running = [&] { return program.running(); };

    // Each window is acted on once it is drawn and still, as a person would.
    const std::string agreement = waitForWindow("End User License Agreement", {}, running);
    ASSERT_FALSE(agreement.empty()) << program.standardError();
    ASSERT_FALSE(windowScreenshot(agreement, machine.root() + "/agreement.png").empty());
    clickAt(agreement, kAccept);
    const std::string main = waitForWindow("ZARBDST", {}, running);
    ASSERT_FALSE(main.empty()) << program.standardError();
    ASSERT_FALSE(windowScreenshot(main, machine.root() + "/main.png").empty());
    clickAt(main, kVerify);

    // The summary box bears the main window's title.
    const std::string box = waitForWindow("ZARBDST", {main}, running);
    ASSERT_FALSE(box.empty()) << "no summary box; the program said: " << program.standardError();
    const std::string shot = windowScreenshot(box, artefactDir() + "/zarbpatch_verify_summary.png");
    ASSERT_FALSE(shot.empty());
    RecordProperty("screenshot", shot);
    // A box asked for without an icon: none of the icons anywhere, and only
    // black and greys (text, frame, button), so nothing red.
    for (long icon : {wxICON_ERROR, wxICON_WARNING, wxICON_INFORMATION, wxICON_QUESTION}) {
        SCOPED_TRACE(icon);
        EXPECT_EQ(findPicture(shot, messageBoxIcon(icon)), wxPoint(-1, -1)) << shot;
    }
    const PixelCensus census = pixelCensus(shot);
    EXPECT_EQ(census.red, 0) << shot;
    EXPECT_EQ(census.coloured, 0) << shot;

    typeKeys(box, {"Return"});
    ASSERT_TRUE(waitForWindowGone(box)) << "Return did not answer the box";
    ASSERT_TRUE(running()) << program.standardError();
    EXPECT_EQ(visibleWindows("ZARBDST"), std::vector<std::string>{main});
    ASSERT_TRUE(askToClose(main));
    EXPECT_EQ(program.wait(), 0u) << program.standardError();
    EXPECT_EQ(program.standardError(), "");
    // The same session as the scripted one leaves the same log.
    EXPECT_EQ(machine.readFile(kLog), Expected("expected_session_log.txt"));
}

}  // namespace
