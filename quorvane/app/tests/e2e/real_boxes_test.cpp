// Quorvane as a person meets it: no dialog script, so its boxes are really
// drawn and wait; the test answers them from outside with real key presses
// and looks at them on the screen.
#include "simwin/files.h"
#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/test_display.h"
#include "simwin/test_machine.h"

#include "product_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace simwin::testing;
using quorvane::app_test::App;
using quorvane::app_test::EncryptedPasswordSwitch;
using quorvane::app_test::Installer;
using quorvane::app_test::Product;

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

// A long box on the smallest screen the programs are made for: a product
// whose password is stored encrypted, started without the key. Its message
// is one line wider than an 800x600 screen; the box breaks it into lines
// and shows it whole.
TEST(QuorvaneRealBoxes, TheKeyErrorBoxFitsAnEightHundredBySixHundredScreen) {
    if (!haveTool("xdotool") || !haveTool("import"))
        GTEST_SKIP() << "xdotool and ImageMagick drive and photograph the windows (./scripts/setup installs them)";
    const wxSize screen(800, 600);
    TestDisplay display(screen.x, screen.y);
    ASSERT_TRUE(display.running()) << display.error();
    TempMachine machine;
    ASSERT_TRUE(simwin::createDirectory("C:\\media"));
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\media"));
    machine.writeFile("C:\\media\\alpha.exe", Installer("alpha", 0), true);
    machine.writeFile("C:\\media\\prod.xml", Product(App("Alpha", "alpha.exe", EncryptedPasswordSwitch())));

    HostProgram program({binDir() + "/quorvane", "/e", "/i", "prod.xml"},
                        {"SIMWIN_UI_SCRIPT=", "QVN_PASSWORD_KEY_FILE=", "DISPLAY=" + display.name()});
    ASSERT_TRUE(program.started());
    const std::string box = waitForWindow("Quorvane Error", {}, [&] { return program.running(); });
    ASSERT_FALSE(box.empty()) << "no box; the program said: " << program.standardError();
    const std::string shot = windowScreenshot(box, artefactDir() + "/quorvane_key_error_800x600.png");
    ASSERT_FALSE(shot.empty());
    RecordProperty("screenshot", shot);
    // The whole screen, to see the box where a person would.
    screenshot(artefactDir() + "/quorvane_key_error_800x600_screen.png");

    // Without a window manager the box is where the program put it, in the
    // middle of the screen. wx makes no window larger than the screen: a
    // box whose text is too wide comes out exactly as wide as the screen,
    // its text cut at the right edge ("... that holds the 32-"). One that
    // fits is narrower.
    const wxRect rect = windowRect(box);
    const wxRect whole(wxPoint(0, 0), screen);
    EXPECT_TRUE(whole.Contains(rect)) << "the box (" << rect.x << ", " << rect.y << ", " << rect.width << " x "
                                      << rect.height << ") leaves the screen; " << shot;
    EXPECT_LT(rect.width, screen.x) << "the box fills the screen's width and cuts its text; " << shot;
    EXPECT_NE(findPicture(shot, messageBoxIcon(wxICON_ERROR)), wxPoint(-1, -1)) << shot;

    typeKeys(box, {"Return"});
    ASSERT_TRUE(waitForWindowGone(box)) << "Return did not answer the box";
    EXPECT_EQ(program.wait(), kStartFailed) << program.standardError();
    EXPECT_EQ(program.standardError(), "");
}

}  // namespace
