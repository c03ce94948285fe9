// Window rules of the dialog script: top-level windows shown without a modal
// loop are driven from the program's main event loop, as a person would
// drive them, once they are idle.

#include "simwin/dialog_hook.h"
#include "simwin/gui_testing.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using simwin::testing::setDialogScript;
using simwin::testing::windowRuleLooks;

// Calls then() once the window rules have had `looks` more turns. Turns are
// counted, not time: a loaded machine only makes them come later.
class AfterLooks : public wxTimer {
public:
    AfterLooks(int looks, std::function<void()> then) : until_(windowRuleLooks() + looks), then_(std::move(then)) {
        Start(5);
    }
    void Notify() override {
        if (windowRuleLooks() < until_) return;
        Stop();
        then_();
    }

private:
    int until_;
    std::function<void()> then_;
};

// Runs the application's main loop, as a program does after its start,
// until the loop is ended (a window below ends it when it closes) or the
// window rules have had `looks` turns; false then.
bool runMainLoop(int looks = 500) {
    bool ranOut = false;
    AfterLooks guard(looks, [&] {
        ranOut = true;
        wxTheApp->ExitMainLoop();
    });
    wxTheApp->MainLoop();
    return !ranOut;
}

// A tool window: Start runs a job that lets events through while the window
// rules have 20 turns (or waits up to 500 for a missing-file window's Abort),
// Off is disabled, Hidden is hidden. Closing it ends the main loop.
class ToolWindow : public wxFrame {
public:
    // events outlives the window: what it did is read after it is gone.
    ToolWindow(const wxString& title, std::vector<std::string>& events)
        : wxFrame(nullptr, wxID_ANY, title), events(events) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        auto* start =
            new wxButton(this, wxID_ANY, "&Start", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "btnStart");
        auto* off = new wxButton(this, wxID_ANY, "Off");
        auto* hidden = new wxButton(this, wxID_ANY, "Hidden");
        off->Disable();
        hidden->Hide();
        sizer->Add(new wxStaticText(this, wxID_ANY, "Ready"));
        sizer->Add(start);
        sizer->Add(off);
        sizer->Add(hidden);
        SetSizerAndFit(sizer);
        start->Bind(wxEVT_BUTTON, &ToolWindow::OnStart, this);
        Bind(wxEVT_CLOSE_WINDOW, &ToolWindow::OnClose, this);
    }

    std::vector<std::string>& events;
    bool withMissingFile = false;
    bool aborted = false;
    bool refuseClose = false;

private:
    void OnStart(wxCommandEvent&) {
        events.push_back("job begins");
        running_ = true;
        wxDialog* missing = nullptr;
        if (withMissingFile) {
            missing = new wxDialog(this, wxID_ANY, "Missing file");
            auto* abort = new wxButton(missing, wxID_ANY, "Abort");
            abort->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { aborted = true; });
            missing->Show();
        }
        const int until = windowRuleLooks() + (withMissingFile ? 500 : 20);
        while (windowRuleLooks() < until && !aborted) {
            wxMilliSleep(2);
            wxTheApp->Yield(true);
        }
        if (missing) missing->Destroy();
        running_ = false;
        events.push_back(aborted ? "job aborted" : "job ends");
    }
    void OnClose(wxCloseEvent& event) {
        events.push_back(running_ ? "closed during the job" : "closed");
        if (refuseClose && event.CanVeto()) {
            refuseClose = false;
            event.Veto();
            return;
        }
        Destroy();
        wxTheApp->ExitMainLoop();
    }

    bool running_ = false;
};

std::vector<std::string> Answers() {
    std::vector<std::string> answers;
    for (const simwin::UiEntry& entry : simwin::readUiJournal()) answers.push_back(entry.title + ": " + entry.answer);
    return answers;
}

class WindowRules : public ::testing::Test {
protected:
    simwin::testing::TempMachine machine;
};

TEST_F(WindowRules, ASessionPressesAButtonThenClosesOnceTheJobIsOver) {
    setDialogScript("once window Tool* => start\nonce window Tool* => close\n");
    std::vector<std::string> events;
    auto* window = new ToolWindow("Tool window", events);
    window->Show();
    ASSERT_TRUE(runMainLoop()) << "the window was never closed";
    EXPECT_EQ(events, (std::vector<std::string>{"job begins", "job ends", "closed"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"Tool window: Start", "Tool window: close"}));
    const simwin::UiEntry first = simwin::readUiJournal().at(0);
    EXPECT_EQ(first.dialogClass, "ToolWindow");
    EXPECT_EQ(first.message, "Ready");
}

