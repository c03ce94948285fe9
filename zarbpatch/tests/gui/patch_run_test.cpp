// The Patch button of the main window: the installation run with the
// window's buttons and close command taken away and given back, the
// progress display as it goes, and the missing-file window of a real run
// answered with the real mouse and keyboard.
#include "data_files.h"
#include "frm_missing_file.h"
#include "window_fixture.h"

#include "simwin/process.h"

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

const char* const kLog = "C:\\ZARBDST\\2007.03 (Q1).txt";

std::string Patch(const std::string& bulletin, const std::string& exe, const std::string& more = "") {
    return "<patch BulletinName=\"" + bulletin + "\"><exe>" + exe + "</exe>" + more + "</patch>";
}

// Calls step every 50 ms while a run lets events through. No time ends a
// run that still waits: on a busy machine it only ends later, and one that
// never does is the watchdog's.
class DuringTheRun {
public:
    explicit DuringTheRun(std::function<void()> step) : step_(std::move(step)) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { step_(); });
        timer_.Start(50);
    }
    ~DuringTheRun() { timer_.Stop(); }

private:
    std::function<void()> step_;
    wxTimer timer_;
};

class PatchRunTest : public MainWindowTest {
protected:
    // A stand-in installer in the medium's patches folder.
    void Installer(const std::string& name, const std::string& body = "", int code = 0) {
        machine.writeFile(std::string(kMedium) + "\\patches\\" + name,
                          "#!/bin/sh\n" + body + "\nexit " + std::to_string(code) + "\n", true);
    }
    static void UsePatchList(const std::string& patches) {
        XmlDocument doc;
        ASSERT_TRUE(doc.loadXML("<ROOT>" + patches + "</ROOT>"));
        zarbpatch::frmMain().patchList = PatchListPatches(doc);
    }
    // The installers started, by command line.
    static std::vector<std::string> Started() {
        std::vector<std::string> lines;
        for (const auto& entry : simwin::readProcessJournal()) lines.push_back(entry.commandLine);
        return lines;
    }
    std::string Log() { return machine.readFile(kLog); }
};

TEST_F(PatchRunTest, ThePatchButtonRunsTheInstallationAndHandsTheWindowBack) {
    // a.exe runs until the test has looked at the window five times and
    // the window's own timer has run.
    const std::string go = machine.host(std::string(kMedium) + "\\patches") + "/go";
    Installer("a.exe", "while [ ! -e '" + go + "' ]; do sleep 0.02; done");
    Installer("b.exe");
    UsePatchList(Patch("MS06-001", "a.exe") + Patch("MS06-002", "b.exe", "<switches>/q</switches>"));
    setDialogScript("ZARBDST => OK\n");
    window->frameProgress->SetLabel("Idle");
    struct Sample {
        bool running, patch, verify, close, closeCommand;
        std::string status, progress;
        double bar;
    };
    std::vector<Sample> samples;
    DuringTheRun look([&] {
        if (!window || !window->Running()) return;
        samples.push_back({window->Running(), window->btnPatch->IsEnabled(), window->btnVerify->IsEnabled(),
                           window->btnClose->IsEnabled(), CloseCommandOffered(window),
                           Utf8(window->lbl_Status->GetLabelText()), Utf8(window->lbl_Progress->GetLabelText()),
                           window->Shape2->BarWidth()});
        // Done once the window's own timer has run too.
        if (samples.size() >= 5 && window->frameProgress->GetLabel() == "Progress") std::ofstream(go).flush();
    });
    ASSERT_TRUE(clickButton(window->btnPatch));

    ASSERT_GE(samples.size(), 5u) << "a.exe runs until the fifth look";
    for (const Sample& s : samples) {
        EXPECT_FALSE(s.patch || s.verify || s.close) << "a button stayed enabled during the run";
        EXPECT_FALSE(s.closeCommand) << "the close command stayed during the run";
    }
    const Sample& middle = samples[samples.size() / 2];
    EXPECT_EQ(middle.status, "Installing MS06-001 (a.exe)");
    EXPECT_EQ(middle.progress, "1 of 2");
    EXPECT_EQ(middle.bar, 1750) << "half of the first of two patches";
    EXPECT_EQ(Utf8(window->frameProgress->GetLabel()), "Progress") << "the timer ran during the run";

    EXPECT_EQ(Started(), (std::vector<std::string>{"a.exe ", "b.exe /q"}));
    EXPECT_EQ(Utf8(window->lbl_Status->GetLabelText()), "Patching Complete");
    EXPECT_EQ(Utf8(window->lbl_Progress->GetLabelText()), "2 patches processed");
    EXPECT_EQ(window->Shape2->BarWidth(), 7000);
    EXPECT_FALSE(window->btnPatch->IsShown()) << "a completed run hides Patch";
    EXPECT_TRUE(window->btnClose->IsShown());
    EXPECT_TRUE(window->btnClose->IsEnabled() && window->btnVerify->IsEnabled());
    EXPECT_TRUE(CloseCommandOffered(window));
    EXPECT_FALSE(window->Timer1.IsRunning());
    EXPECT_TRUE(Boxes().empty());
    const std::string log = Log();
    EXPECT_NE(log.find(": Begin Patch Routine\r\n"), std::string::npos);
    EXPECT_NE(log.find(": End Patch Routine\r\r\n"), std::string::npos);

    simwin::testing::pumpEvents(100);
    const std::string shot = simwin::testing::screenshot(
        simwin::testing::artefactDir() + "/zarbpatch_after_patch_run.png", window->GetScreenRect());
    if (!shot.empty()) {
        EXPECT_GT(simwin::testing::colourCount(shot), 5);
    }

    // Close now stands where Patch stood and ends the window.
    ASSERT_TRUE(clickButton(window->btnClose));
    ASSERT_TRUE(simwin::testing::waitFor([&] { return !window; }));
}

