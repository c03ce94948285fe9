// Without a dialog script, dialogs show for real and wait for a person; here
// the "person" is an outside X client (xdotool) or a timer of the test.

#include "simwin/dialog_hook.h"
#include "simwin/gui_testing.h"
#include "simwin/test_machine.h"
#include "simwin/uijournal.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/generic/msgdlgg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <map>
#include <sstream>

namespace {

using namespace simwin::testing;

std::map<std::string, int> parseShellGeometry(const std::string& text) {
    std::map<std::string, int> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        try {
            values[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
        } catch (const std::exception&) {
        }
    }
    return values;
}

// Plays the person in front of a native message box: finds its window on the
// X server, photographs it, then presses Return in it.
class OutsideUser : public wxTimer {
public:
    OutsideUser(std::string title, std::string shotPath) : title_(std::move(title)), shotPath_(std::move(shotPath)) {}

    std::string windowId;
    std::string screenshotPath;
    int colours = -1;

    void Notify() override {
        if (windowId.empty()) {
            std::string out;
            runTool({"xdotool", "search", "--onlyvisible", "--name", "^" + title_ + "$"}, &out);
            std::istringstream in(out);
            std::getline(in, windowId);
            return;
        }
        // Photographed once drawn: on a busy machine that takes longer. The
        // drawing comes after every timer that is due, so it is let through
        // here.
        if (!photographed_) {
            pumpEvents(0);
            std::string geometry;
            runTool({"xdotool", "getwindowgeometry", "--shell", windowId}, &geometry);
            auto g = parseShellGeometry(geometry);
            const wxRect rect(g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]);
            screenshotPath = screenshot(shotPath_, rect);
            if (!screenshotPath.empty()) colours = colourCount(screenshotPath);
            if (!screenshotPath.empty() && colours <= 8) return;
            photographed_ = true;
        }
        // Return once the box has the focus; again now and then, should a
        // key come before the box could take it.
        if (keyTicks_++ % 10 == 0) {
            runTool({"xdotool", "windowfocus", "--sync", windowId});
            runTool({"xdotool", "key", "--clearmodifiers", "Return"});
        }
    }

private:
    std::string title_;
    std::string shotPath_;
    bool photographed_ = false;
    int keyTicks_ = 0;
};

TEST(RealDialog, MessageBoxShowsForRealWithoutAScript) {
    if (!haveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    TempMachine machine;
    clearDialogScript();
    ASSERT_FALSE(simwin::dialogScriptActive());

    const std::string title = "Simwin real message box";
    OutsideUser user(title, machine.root() + "/box.png");
    user.Start(50);
    const int result = wxMessageBox("This box waits for a person.", title, wxOK | wxCANCEL);
    user.Stop();

    EXPECT_FALSE(user.windowId.empty()) << "no visible window titled \"" << title << "\"";
    EXPECT_EQ(result, wxOK);  // Return pressed the box's default button
    if (haveTool("import") || (haveTool("xwd") && haveTool("convert"))) {
        ASSERT_FALSE(user.screenshotPath.empty());
        // A drawn box has text, a frame and buttons; an empty area has one colour.
        EXPECT_GT(user.colours, 8) << user.screenshotPath;
        const std::string kept = keepArtefact(user.screenshotPath, "simwin_real_message_box.png");
        EXPECT_FALSE(kept.empty());
        RecordProperty("screenshot", kept);
    }
    EXPECT_TRUE(simwin::readUiJournal().empty());  // nothing is journaled without a script
}

// What a person sees in a message box that is really shown: which dialog
// class draws it, and the picture beside the text.
struct ShownBox {
    bool generic = false;
    wxImage icon;
    bool escapeSent = false;
};

// Looks at the message box once it is up, then presses Escape in it.
class BoxWatcher : public wxTimer {
public:
    BoxWatcher(wxString title, ShownBox& seen) : title_(std::move(title)), seen_(seen) {}

    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (!dialog || !dialog->IsModal() || !dialog->IsShown() || dialog->GetTitle() != title_) continue;
            if (++ticks_ < 5) return;  // let it be drawn and take the focus
            seen_.generic = dynamic_cast<wxGenericMessageDialog*>(dialog) != nullptr;
            for (wxWindow* child : dialog->GetChildren())
                if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child))
                    seen_.icon = bitmap->GetBitmap().ConvertToImage();
            Stop();
            dialog->Raise();
            dialog->SetFocus();
            wxUIActionSimulator().Char(WXK_ESCAPE);
            seen_.escapeSent = true;
            return;
        }
    }

