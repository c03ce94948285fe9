// ZarbPatch's main window: its layout, the verification click with its
// summary box, the progress display, and what a run takes away while it
// lasts (buttons, close command) and gives back afterwards.
#include "window_fixture.h"

#include "simwin/window_manager.h"

#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <functional>

namespace {

using namespace zarbpatch;
using namespace zarbpatch::test_support;
using simwin::testing::clickButton;
using simwin::testing::setDialogScript;

const std::string kSummary =
    "Total Patches: 16\nInstalled Patches: 4\nNon-Applicable Patches: 5\nMissing Patches: 7\n"
    "Status: As of March 7, 2007 this machine is NOT patched.\n\n"
    "If you have already patched your system with this version of ZARBDST\n"
    "and still receive this message, contact the Halvorn System Support Center";

TEST_F(MainWindowTest, LayoutAsDesigned) {
    EXPECT_EQ(Utf8(window->GetTitle()), "ZARBDST");
    EXPECT_EQ(window->GetClientSize(), wxSize(527, 295));  // 7905 x 4425 twips
    EXPECT_EQ(window->Image1->GetSize(), wxSize(244, 44));
    EXPECT_TRUE(window->Image1->GetBitmap().IsOk());
    EXPECT_EQ(window->Shape2->GetSize(), wxSize(467, 20));  // 7000 x 300 twips
    EXPECT_EQ(Utf8(window->Frame1->GetLabel()), "System Info");
    EXPECT_EQ(Utf8(window->Frame2->GetLabel()), "CD Info");
    EXPECT_EQ(Utf8(window->frameProgress->GetLabel()), "Progress");
    EXPECT_EQ(Utf8(window->Label1->GetLabelText()), "Operating System:");
    EXPECT_EQ(Utf8(window->Label3->GetLabelText()), "Service Pack:");
    EXPECT_EQ(Utf8(window->Label6->GetLabelText()), "Software Version:");
    EXPECT_EQ(Utf8(window->Label4->GetLabelText()), "Content Version:");
    EXPECT_EQ(Utf8(window->lbl_SoftwareVersion->GetLabelText()), "2.5");
    EXPECT_EQ(window->Shape2->BarWidth(), 15);
    EXPECT_TRUE(window->btnPatch->IsShown());
    EXPECT_TRUE(window->btnVerify->IsShown());
    EXPECT_FALSE(window->btnClose->IsShown());
    EXPECT_EQ(window->btnClose->GetPosition(), window->btnPatch->GetPosition()) << "Close lies under Patch";
    EXPECT_LT(window->btnPatch->GetPosition().x, window->btnVerify->GetPosition().x);
    EXPECT_EQ(window->btnPatch->GetPosition().y, window->btnVerify->GetPosition().y);
    EXPECT_TRUE(CloseCommandOffered(window));

    // The keyboard: Patch first, then Verify.
    window->btnPatch->SetFocus();
    simwin::testing::pumpEvents(50);
    window->btnPatch->Navigate();
    simwin::testing::pumpEvents(50);
    EXPECT_EQ(wxWindow::FindFocus(), window->btnVerify);
}

TEST_F(MainWindowTest, VerifyShowsTheSummaryAndTheProgress) {
    setDialogScript("ZARBDST => OK\n");
    ASSERT_TRUE(clickButton(window->btnVerify));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kSummary});
    EXPECT_EQ(PatchList(), (std::vector<std::string>{"MS06-004", "MS06-005", "MS06-009", "MS06-011", "MS06-013",
                                                     "MS06-014", "MS06-015"}));
    EXPECT_EQ(Utf8(window->lbl_Status->GetLabelText()), "Verifying MS06-016 (KB900016.exe)");
    EXPECT_EQ(Utf8(window->lbl_Progress->GetLabelText()), "Verified 16 patches");
    EXPECT_EQ(window->Shape2->BarWidth(), 7000);
    EXPECT_TRUE(window->btnPatch->IsShown()) << "patches are missing";
    EXPECT_FALSE(window->btnClose->IsShown());
    EXPECT_TRUE(window->btnPatch->IsEnabled() && window->btnVerify->IsEnabled() && window->btnClose->IsEnabled());
    EXPECT_TRUE(CloseCommandOffered(window));
    EXPECT_FALSE(window->Running());
    EXPECT_TRUE(simwin::fileExists("C:\\ZARBDST\\patch_inventory_03_07_2007.txt"));

    simwin::testing::pumpEvents(200);
    const std::string shot = simwin::testing::screenshot(simwin::testing::artefactDir() + "/zarbpatch_main_window.png",
                                                         window->GetScreenRect());
    if (shot.empty()) GTEST_SKIP() << "no screenshot tools";
    EXPECT_GT(simwin::testing::colourCount(shot), 10);
    // The bar fills the track in its own colour.
    const wxPoint track = window->Shape2->GetScreenPosition() - window->GetScreenPosition();
    EXPECT_EQ(PixelColour(shot, track.x + 233, track.y + 10), "srgb(86,107,123)");
    std::printf("main window screenshot: %s\n", shot.c_str());
}

