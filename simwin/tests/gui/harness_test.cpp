// The GUI test harness itself: asserts, log messages, the per-test script,
// waiting helpers and the watchdog.

#include "simwin/dialog_hook.h"
#include "simwin/gui_testing.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace simwin::testing;

TEST(Harness, WxAssertBecomesATestFailure) {
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("deliberate check"), "deliberate check");
    // The toolkit's own checks are caught the same way.
    EXPECT_NONFATAL_FAILURE(
        {
            wxDialog dialog(nullptr, wxID_ANY, "Never shown");
            dialog.EndModal(wxID_OK);
        },
        "EndModal");
}

TEST(Harness, WxAssertStaysATestFailureWhenTheCodeUnderTestInstallsTheHook) {
    // As every program's start does; the tests' handler must not give way to
    // the programs' one.
    simwin::installDialogHook();
    EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("after the hook"), "after the hook");
}

TEST(Harness, LogMessagesGoToStderrWithoutAWindow) {
    ::testing::internal::CaptureStderr();
    wxLogError("Disk C: is full");
    wxLog::FlushActive();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Disk C: is full"), std::string::npos) << err;
    pumpEvents(50);
    EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
}

TEST(Harness, ATestMayLeaveAScriptBehind) {
    TempMachine machine;
    setDialogScript("* => No\n");
    EXPECT_EQ(wxMessageBox("q", "Leftover", wxYES_NO), wxNO);
}

TEST(Harness, EveryTestStartsWithTheBaselineScript) {
    TempMachine machine;
    // Whatever an earlier test set or cleared, this one starts with the
    // empty baseline: scripted, nothing matches, defaults answer.
    EXPECT_TRUE(simwin::dialogScriptActive());
    EXPECT_EQ(wxMessageBox("q", "Leftover", wxYES_NO), wxYES);
    const auto entries = simwin::readUiJournal();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].answer, "default:Yes");
}

TEST(Harness, ClearedScriptLetsDialogsShow) {
    clearDialogScript();
    EXPECT_FALSE(simwin::dialogScriptActive());
    setDialogScript("");
    EXPECT_TRUE(simwin::dialogScriptActive());
}

TEST(Harness, WaitForSeesChangesMadeByEvents) {
    bool done = false;
    wxTheApp->CallAfter([&] { done = true; });
    EXPECT_TRUE(waitFor([&] { return done; }, 2000));
}

// What comes later than the wait's time still ends it: the time only makes
// a note on stderr.
TEST(Harness, WaitForWaitsPastItsTimeAndSaysSo) {
    bool done = false;
    wxTimer later;
    later.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { done = true; });
    later.StartOnce(100);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(waitFor([&] { return done; }, 10));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(done);
    EXPECT_NE(err.find("waitFor: still waiting after 10 ms"), std::string::npos) << err;
}

TEST(Harness, FindsWindowsByNameAndClicksOnlyUsableButtons) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Finder");
    auto* text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_TXT");
    auto* button =
        new wxButton(frame, wxID_ANY, "Press", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_BTN_PRESS");
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    EXPECT_EQ(findChild<wxTextCtrl>(frame, "ID_TXT"), text);
    EXPECT_EQ(findChild<wxTextCtrl>(frame, "ID_BTN_PRESS"), nullptr);  // wrong type
    EXPECT_EQ(findWindowByName(frame, "missing"), nullptr);
    EXPECT_EQ(findWindowByName(frame, "frame"), frame);

    EXPECT_TRUE(clickButton(button));
    button->Disable();
    EXPECT_FALSE(clickButton(button));
    EXPECT_EQ(clicks, 1);
    frame->Destroy();
    pumpEvents(20);
}

TEST(Harness, RealMouseClickReachesAButton) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Mouse", wxPoint(50, 50), wxSize(200, 120));
    auto* button = new wxButton(frame, wxID_ANY, "Press me");
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    frame->Show();
    ASSERT_TRUE(waitFor([&] { return button->IsShownOnScreen(); }));
    pumpEvents(100);
    mouseClick(button);
    EXPECT_TRUE(waitFor([&] { return clicks == 1; }, 3000));
    frame->Destroy();
    pumpEvents(20);
}

TEST(Harness, ScreenshotWritesAPngOrSaysItCannot) {
    TempMachine machine;
    const std::string path = machine.root() + "/shots/screen.png";
    const std::string written = screenshot(path, wxRect(0, 0, 64, 32));
    if (!haveTool("import") && !(haveTool("xwd") && haveTool("convert"))) {
        EXPECT_EQ(written, "");
        GTEST_SKIP() << "no screenshot tools (ImageMagick's import, or xwd and convert): "
                        "only the empty answer was checked; ./scripts/setup installs them";
    }
    ASSERT_EQ(written, path);
    std::ifstream png(path, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    std::string size;
    ASSERT_EQ(runTool({"identify", "-format", "%wx%h", path}, &size), 0);
    EXPECT_EQ(size, "64x32");

    const std::string kept = keepArtefact(path, "harness-screen.png");
    ASSERT_EQ(kept, artefactDir() + "/harness-screen.png");
    size.clear();
    ASSERT_EQ(runTool({"identify", "-format", "%wx%h", kept}, &size), 0);
    EXPECT_EQ(size, "64x32");
}

// Run only as a child of the watchdog test below: hangs on a real dialog.
TEST(WatchdogVictim, HangsOnARealDialog) {
    if (!std::getenv("SIMWIN_GUI_TEST_HANG")) GTEST_SKIP() << "runs only inside the watchdog test";
    clearDialogScript();
    wxMessageBox("Nobody will answer this.", "Hanging box", wxOK);
}

TEST(Harness, WatchdogEndsATestThatStopsMoving) {
    TempMachine machine;
    std::string out, err;
    // The child's artefacts (the screen when it gave up) land in this machine.
    const uint32_t code =
        runHost({"/proc/self/exe", "--gtest_filter=WatchdogVictim.*"},
                {"SIMWIN_GUI_TEST_HANG=1", "QVN_GUI_WATCHDOG=2", "QVN_BIN_DIR=" + machine.root() + "/bin"}, &out, &err);
    EXPECT_NE(code, 0u);
    EXPECT_NE(err.find("GUI test watchdog: \"WatchdogVictim.HangsOnARealDialog\" made no progress "
                       "for 2 s"),
              std::string::npos)
        << err;
    EXPECT_EQ(out.find("[       OK ]"), std::string::npos) << out;
    if (haveTool("import")) {
        EXPECT_NE(err.find("The screen at that moment: " + machine.root() + "/screenshots/watchdog.png"),
                  std::string::npos)
            << err;
    }
}

}  // namespace
