// ZARBDST's dialogs, really shown under Xvfb, on a fresh machine with the
// time-zone tool stand-in beside the program: their controls and places,
// the texts the status dialog reads, "Update DST", the keyboard, the
// agreement text, and a screenshot of each.
#include "agreement_dlg.h"
#include "dst_status.h"
#include "dst_status_dlg.h"
#include "host_frame.h"

#include "simwin/gui_testing.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/rtf_reader.h"
#include "simwin/test_console.h"
#include "simwin/test_machine.h"
#include "simwin/test_registry.h"
#include "simwin/time_zone.h"
#include "simwin/toolkit.h"
#include "simwin/uijournal.h"
#include "simwin/window_manager.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace zarbdst;

namespace {

using simwin::testing::TempMachine;

const char* const kFolder = "C:\\Program Files\\Zarb DST";

std::string U8(const wxString& text) { return std::string(text.utf8_str()); }

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SIMWIN_MODULE_PATH", (std::string(kFolder) + "\\ZARBDST.exe").c_str(), 1);
        ::mkdir(m_.host("C:\\Program Files\\Zarb DST").c_str(), 0755);
        ::mkdir(m_.host("C:\\Program Files\\Zarb DST\\patches").c_str(), 0755);
        const std::string version = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
        simwin::testing::setMachineString(version, "CurrentVersion", "4.0");
        simwin::testing::setMachineString(version, "CSDVersion", "Service Pack 6a");
    }
    void TearDown() override { ::unsetenv("SIMWIN_MODULE_PATH"); }
    void placeTool() {
        const std::string tool = m_.host(std::string(kFolder) + "\\patches\\timezone.exe");
        ASSERT_EQ(::symlink((simwin::testing::binDir() + "/simwin").c_str(), tool.c_str()), 0);
    }
    template <class T>
    static T* Item(wxWindow* dialog, int id) {
        return dynamic_cast<T*>(dialog->FindWindow(id));
    }
    static std::string Label(wxWindow* dialog, int id) { return U8(Item<wxWindow>(dialog, id)->GetLabel()); }

    // Shows the dialog, lets it draw, and keeps a screenshot of it.
    static void KeepScreenshot(wxDialog& dialog, const std::string& name) {
        dialog.Show();
        dialog.Raise();
        simwin::testing::pumpEvents(300);
        const std::string shot =
            simwin::testing::screenshot(simwin::testing::artefactDir() + "/" + name, dialog.GetScreenRect());
        dialog.Hide();
        if (shot.empty()) GTEST_SKIP() << "no screenshot tools";
        EXPECT_GT(simwin::testing::colourCount(shot), 10) << "drawn for real";
        std::printf("screenshot: %s\n", shot.c_str());
    }

    // Runs action once the dialog's modal loop runs. No time ends a dialog
    // that stays open: on a busy machine the action only takes effect later,
    // and one that never does is the watchdog's.
    static int RunModalWith(wxDialog& dialog, const std::function<int()>& doModal,
                            const std::function<void()>& action) {
        wxTimer timer;
        int ticks = 0;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!dialog.IsModal()) return;
            if (++ticks == 3) action();
        });
        timer.Start(50);
        const int result = doModal();
        timer.Stop();
        return result;
    }

    // Real keys through the X server: the pointer over the dialog (away from
    // its controls), so that the dialog has the keyboard.
    static void PressKey(wxDialog& dialog, int key) {
        dialog.Raise();
        // The answer to this question comes after the X server has done the
        // raise and the focus asked before it.
        wxGetMousePosition();
        wxUIActionSimulator keyboard;
        keyboard.MouseMove(dialog.ClientToScreen(wxPoint(dialog.GetClientSize().x - 5, dialog.GetClientSize().y - 5)));
        keyboard.Char(key);
    }

    TempMachine m_;
    // A windowed program has no console input, so the runner's input
    // thread ends at once.
    simwin::testing::StandardInputSwap input_;
};

// --- the status dialog -------------------------------------------------------