private:
    wxString title_;
    ShownBox& seen_;
    int ticks_ = 0;
};

bool sameImage(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

TEST(RealDialog, MessageBoxShowsTheIconItsStyleAsksFor) {
    TempMachine machine;
    clearDialogScript();
    std::vector<wxImage> icons;
    for (long icon : {wxICON_ERROR, wxICON_WARNING, wxICON_INFORMATION}) {
        SCOPED_TRACE(icon);
        ShownBox seen;
        BoxWatcher watcher("Simwin icon box", seen);
        watcher.Start(20);
        // Escape in a box with OK alone answers OK, as on Windows.
        EXPECT_EQ(wxMessageBox("Look at the icon.", "Simwin icon box", wxOK | icon), wxOK);
        watcher.Stop();
        EXPECT_TRUE(seen.escapeSent);
        EXPECT_TRUE(seen.generic);
        ASSERT_TRUE(seen.icon.IsOk()) << "no icon beside the text";
        EXPECT_GE(seen.icon.GetWidth(), 32);
        icons.push_back(seen.icon);
    }
    // Each style its own picture.
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_FALSE(sameImage(icons[0], icons[1]));
    EXPECT_FALSE(sameImage(icons[0], icons[2]));
    EXPECT_FALSE(sameImage(icons[1], icons[2]));
    EXPECT_TRUE(simwin::readUiJournal().empty());
}

// A box that asks for no icon shows none, whether it is a wxMessageBox or a
// message dialog of its own; one that names no icon gets wx's choice, as
// the journal says. (The toolkit's own drawing of such a box asserts; the
// harness makes that a failure of this test.)
TEST(RealDialog, MessageBoxWithoutAnIconShowsNone) {
    TempMachine machine;
    clearDialogScript();
    struct Case {
        const char* what;
        long style;
        bool ownDialog;
        bool icon;
    };
    const Case cases[] = {
        {"wxICON_NONE, wxMessageBox", wxOK | wxICON_NONE | wxCENTRE, false, false},
        {"wxICON_NONE, Yes/No dialog", wxYES_NO | wxICON_NONE, true, false},
        {"no icon flag", wxOK, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownBox seen;
        BoxWatcher watcher("Simwin plain box", seen);
        watcher.Start(20);
        if (c.ownDialog) {
            wxMessageDialog box(nullptr, "Nothing beside this text.", "Simwin plain box", c.style);
            box.ShowModal();
        } else {
            wxMessageBox("Nothing beside this text.", "Simwin plain box", c.style);
        }
        watcher.Stop();
        EXPECT_TRUE(seen.escapeSent);
        EXPECT_TRUE(seen.generic);
        EXPECT_EQ(seen.icon.IsOk(), c.icon);
    }
}

TEST(RealDialog, CustomDialogWaitsForAClickWithoutAScript) {
    TempMachine machine;
    clearDialogScript();
    const long idGo = wxNewId();
    wxDialog dialog(nullptr, wxID_ANY, "Waiting dialog");
    auto* go = new wxButton(&dialog, idGo, "Go", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_BTN_GO");
    dialog.Bind(
        wxEVT_BUTTON, [&](wxCommandEvent&) { dialog.EndModal(idGo); }, idGo);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(go);
    dialog.SetSizerAndFit(sizer);

    // Counts the turns the dialog spends waiting, then clicks.
    struct Clicker : wxTimer {
        wxDialog* dialog = nullptr;
        int waitedTurns = 0;
        void Notify() override {
            if (!dialog->IsModal() || !dialog->IsShown()) return;
            if (++waitedTurns < 10) return;
            Stop();
            clickButton(findChild<wxButton>(dialog, "ID_BTN_GO"));
        }
    } clicker;
    clicker.dialog = &dialog;
    clicker.Start(20);
    EXPECT_EQ(dialog.ShowModal(), idGo);
    EXPECT_EQ(clicker.waitedTurns, 10);  // nobody answered it before the click
    EXPECT_TRUE(simwin::readUiJournal().empty());
}

}  // namespace