TEST_F(MainWindowTest, TheBarIsDrawnOverTheTrackInTwips) {
    window->SetProgressWidth(3500);
    EXPECT_EQ(window->Shape2->BarWidth(), 3500);
    simwin::testing::pumpEvents(100);
    const wxRect area = window->Shape2->GetScreenRect();
    const std::string shot =
        simwin::testing::screenshot(simwin::testing::artefactDir() + "/zarbpatch_progress_half.png", area);
    if (shot.empty()) GTEST_SKIP() << "no screenshot tools";
    EXPECT_EQ(PixelColour(shot, 100, 10), "srgb(86,107,123)");  // the bar: 233 pixels
    EXPECT_EQ(PixelColour(shot, 230, 10), "srgb(86,107,123)");
    EXPECT_EQ(PixelColour(shot, 236, 10), "srgb(238,241,244)");  // the track
    EXPECT_EQ(PixelColour(shot, 400, 10), "srgb(238,241,244)");
    EXPECT_EQ(PixelColour(shot, 466, 10), "srgb(224,224,224)");  // its border
}

TEST_F(MainWindowTest, ARunTakesButtonsAndCloseCommandAwayAndGivesThemBack) {
    // A check command that runs until the test has looked at the window
    // five times and the window's own timer has run: the run lets events
    // through meanwhile, and a timer looks at the window and tries to close
    // it.
    const std::string go = machine.host("C:\\ZarbMedia\\patches") + "/go";
    machine.writeFile("C:\\ZarbMedia\\patches\\qfecheck.exe",
                      "#!/bin/sh\nwhile [ ! -e '" + go +
                          "' ]; do sleep 0.02; done\n"
                          "printf '\\r\\n%s installed\\r\\n' \"$1\"\n",
                      true);
    setDialogScript("ZARBDST => OK\n");
    window->frameProgress->SetLabel("Idle");
    struct Sample {
        bool running, patch, verify, close, closeCommand;
    };
    std::vector<Sample> samples;
    int closeAttempts = 0;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!window) return;
        samples.push_back({window->Running(), window->btnPatch->IsEnabled(), window->btnVerify->IsEnabled(),
                           window->btnClose->IsEnabled(), CloseCommandOffered(window)});
        if (window->Running() && closeAttempts == 0) {
            ++closeAttempts;
            window->Close();  // what the close box does
        }
        // Done once the window's own timer has run too.
        if (samples.size() >= 5 && window->frameProgress->GetLabel() == "Progress") std::ofstream(go).flush();
    });
    look.Start(100);
    ASSERT_TRUE(clickButton(window->btnVerify));
    look.Stop();

    ASSERT_TRUE(window) << "the window was closed during the run";
    EXPECT_EQ(closeAttempts, 1);
    ASSERT_GE(samples.size(), 5u);
    for (const Sample& s : samples) {
        EXPECT_TRUE(s.running);
        EXPECT_FALSE(s.patch || s.verify || s.close) << "a button stayed enabled during the run";
        EXPECT_FALSE(s.closeCommand) << "the close command stayed during the run";
    }
    EXPECT_EQ(Utf8(window->frameProgress->GetLabel()), "Progress") << "the timer ran during the run";
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(window->btnPatch->IsEnabled() && window->btnVerify->IsEnabled() && window->btnClose->IsEnabled());
    EXPECT_TRUE(CloseCommandOffered(window));
    EXPECT_FALSE(window->Timer1.IsRunning());

    // Idle again: the close command works and the unload step writes its
    // two lines into the log.
    OpenLog();
    WriteLog("before close");
    CloseLog();
    window->Close();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return !window; }));
    const std::string log = machine.readFile("C:\\ZARBDST\\2007.03 (Q1).txt");
    EXPECT_EQ(log.substr(log.size() - 20), "before close\r\n\r\r\n\r\r\n");
}