TEST_F(DialogTest, StatusDialogControlsInTheirPlaces) {
    CDstStatusDlg dialog;
    EXPECT_EQ(U8(dialog.GetTitle()), "ZARBDST");
    EXPECT_EQ(dialog.GetBackColor(), *wxWHITE);
    EXPECT_EQ(dialog.GetBackgroundColour(), *wxWHITE);
    EXPECT_EQ(dialog.GetClientSize(), dialog.ConvertDialogToPixels(wxSize(320, 101)));

    auto* logo = Item<wxStaticBitmap>(&dialog, IDC_LOGO);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(244, 44)) << "our own logo";
    EXPECT_EQ(logo->GetPosition(), dialog.ConvertDialogToPixels(wxPoint(7, 7)));
    auto* ok = Item<wxButton>(&dialog, wxID_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->IsShown()) << "the default button is never shown";
    auto* update = Item<wxButton>(&dialog, IDC_UPDATE_DST);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(U8(update->GetLabel()), "Update DST");
    EXPECT_EQ(update->GetRect(),
              wxRect(dialog.ConvertDialogToPixels(wxPoint(134, 80)), dialog.ConvertDialogToPixels(wxSize(50, 14))));
    // Every shown control lies inside the dialog and clear of the others.
    const wxRect client(wxPoint(0, 0), dialog.GetClientSize());
    std::vector<wxRect> places;
    for (wxWindow* child : dialog.GetChildren()) {
        if (!child->IsShown()) continue;
        EXPECT_TRUE(client.Contains(child->GetRect())) << U8(child->GetName());
        for (const wxRect& other : places) EXPECT_FALSE(other.Intersects(child->GetRect())) << U8(child->GetName());
        places.push_back(child->GetRect());
        if (dynamic_cast<wxStaticText*>(child)) {
            EXPECT_EQ(child->GetBackgroundColour(), *wxWHITE);
        }
    }
    EXPECT_EQ(places.size(), 5u);
}

TEST_F(DialogTest, StatusDialogReadsTheMachineAndUpdatesIt) {
    placeTool();
    simwin::testing::setDialogScript("ZARBDST => OK\n");
    CDstStatusDlg dialog;
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(Label(&dialog, IDC_OPERATING_SYSTEM), "Operating System: Windows NT");
    EXPECT_EQ(Label(&dialog, IDC_SERVICE_PACK), "Service Pack: Service Pack 6a");
    EXPECT_EQ(Label(&dialog, IDC_DST_STATUS), "Daylight Savings Time Status: Not Updated!");
    auto* update = Item<wxButton>(&dialog, IDC_UPDATE_DST);
    EXPECT_TRUE(update->IsEnabled());
    KeepScreenshot(dialog, "zarbdst_status_dialog.png");

    ASSERT_TRUE(simwin::testing::clickButton(update));
    EXPECT_EQ(Label(&dialog, IDC_DST_STATUS), "Daylight Savings Time Status: Updated!");
    EXPECT_FALSE(update->IsEnabled());
    const auto boxes = simwin::readUiJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "ZARBDST");
    EXPECT_EQ(boxes[0].message, "Update Successfull");
    const std::string tool = std::string("\"") + kFolder + "\\patches\\timezone.exe\"";
    std::vector<std::string> commands;
    for (const auto& entry : simwin::readProcessJournal()) commands.push_back(entry.commandLine);
    EXPECT_EQ(commands, (std::vector<std::string>{tool + " /g", tool + " /s 02:0:2:03 02:0:1:11", tool + " /g"}));
    KeepScreenshot(dialog, "zarbdst_status_dialog_updated.png");
}

TEST_F(DialogTest, StatusDialogWithoutTheTool) {
    simwin::testing::setDialogScript("ZARBDST => OK\n");
    CDstStatusDlg dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(Label(&dialog, IDC_DST_STATUS), "Daylight Savings Time Status: Not Updated!");
    auto* update = Item<wxButton>(&dialog, IDC_UPDATE_DST);
    ASSERT_TRUE(simwin::testing::clickButton(update));
    EXPECT_EQ(simwin::readUiJournal().at(0).message, "Update Failed!");
    EXPECT_EQ(Label(&dialog, IDC_DST_STATUS), "Daylight Savings Time Status: Not Updated!");
    EXPECT_TRUE(update->IsEnabled());
}

TEST_F(DialogTest, TheScriptPressesUpdateDstThenClosesTheDialog) {
    placeTool();
    simwin::testing::setDialogScript(
        "once ZARBDST => Update DST\n"
        "once ZARBDST => OK\n"
        "ZARBDST => close\n");
    CDstStatusDlg dialog;
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    std::vector<std::string> answers;
    for (const auto& entry : simwin::readUiJournal()) answers.push_back(entry.dialogClass + "|" + entry.answer);
    EXPECT_EQ(answers,
              (std::vector<std::string>{"CDstStatusDlg|Update DST", "wxMessageDialog|OK", "CDstStatusDlg|close"}));
    EXPECT_EQ(Label(&dialog, IDC_DST_STATUS), "Daylight Savings Time Status: Updated!");
    EXPECT_EQ(simwin::getDaylightRule().begin, "02:0:2:03");
}

