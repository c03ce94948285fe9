// The agreement window: its load step (the program's folder as the working
// folder, the agreement from the program's resources shown formatted), the
// answers and what each means to the start, the keyboard, the screenshot.
#include "eula.h"

#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"
#include "simwin/window_manager.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace {

using simwin::testing::setDialogScript;
using zarbpatch::ui::EULA;

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

class AgreementWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simwin::setCurrentDirectory("C:\\")); }
    simwin::testing::TempMachine machine;
};

TEST_F(AgreementWindowTest, LoadMakesTheProgramFolderCurrentAndShowsTheAgreementFormatted) {
    EULA agreement(nullptr);
    agreement.Load();
    const std::string program = simwin::getModuleFileName();
    EXPECT_EQ(simwin::getCurrentDirectory(), program.substr(0, program.rfind('\\')));

    wxRichTextCtrl* text = agreement.rtfEULA;
    const std::string plain = Utf8(text->GetValue());
    EXPECT_EQ(plain.rfind("END USER LICENSE AGREEMENT\n", 0), 0u) << plain.substr(0, 80);
    EXPECT_NE(plain.find("provided \xe2\x80\x9c"
                         "as is\xe2\x80\x9d"),
              std::string::npos)
        << "named characters";
    EXPECT_NE(plain.find("Copyright \xc2\xa9 Zarb."), std::string::npos) << "\\'a9 in code page 1252";
    EXPECT_EQ(plain.find("\\"), std::string::npos) << "no control word shown as text";

    const auto style = [&](const std::string& what) {
        wxRichTextAttr attr;
        const long at = static_cast<long>(wxString::FromUTF8(plain.substr(0, plain.find(what))).length());
        EXPECT_TRUE(text->GetStyle(at + 1, attr)) << what;
        return attr;
    };
    const wxRichTextAttr title = style("END USER");
    EXPECT_EQ(title.GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(title.GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
    const wxRichTextAttr body = style("Please read");
    EXPECT_NE(body.GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(body.GetFontStyle(), wxFONTSTYLE_NORMAL);
    EXPECT_LT(body.GetFontSize(), title.GetFontSize()) << "\\fs18 against \\fs24";
    EXPECT_EQ(style("I Accept, you").GetFontWeight(), wxFONTWEIGHT_BOLD) << "bold inside a paragraph";
    EXPECT_EQ(style("This agreement is governed").GetFontStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(style("Copyright").GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
}

TEST_F(AgreementWindowTest, LayoutKeyboardAndScreenshot) {
    EULA agreement(nullptr);
    agreement.Load();
    EXPECT_EQ(Utf8(agreement.GetTitle()), "End User License Agreement");
    EXPECT_EQ(agreement.GetClientSize(), wxSize(527, 375));  // 7905 x 5625 twips
    EXPECT_EQ(agreement.rtfEULA->GetSize(), wxSize(505, 313));
    EXPECT_EQ(agreement.GetBackgroundColour(), *wxWHITE);
    const wxColour face(0xEE, 0xF1, 0xF4);
    EXPECT_EQ(agreement.btnAccept->GetBackgroundColour(), face);
    EXPECT_EQ(agreement.btnDecline->GetBackgroundColour(), face);
    const int centre = agreement.GetClientSize().x / 2;
    EXPECT_LT(agreement.btnAccept->GetRect().GetRight(), centre) << "Accept left of centre";
    EXPECT_GT(agreement.btnDecline->GetPosition().x, centre) << "Decline right of centre";

    wxWindow* focusAfterOneTab = nullptr;
    wxWindow* focusAfterTwoTabs = nullptr;
    bool openAfterEscape = false;
    std::string shot;
    // Inside the modal loop: the text, then Decline, then Accept; Escape
    // answers nothing.
    simwin::testing::clearDialogScript();
    wxTimer drive;
    drive.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        agreement.rtfEULA->SetFocus();
        simwin::testing::pumpEvents(50);
        wxUIActionSimulator keys;
        keys.Char(WXK_TAB);
        simwin::testing::waitFor([&] { return wxWindow::FindFocus() == agreement.btnDecline; }, 2000);
        focusAfterOneTab = wxWindow::FindFocus();
        keys.Char(WXK_TAB);
        simwin::testing::waitFor([&] { return wxWindow::FindFocus() == agreement.btnAccept; }, 2000);
        focusAfterTwoTabs = wxWindow::FindFocus();
        keys.Char(WXK_ESCAPE);
        simwin::testing::pumpEvents(200);
        openAfterEscape = agreement.IsModal();
        shot = simwin::testing::screenshot(simwin::testing::artefactDir() + "/zarbpatch_agreement.png",
                                           agreement.GetScreenRect());
        agreement.EndModal(wxID_OK);
    });
    drive.StartOnce(300);
    agreement.ShowModal();
    EXPECT_EQ(focusAfterOneTab, agreement.btnDecline);
    EXPECT_EQ(focusAfterTwoTabs, agreement.btnAccept);
    EXPECT_TRUE(openAfterEscape) << "Escape must not answer the agreement";
    if (!shot.empty()) {
        EXPECT_GT(simwin::testing::colourCount(shot), 10);
        std::printf("agreement screenshot: %s\n", shot.c_str());
    }
}

// Under a window manager, from the keyboard alone: Tab and Shift+Tab go
// round the text and the two buttons in both directions, and Enter on a
// button presses it.
TEST_F(AgreementWindowTest, LeftByTabAndAnsweredByEnter) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    simwin::testing::clearDialogScript();
    struct Case {
        const char* name;
        int tabs;  // from the text to the button that Enter presses
        bool declined;
    };
    for (const Case& c : {Case{"accept", 2, false}, Case{"decline", 1, true}}) {
        SCOPED_TRACE(c.name);
        EULA agreement(nullptr);
        agreement.Load();
        std::vector<std::string> forward;
        std::vector<std::string> backward;
        const auto focusName = [] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus ? Utf8(focus->GetName()) : std::string("none");
        };
        const auto press = [](int key, int modifiers = wxMOD_NONE) {
            wxWindow* const from = wxWindow::FindFocus();
            wxUIActionSimulator keys;
            keys.Char(key, modifiers);
            simwin::testing::waitFor([&] { return wxWindow::FindFocus() != from; }, 2000);
            simwin::testing::pumpEvents(50);
        };
        bool drove = false;
        wxTimer drive;
        drive.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            drove = true;
            simwin::testing::waitFor([&] { return agreement.IsActive(); });
            agreement.rtfEULA->SetFocus();
            simwin::testing::pumpEvents(50);
            for (int i = 0; i < 4; ++i) {
                press(WXK_TAB);
                forward.push_back(focusName());
            }
            for (int i = 0; i < 4; ++i) {
                press(WXK_TAB, wxMOD_SHIFT);
                backward.push_back(focusName());
            }
            for (int i = 0; i < c.tabs; ++i) press(WXK_TAB);
            if (!c.declined) {
                simwin::testing::screenshot(simwin::testing::artefactDir() + "/zarbpatch_agreement_focus_accept.png",
                                            wxRect(agreement.ClientToScreen(wxPoint(0, 0)), agreement.GetClientSize()));
            }
            wxUIActionSimulator keys;
            keys.Char(WXK_RETURN);
            // Nothing waits: a key that answered nothing is reported below.
            simwin::testing::pumpEvents(500);
            if (agreement.IsModal()) agreement.EndModal(wxID_ABORT);
        });
        drive.StartOnce(300);
        const int answer = agreement.ShowModal();
        ASSERT_TRUE(drove);
        EXPECT_EQ(forward, (std::vector<std::string>{"btnDecline", "btnAccept", "rtfEULA", "btnDecline"}));
        EXPECT_EQ(backward, (std::vector<std::string>{"rtfEULA", "btnAccept", "btnDecline", "rtfEULA"}));
        EXPECT_NE(answer, wxID_ABORT) << "Enter answered nothing";
        EXPECT_EQ(answer == EULA::kDeclined, c.declined) << answer;
    }
}

TEST_F(AgreementWindowTest, OnlyIDeclineDeclines) {
    struct Case {
        const char* rule;
        bool declined;
    };
    for (const Case& c : {Case{"I Decline", true}, Case{"I Accept", false}, Case{"close", false}}) {
        SCOPED_TRACE(c.rule);
        setDialogScript(std::string("End User License Agreement => ") + c.rule + "\n");
        EULA agreement(nullptr);
        agreement.Load();
        EXPECT_EQ(agreement.ShowModal() == EULA::kDeclined, c.declined);
    }
    const std::vector<simwin::UiEntry> journal = simwin::readUiJournal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].dialogClass, "EULA");
    EXPECT_EQ(journal[0].answer, "I Decline");
    EXPECT_EQ(journal[1].answer, "I Accept");
    EXPECT_EQ(journal[2].answer, "close");
}

}  // namespace