TEST_F(MainWindowTest, ASecondVerificationReplacesSummaryAndPatchList) {
    setDialogScript("ZARBDST => OK\n");
    ASSERT_TRUE(clickButton(window->btnVerify));
    const XmlNodeList first = *zarbpatch::frmMain().patchList;

    // With catalogs that know nothing, nothing can be verified.
    machine.writeFile("C:\\ZarbMedia\\Data\\mssecure.xml", "<BulletinDatastore/>");
    machine.writeFile("C:\\ZarbMedia\\Data\\zarbsecure.xml", "<BulletinDatastore/>");
    ASSERT_TRUE(clickButton(window->btnVerify));
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], kSummary);
    EXPECT_EQ(boxes[1].substr(0, boxes[1].find("Status")),
              "Total Patches: 16\nInstalled Patches: 0\nNon-Applicable Patches: 0\nMissing Patches: 16\n");
    EXPECT_EQ(PatchList().size(), 16u);
    EXPECT_EQ(first.length(), 7) << "the first list is not changed by the second run";

    // A run that ends on an error leaves no list and an empty summary box.
    machine.writeFile("C:\\ZarbMedia\\Data\\mssecure.xml",
                      "<BulletinDatastore><Patch PatchName=\"KB900004.exe\"><AffectedProduct/></Patch>"
                      "</BulletinDatastore>");
    ASSERT_TRUE(clickButton(window->btnVerify));
    const std::vector<std::string> after = Boxes();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2].rfind("VerifyPatches: ", 0), 0u) << after[2];
    EXPECT_EQ(after[3], "");
    EXPECT_FALSE(zarbpatch::frmMain().patchList.has_value());
}

TEST_F(MainWindowTest, WhenEverythingIsInstalledCloseTakesThePlaceOfPatch) {
    machine.writeFile("C:\\ZarbMedia\\Data\\patchScript.xml",
                      "<PatchScript><Bulletin BulletinID=\"MS06-001\"><OS ver=\"Windows XP\" sp=\"Service Pack 2\">"
                      "<patch><exe>KB900001.exe</exe></patch></OS></Bulletin></PatchScript>");
    setDialogScript("ZARBDST => OK\n");
    ASSERT_TRUE(clickButton(window->btnVerify));
    EXPECT_EQ(Boxes().back().substr(Boxes().back().find("Status")),
              "Status: As of March 7, 2007 all approved and applicable patches are installed");
    EXPECT_FALSE(window->btnPatch->IsShown());
    EXPECT_TRUE(window->btnClose->IsShown());

    // Close closes the window, with the unload lines.
    ASSERT_TRUE(clickButton(window->btnClose));
    ASSERT_TRUE(simwin::testing::waitFor([&] { return !window; }));
    const std::string log = machine.readFile("C:\\ZARBDST\\2007.03 (Q1).txt");
    EXPECT_EQ(log.substr(log.size() - 6), "\r\r\n\r\r\n");
}