TEST_F(DialogTest, StatusDialogKeys) {
    placeTool();
    simwin::testing::clearDialogScript();
    {
        // Escape closes it.
        CDstStatusDlg dialog;
        EXPECT_EQ(RunModalWith(
                      dialog, [&] { return dialog.DoModal(); }, [&] { PressKey(dialog, WXK_ESCAPE); }),
                  wxID_CANCEL);
    }
    {
        // Enter on "Update DST" presses it; the dialog stays.
        CDstStatusDlg dialog;
        bool stayedOpen = false;
        const int answer = RunModalWith(
            dialog, [&] { return dialog.DoModal(); },
            [&] {
                EXPECT_EQ(wxWindow::FindFocus(), dialog.FindWindow(IDC_UPDATE_DST));
                // ... and shows that it has the keyboard before any key.
                EXPECT_TRUE(simwin::showsFocus(dialog));
                // The message box the button opens is answered.
                simwin::testing::setDialogScript("ZARBDST => OK\n");
                PressKey(dialog, WXK_RETURN);
                simwin::testing::waitFor([] { return !simwin::readUiJournal().empty(); });
                simwin::testing::pumpEvents(100);
                stayedOpen = dialog.IsModal();
                PressKey(dialog, WXK_ESCAPE);
            });
        EXPECT_EQ(answer, wxID_CANCEL);
        EXPECT_TRUE(stayedOpen);
        ASSERT_FALSE(simwin::readUiJournal().empty());
        EXPECT_EQ(simwin::readUiJournal().at(0).message, "Update Successfull");
        EXPECT_FALSE(dialog.FindWindow(IDC_UPDATE_DST)->IsEnabled());
    }
    {
        // Up to date, "Update DST" is disabled: Enter is the hidden OK's.
        simwin::testing::clearDialogScript();
        CDstStatusDlg dialog;
        EXPECT_EQ(RunModalWith(
                      dialog, [&] { return dialog.DoModal(); }, [&] { PressKey(dialog, WXK_RETURN); }),
                  wxID_OK);
    }
}

// --- the agreement dialog ---------------------------------------------------

TEST_F(DialogTest, AgreementShowsTheCarriedText) {
    CAgreementDlg dialog;
    EXPECT_EQ(U8(dialog.GetTitle()), "End User License Agreement");
    EXPECT_FALSE(dialog.HasFlag(wxCLOSE_BOX)) << "no system menu, no close box";
    EXPECT_EQ(dialog.GetClientSize(), dialog.ConvertDialogToPixels(wxSize(339, 229)));
    const wxRect holder = dialog.FindWindow(IDC_AGREEMENT_PLACEHOLDER)->GetRect();
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.FindWindow(IDC_AGREEMENT_PLACEHOLDER), nullptr) << "the place holder is gone";
    wxRichTextCtrl* text = dialog.RichEdit();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetId(), IDC_AGREEMENT_TEXT);
    EXPECT_EQ(text->GetRect(), holder);
    EXPECT_TRUE(text->IsEditable());

    std::string resource;
    ASSERT_TRUE(LoadTextResource(IDR_AGREEMENT, simwin::ResId("RTF"), &resource));
    const std::string expected = simwin::parseRtf(resource).plainText();
    const std::string shown = U8(text->GetValue());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.rfind("END USER LICENSE AGREEMENT\n", 0), 0u);
    // The heading is bold and centred, the body is not bold.
    wxRichTextAttr heading;
    ASSERT_TRUE(text->GetStyle(2, heading));
    EXPECT_EQ(heading.GetFontWeight(), wxFONTWEIGHT_BOLD);
    wxRichTextAttr headingParagraph;
    text->GetStyleForRange(wxRichTextRange(0, 5), headingParagraph);
    EXPECT_EQ(headingParagraph.GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
    const long body = static_cast<long>(wxString::FromUTF8(expected).find(wxS("Please read")));
    wxRichTextAttr bodyStyle;
    ASSERT_TRUE(text->GetStyle(body + 2, bodyStyle));
    EXPECT_NE(bodyStyle.GetFontWeight(), wxFONTWEIGHT_BOLD);
    KeepScreenshot(dialog, "zarbdst_agreement_dialog.png");
}

TEST_F(DialogTest, AgreementWithoutItsResourceStaysEmpty) {
    CAgreementDlg dialog;
    simwin::failNextResourceStep(simwin::ResourceStep::Find);
    dialog.OnInitDialog();
    EXPECT_EQ(U8(dialog.RichEdit()->GetValue()), "");
}

TEST_F(DialogTest, AgreementButtonsAndKeys) {
    struct Case {
        const char* script;  // empty: keys instead
        int key;
        int result;
    };
    for (const Case& c : {Case{"End User License Agreement => I Accept\n", 0, wxID_OK},
                          Case{"End User License Agreement => I Decline\n", 0, wxID_CANCEL},
                          Case{"", WXK_RETURN, wxID_OK}, Case{"", WXK_ESCAPE, wxID_CANCEL}}) {
        CAgreementDlg dialog;
        int answer = 0;
        if (*c.script) {
            simwin::testing::setDialogScript(c.script);
            answer = dialog.DoModal();
        } else {
            simwin::testing::clearDialogScript();
            answer = RunModalWith(
                dialog, [&] { return dialog.DoModal(); },
                [&] {
                    EXPECT_EQ(wxWindow::FindFocus(), dialog.FindWindow(wxID_OK)) << "the dialog starts on I Accept";
                    PressKey(dialog, c.key);
                });
        }
        EXPECT_EQ(answer, c.result) << (*c.script ? c.script : "key");
    }
}