// Abort pressed with the mouse while a run waits for b.exe: the run stops
// there, c.exe never runs, and the window is back without hiding Patch.
TEST_F(PatchRunTest, AbortInTheMissingFileWindowStopsTheRun) {
    Installer("a.exe");
    Installer("c.exe");
    UsePatchList(Patch("MS06-001", "a.exe") + Patch("MS06-002", "b.exe") + Patch("MS06-003", "c.exe"));
    int step = 0;
    std::string shownName;
    DuringTheRun user([&] {
        ui::frmMissingFile* missing = window ? window->MissingFileWindow() : nullptr;
        if (!missing || !missing->IsShownOnScreen()) return;
        const wxRect abort = missing->btnAbort->GetScreenRect();
        if (step == 0) {
            shownName = Utf8(missing->lblMissingFile->GetLabelText());
            wxUIActionSimulator().MouseMove(abort.x + abort.width / 2, abort.y + abort.height / 2);
            step = 1;
        } else if (step == 1) {
            wxUIActionSimulator().MouseClick();
            step = 2;
        }
    });
    ASSERT_TRUE(clickButton(window->btnPatch));

    EXPECT_EQ(shownName, "b.exe");
    EXPECT_TRUE(zarbpatch::frmMain().abortOperation);
    EXPECT_EQ(window->MissingFileWindow(), nullptr) << "Abort closes it";
    EXPECT_EQ(Utf8(window->lbl_Status->GetLabelText()), "Aborted!");
    EXPECT_EQ(Started(), std::vector<std::string>{"a.exe "});
    const std::string log = Log();
    EXPECT_EQ(log.substr(log.size() - 20), "Patching Aborted.\r\r\n");
    EXPECT_TRUE(window->btnPatch->IsShown() && window->btnPatch->IsEnabled());
    EXPECT_FALSE(window->Running());
}

// A key closes the window for one look only: the run shows it again (a
// new window), and goes on once the file is there.
TEST_F(PatchRunTest, AKeyClosesTheMissingFileWindowUntilTheNextLook) {
    UsePatchList(Patch("MS06-002", "b.exe"));
    int step = 0;
    bool firstClosed = false;
    DuringTheRun user([&] {
        ui::frmMissingFile* missing = window ? window->MissingFileWindow() : nullptr;
        switch (step) {
            case 0:  // shown: give it the focus
                if (!missing || !missing->IsShownOnScreen()) return;
                missing->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
                    firstClosed = true;
                    e.Skip();
                });
                missing->Raise();
                missing->btnAbort->SetFocus();
                step = 1;
                return;
            case 1:  // focused: once the X server has done the focus change too, a key
                if (!missing || wxWindow::FindFocus() != missing->btnAbort) return;
                // Its answer comes after every request made before it.
                wxGetMousePosition();
                wxUIActionSimulator().Char('x');
                step = 2;
                return;
            case 2:  // closed, and a new window shown at the next look: the medium comes back
                if (firstClosed && missing && missing->IsShownOnScreen()) {
                    Installer("b.exe");
                    step = 3;
                }
                return;
        }
    });
    ASSERT_TRUE(clickButton(window->btnPatch));

    EXPECT_EQ(step, 3);
    EXPECT_TRUE(firstClosed) << "the key closed the window";
    EXPECT_FALSE(zarbpatch::frmMain().abortOperation) << "a key never aborts";
    EXPECT_EQ(Started(), std::vector<std::string>{"b.exe "});
    EXPECT_EQ(Utf8(window->lbl_Status->GetLabelText()), "Patching Complete");
    ASSERT_NE(window->MissingFileWindow(), nullptr);
    EXPECT_FALSE(window->MissingFileWindow()->IsShown()) << "hidden once the file is there";
}

// The run's error box, then a window that works as before: the current
// folder is the medium again, so Verify reads its Data folder.
TEST_F(PatchRunTest, AnErrorInAPatchIsShownAndVerifyStillWorks) {
    Installer("a.exe");
    UsePatchList(Patch("MS06-001", "a.exe") + "<patch><exe>b.exe</exe></patch>");
    setDialogScript("ZARBDST => OK\n");
    ASSERT_TRUE(clickButton(window->btnPatch));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "ApplyPatches.lblBulletinNodeErr: Object variable or With block variable not set ZARBDST");
    EXPECT_EQ(simwin::getCurrentDirectory(), kMedium);
    EXPECT_TRUE(window->btnPatch->IsShown() && window->btnPatch->IsEnabled() && window->btnVerify->IsEnabled());

    ASSERT_TRUE(clickButton(window->btnVerify));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].rfind("Total Patches: 16\nInstalled Patches: 4\n", 0), 0u) << Boxes()[1];
}

}  // namespace