// Under a window manager, as a person meets the window: Tab goes round the
// controls that are shown and enabled, and each one it reaches shows its
// focus (the control looks different once it has it). The screenshots of
// every stop are kept.
TEST_F(MainWindowTest, EveryTabStopShowsItsFocus) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    struct Case {
        const char* name;
        bool patchShown;  // after a verification that finds nothing missing,
                          // Close takes the place of Patch
        std::vector<const char*> stops;
    };
    for (const Case& c :
         {Case{"patch", true, {"btnVerify", "btnPatch"}}, Case{"close", false, {"btnVerify", "btnClose"}}}) {
        SCOPED_TRACE(c.name);
        window->SetPatchButtonVisible(c.patchShown);
        window->SetCloseButtonVisible(!c.patchShown);
        window->Raise();
        ASSERT_TRUE(simwin::testing::waitFor([&] { return window->IsActive(); })) << "the window never got the focus";
        (c.patchShown ? window->btnPatch : window->btnClose)->SetFocus();
        simwin::testing::pumpEvents(200);

        // The client area on the screen (the window manager's frame aside).
        const wxRect area(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
        const std::string folder = simwin::testing::artefactDir();
        auto shoot = [&](const std::string& name) {
            return simwin::testing::screenshot(folder + "/zarbpatch_main_focus_" + c.name + "_" + name + ".png", area);
        };
        std::string before = shoot("start");
        ASSERT_FALSE(before.empty()) << "no screenshot tools";
        std::vector<std::string> reached;
        wxWindow* focus = wxWindow::FindFocus();
        // One round and one Tab more: back where it began, then on again.
        for (size_t tab = 0; tab <= c.stops.size(); ++tab) {
            wxUIActionSimulator keys;
            keys.Char(WXK_TAB);
            wxWindow* const from = focus;
            simwin::testing::waitFor([&] { return wxWindow::FindFocus() != from; }, 2000);
            simwin::testing::pumpEvents(150);  // drawn
            focus = wxWindow::FindFocus();
            ASSERT_NE(focus, nullptr);
            const std::string name = Utf8(focus->GetName());
            reached.push_back(name);
            EXPECT_EQ(wxGetTopLevelParent(focus), window.get()) << name;
            EXPECT_TRUE(focus->IsShownOnScreen() && focus->IsEnabled()) << name << ": hidden or disabled";
            const std::string after = shoot(std::to_string(tab + 1) + "_" + name);
            // The control that took the focus looks different for it.
            wxRect place = focus->GetScreenRect();
            place.Offset(-area.GetPosition());
            place.Inflate(2);
            place.Intersect(wxRect(area.GetSize()));
            EXPECT_GT(simwin::testing::differingPixels(before, after, place), 0)
                << name << " shows no focus: " << after;
            before = after;
        }
        std::vector<std::string> expected(c.stops.begin(), c.stops.end());
        expected.push_back(expected.front());
        EXPECT_EQ(reached, expected);
    }
}

TEST_F(MainWindowTest, MessageBoxesForTheRuns) {
    // What the installation run will ask: a title of its own, Yes and No,
    // CR breaking the lines.
    setDialogScript("Start Antivirus => No\nReboot Required => OK\n");
    EXPECT_EQ(Window().MessageBox("Antivirus was stopped.\rStart it now?", MessageBoxButtons::YesNo, "Start Antivirus"),
              MessageBoxAnswer::No);
    EXPECT_EQ(ShowMessage("You must restart.\r\nClick OK.", MessageBoxButtons::Ok, "Reboot Required"),
              MessageBoxAnswer::Ok);
    const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].title, "Start Antivirus");
    EXPECT_EQ(journal[0].message, "Antivirus was stopped.\nStart it now?");
    EXPECT_EQ(journal[0].answer, "No");
    EXPECT_EQ(journal[0].controls, "icon=none") << "no icon, as the program's boxes have none";
    EXPECT_EQ(journal[1].message, "You must restart.\nClick OK.");
}

// A caption or a box shows the first 1,000 characters of a longer text,
// then "…": characters, not bytes, so a text in other scripts is cut after
// a whole character, never inside one (which would leave no valid text).
TEST_F(MainWindowTest, LongTextsAreCutAfterTheirThousandthCharacter) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string e = "\xC3\xA9";              // é, two bytes
    const std::string euro = "\xE2\x82\xAC";       // €, three bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // four bytes
    auto times = [](const std::string& character, size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += character;
        return text;
    };
    const std::string a999(999, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"1,000 ASCII characters", std::string(1000, 'a'), std::string(1000, 'a')},
        {"1,001 ASCII characters", std::string(1001, 'a'), std::string(1000, 'a') + ellipsis},
        {"1,000 two-byte characters (2,000 bytes)", times(e, 1000), times(e, 1000)},
        {"1,001 three-byte characters", times(euro, 1001), times(euro, 1000) + ellipsis},
        {"a two-byte character across the 1,000th byte", a999 + e + "b", a999 + e + ellipsis},
        {"a four-byte character as the 1,000th", a999 + smile, a999 + smile},
        {"a four-byte character as the 1,000th, then more", a999 + smile + euro, a999 + smile + ellipsis},
        {"the cut after a four-byte 1,001st", a999 + "b" + smile, a999 + "b" + ellipsis},
    };
    setDialogScript("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->SetStatusText(c.text);
        EXPECT_EQ(Utf8(window->lbl_Status->GetLabelText()), c.shown);
        const size_t before = simwin::readUiJournal().size();
        ShowMessage(c.text, MessageBoxButtons::Ok, "Long");
        const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
        ASSERT_EQ(journal.size(), before + 1);
        EXPECT_EQ(journal.back().message, c.shown);
    }
}

}  // namespace