// Under a window manager, from the keyboard alone: Tab and Shift+Tab go
// round the text and the two buttons without typing into the text, Enter
// on a button presses it, and the window manager's close (Alt+F4) is
// refused: the buttons are the only way out.
TEST_F(DialogTest, AgreementIsLeftByTabAndAnsweredByEnter) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    simwin::testing::clearDialogScript();
    struct Case {
        const char* name;
        int answerTabs;  // Tabs from the text to the button that Enter presses
        int result;
    };
    for (const Case& c : {Case{"accept", 1, wxID_OK}, Case{"decline", 2, wxID_CANCEL}}) {
        SCOPED_TRACE(c.name);
        CAgreementDlg dialog;
        std::vector<std::string> forward;
        std::vector<std::string> backward;
        std::string textAfterTabs;
        std::string textBefore;
        bool openAfterAltF4 = false;
        const auto focusName = [] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus ? U8(focus->GetName()) : std::string("none");
        };
        // Presses a key and waits until the focus has moved away from where it was.
        const auto press = [&](int key, int modifiers = wxMOD_NONE) {
            wxWindow* const from = wxWindow::FindFocus();
            wxUIActionSimulator keyboard;
            keyboard.Char(key, modifiers);
            simwin::testing::waitFor([&] { return wxWindow::FindFocus() != from; }, 2000);
            simwin::testing::pumpEvents(50);
        };
        const int answer = RunModalWith(
            dialog, [&] { return dialog.DoModal(); },
            [&] {
                simwin::testing::waitFor([&] { return dialog.IsActive(); });
                textBefore = U8(dialog.RichEdit()->GetValue());
                for (int i = 0; i < 3; ++i) {
                    press(WXK_TAB);
                    forward.push_back(focusName());
                }
                for (int i = 0; i < 3; ++i) {
                    press(WXK_TAB, wxMOD_SHIFT);
                    backward.push_back(focusName());
                }
                textAfterTabs = U8(dialog.RichEdit()->GetValue());
                wxUIActionSimulator keyboard;
                keyboard.Char(WXK_F4, wxMOD_ALT);
                simwin::testing::pumpEvents(300);
                openAfterAltF4 = dialog.IsModal();
                // From the text to the button, then Enter.
                dialog.RichEdit()->SetFocus();
                simwin::testing::pumpEvents(50);
                for (int i = 0; i < c.answerTabs; ++i) press(WXK_TAB);
                if (std::string(c.name) == "accept") {
                    simwin::testing::screenshot(simwin::testing::artefactDir() + "/zarbdst_agreement_focus_accept.png",
                                                wxRect(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize()));
                }
                keyboard.Char(WXK_RETURN);
            });
        // It starts on "I Accept"; the text comes before it.
        EXPECT_EQ(forward, (std::vector<std::string>{"IDCANCEL", "IDC_AGREEMENT_TEXT", "IDOK"}));
        EXPECT_EQ(backward, (std::vector<std::string>{"IDC_AGREEMENT_TEXT", "IDCANCEL", "IDOK"}));
        EXPECT_TRUE(textAfterTabs == textBefore) << "Tab typed into the agreement";
        EXPECT_TRUE(openAfterAltF4) << "the window manager's close ended the agreement";
        EXPECT_EQ(answer, c.result);
    }
}

TEST_F(DialogTest, TheStreamGivesTheTextInPieces) {
    std::string text(10000, 'a');
    unsigned char buffer[4096];
    std::vector<int32_t> pieces;
    for (;;) {
        int32_t given = -1;
        EXPECT_EQ(CAgreementDlg::RtfStreamInCallback(reinterpret_cast<uintptr_t>(&text), buffer, sizeof buffer, &given),
                  0u);
        pieces.push_back(given);
        if (given == 0) break;
    }
    EXPECT_EQ(pieces, (std::vector<int32_t>{4096, 4096, 1808, 0}));
    EXPECT_TRUE(text.empty());
}

TEST_F(DialogTest, TheHostFrameCarriesTheTitleAndIcon) {
    auto* frame = new CHostFrame();
    EXPECT_EQ(U8(frame->GetTitle()), "ZARBDST");
    ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(frame->GetIcons().GetIconByIndex(0).GetWidth(), 16) << "the small icon";
    frame->Destroy();
}

}  // namespace
