// A window that keeps a least client size, shown while a window manager
// frames it: its controls are only ever laid out into room enough for them.
#include "simwin/gui_testing.h"
#include "simwin/toolkit.h"
#include "simwin/window_manager.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

TEST(LeastClientSize, ControlsGetTheirRoomWhileTheWindowManagerFramesTheWindow) {
    simwin::testing::WindowManager manager;
    ASSERT_TRUE(manager.running()) << manager.error();
    auto* window = new wxDialog(nullptr, wxID_ANY, wxS("least client size"), wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* log = new wxTextCtrl(window, wxID_ANY, wxS("log"), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    log->SetMinSize(wxSize(300, 150));
    column->Add(log, 1, wxEXPAND | wxALL, 10);
    column->Add(new wxButton(window, wxID_OK, wxS("Ok")), 0, wxALIGN_RIGHT | wxALL, 10);
    window->SetSizer(column);
    simwin::keepLeastClientSize(*window, column->GetMinSize());

    // Every size the layout gives the log, from the first show on.
    wxSize smallest(1 << 20, 1 << 20);
    int layouts = 0;
    log->Bind(wxEVT_SIZE, [&](wxSizeEvent& event) {
        smallest.x = std::min(smallest.x, event.GetSize().x);
        smallest.y = std::min(smallest.y, event.GetSize().y);
        ++layouts;
        event.Skip();
    });
    window->Show();
    ASSERT_TRUE(simwin::testing::waitFor([&] { return window->IsShownOnScreen(); }));
    simwin::testing::pumpEvents(300);

    EXPECT_GT(layouts, 0);
    EXPECT_GE(smallest.x, 300);
    EXPECT_GE(smallest.y, 150);
    window->Destroy();
}

}  // namespace
