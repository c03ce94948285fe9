// The message boxes of ShowError, ShowWarning and ShowInfo as real dialogs,
// answered through the scripted dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/artprov.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "simwin/eventlog.h"
#include "simwin/gui_testing.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include "event_log.h"
#include "wx_run_dialogs.h"

using namespace quorvane;

TEST(EventLogBoxTest, EachLevelLogsThenShowsItsBox) {
    simwin::testing::TempMachine machine;
    InstallWxRunDialogs();
    simwin::testing::setDialogScript("Quorvane * => OK\n");
    struct Case {
        void (*show)(const wxString&, bool);
        const char* caption;
        const char* type;
        int id;
        const char* icon;
    };
    const Case cases[] = {
        {ShowError, "Quorvane Error", "ERROR", 1, "icon=error"},
        {ShowWarning, "Quorvane Warning", "WARNING", 2, "icon=warning"},
        {ShowInfo, "Quorvane Info", "INFORMATION", 3, "icon=information"},
    };
    const std::string message = "Could not open file : \"C:\\a.xml\"\nsecond line";
    for (const Case& c : cases) {
        c.show(wxString::FromUTF8(message), true);
    }
    const std::vector<simwin::UiEntry> boxes = simwin::readUiJournal();
    const std::vector<simwin::EventEntry> log = simwin::readEventLog(std::string("Quorvane"));
    ASSERT_EQ(boxes.size(), std::size(cases));
    ASSERT_EQ(log.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The box keeps the quotes that the event log loses.
        EXPECT_EQ(boxes[i].title, cases[i].caption);
        EXPECT_EQ(boxes[i].message, message);
        EXPECT_EQ(boxes[i].answer, "OK");
        EXPECT_EQ(boxes[i].controls, cases[i].icon);
        EXPECT_EQ(log[i].type, cases[i].type);
        EXPECT_EQ(log[i].eventId, cases[i].id);
        EXPECT_EQ(log[i].text, "Could not open file : C:\\a.xml\nsecond line");
    }
}

TEST(EventLogBoxTest, WithoutTheFlagNoBoxIsShown) {
    simwin::testing::TempMachine machine;
    InstallWxRunDialogs();
    simwin::testing::setDialogScript("* => OK\n");
    ShowError(wxS("quiet error"), false);
    ShowWarning(wxS("quiet warning"), false);
    ShowInfo(wxS("quiet information"), false);
    EXPECT_TRUE(simwin::readUiJournal().empty());
    EXPECT_EQ(simwin::readEventLog(std::string("Quorvane")).size(), 3u);
}

TEST(EventLogBoxTest, AnErrorBoxShownForRealHasTheErrorIconAndEnterClosesIt) {
    simwin::testing::TempMachine machine;
    InstallWxRunDialogs();
    simwin::testing::clearDialogScript();
    wxImage shown;
    std::string shot;
    bool enterSent = false;
    wxTimer person;
    person.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* box = nullptr;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog && dialog->IsModal() && dialog->IsShown() && dialog->GetTitle() == "Quorvane Error")
                box = dialog;
        }
        if (box == nullptr || enterSent) return;
        // Photographed once drawn (on a busy machine that takes longer).
        // The drawing comes after every timer that is due, so it is let
        // through here.
        simwin::testing::pumpEvents(0);
        shot = simwin::testing::screenshot(simwin::testing::artefactDir() + "/quorvane_error_box.png",
                                           box->GetScreenRect());
        if (!shot.empty() && simwin::testing::colourCount(shot) <= 8) return;
        for (wxWindow* child : box->GetChildren())
            if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child)) shown = bitmap->GetBitmap().ConvertToImage();
        box->Raise();  // the focus a window manager gives a new window
        // The key once the X server has raised and focused the box: the
        // answer to this question comes after every earlier request.
        wxGetMousePosition();
        wxUIActionSimulator().Char(WXK_RETURN);
        enterSent = true;
    });
    person.Start(20);
    ShowError(wxS("The password key file 'C:\\keys\\qvn.key' does not hold a key."), true);
    person.Stop();

    EXPECT_TRUE(enterSent) << "the box closed before Enter was pressed";
    ASSERT_TRUE(shown.IsOk()) << "no icon in the box";
    const wxImage error = wxArtProvider::GetMessageBoxIcon(wxICON_ERROR).ConvertToImage();
    ASSERT_TRUE(error.IsOk());
    EXPECT_EQ(shown.GetSize(), error.GetSize());
    EXPECT_TRUE(
        std::equal(shown.GetData(), shown.GetData() + 3 * shown.GetWidth() * shown.GetHeight(), error.GetData()));
    if (!shot.empty()) {
        EXPECT_GT(simwin::testing::colourCount(shot), 8) << shot;
    }
}