TEST_F(WindowRules, AButtonThatCannotBePressedClosesTheWindow) {
    for (const std::string answer : {"Off", "Hidden", "Nowhere"}) {
        SCOPED_TRACE(answer);
        setDialogScript("window Tool* => " + answer + "\n");
        std::vector<std::string> events;
        auto* window = new ToolWindow("Tool window", events);
        window->Show();
        ASSERT_TRUE(runMainLoop());
        const std::vector<std::string> answers = Answers();
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(),
                  answer == "Nowhere" ? "Tool window: missing:Nowhere" : "Tool window: disabled:" + answer);
    }
}

TEST_F(WindowRules, AWindowThatRefusesToCloseIsAskedAgainByARuleThatStays) {
    setDialogScript("window Tool* => close\n");
    std::vector<std::string> events;
    auto* window = new ToolWindow("Tool window", events);
    window->refuseClose = true;
    window->Show();
    ASSERT_TRUE(runMainLoop());
    EXPECT_EQ(Answers(), (std::vector<std::string>{"Tool window: close", "Tool window: close"}));
}

TEST_F(WindowRules, OtherWindowsAreDrivenDuringAJob) {
    // The missing-file window appears while the tool window's job runs; its
    // Abort ends the job.
    setDialogScript("once window Tool* => Start\nwindow Missing file => Abort\nonce window Tool* => close\n");
    std::vector<std::string> events;
    auto* window = new ToolWindow("Tool window", events);
    window->withMissingFile = true;
    window->Show();
    ASSERT_TRUE(runMainLoop());
    EXPECT_EQ(events, (std::vector<std::string>{"job begins", "job aborted", "closed"}));
    EXPECT_EQ(Answers(), (std::vector<std::string>{"Tool window: Start", "Missing file: Abort", "Tool window: close"}));
}

TEST_F(WindowRules, DialogRulesLeaveWindowsAloneAndWindowRulesLeaveDialogsAlone) {
    setDialogScript("Tool* => close\nwindow Question => No\n");
    std::vector<std::string> events;
    auto* window = new ToolWindow("Tool window", events);
    window->Show();
    int answer = 0;
    AfterLooks ask(3, [&] { answer = wxMessageBox("Go on?", "Question", wxYES_NO, window); });
    EXPECT_FALSE(runMainLoop(30)) << "no rule closes the window";
    EXPECT_EQ(answer, wxYES) << "the box got its default, not the window rule";
    EXPECT_EQ(Answers(), std::vector<std::string>{"Question: default:Yes"});
    EXPECT_EQ(events, std::vector<std::string>{});
    delete window;
}

TEST_F(WindowRules, ADisabledWindowWaitsUntilItIsEnabled) {
    setDialogScript("once window Tool* => close\n");
    std::vector<std::string> events;
    auto* window = new ToolWindow("Tool window", events);
    window->Show();
    window->Disable();
    // The rules have their turns while the window is disabled; then it is
    // enabled.
    bool enabledYet = false;
    AfterLooks enable(10, [&] {
        enabledYet = true;
        window->Enable();
    });
    bool closedWhileDisabled = false;
    window->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
        closedWhileDisabled = !enabledYet;
        e.Skip();
    });
    ASSERT_TRUE(runMainLoop()) << "the window was never closed";
    EXPECT_TRUE(enabledYet);
    EXPECT_FALSE(closedWhileDisabled);
    EXPECT_EQ(events, std::vector<std::string>{"closed"});
    EXPECT_EQ(Answers(), std::vector<std::string>{"Tool window: close"});
}

// A window whose Destroy has only scheduled its deletion (it stays shown
// when no other window is) is on its way out: what its handlers use may be
// gone already, so no rule acts on it.
TEST_F(WindowRules, AWindowWaitingForItsDeletionIsLeftAlone) {
    setDialogScript("window Tool* => close\n");
    wxWeakRef<wxWindow> leaving;
    {
        // Its record of events goes before the window does.
        auto events = std::make_unique<std::vector<std::string>>();
        auto* window = new ToolWindow("Tool one", *events);
        window->Show();
        window->Destroy();
        leaving = window;
        ASSERT_TRUE(leaving->IsShown());
    }
    std::vector<std::string> events;
    auto* other = new ToolWindow("Tool two", events);
    other->Show();
    ASSERT_TRUE(leaving) << "deleted before the rules looked";
    simwin::testing::lookWithWindowRulesNow();
    EXPECT_EQ(Answers(), std::vector<std::string>{"Tool two: close"});
    ASSERT_TRUE(runMainLoop()) << "the other window was never closed";
    EXPECT_EQ(events, std::vector<std::string>{"closed"});
}

}  // namespace
