// The missing-file window as an installation run drives it through the main
// window: shown with the file's name, hidden, closed by Abort (which aborts)
// or by a key (which does not), made anew at the next show, and gone with
// the main window.
#include "frm_missing_file.h"
#include "window_fixture.h"

#include <wx/uiaction.h>

namespace {

using namespace zarbpatch;
using namespace zarbpatch::test_support;
using simwin::testing::clickButton;
using simwin::testing::waitFor;

class MissingFileWindowTest : public MainWindowTest {
protected:
    ui::frmMissingFile* Shown(const std::string& name) {
        Window().ShowMissingFile(name);
        ui::frmMissingFile* missing = window->MissingFileWindow();
        EXPECT_NE(missing, nullptr);
        EXPECT_TRUE(waitFor([&] { return missing && missing->IsShownOnScreen(); }));
        return missing;
    }
};

TEST_F(MissingFileWindowTest, ShowsTheFileAndIsLaidOutAsDesigned) {
    ui::frmMissingFile* missing = Shown("WindowsXP-KB900003-x86-ENU.exe");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(Utf8(missing->GetTitle()), "");
    EXPECT_EQ(missing->GetClientSize(), wxSize(280, 182));  // 4200 x 2730 twips
    EXPECT_FALSE(missing->IsModal());
    EXPECT_EQ(Utf8(missing->Label1->GetLabelText()), "Cannot find file: ");
    EXPECT_EQ(Utf8(missing->lblMissingFile->GetLabelText()), "WindowsXP-KB900003-x86-ENU.exe");
    EXPECT_EQ(Utf8(missing->Label2->GetLabelText()), "The CD has been removed or is unreadable");
    EXPECT_EQ(Utf8(missing->btnAbort->GetLabel()), "Abort");
    EXPECT_GT(missing->btnAbort->GetPosition().x, 140) << "bottom right";
    EXPECT_GT(missing->btnAbort->GetPosition().y, 120);
    // Centred on the screen.
    const wxRect screen = wxGetClientDisplayRect();
    const wxRect rect = missing->GetScreenRect();
    EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 20);

    simwin::testing::pumpEvents(100);
    const std::string shot = simwin::testing::screenshot(simwin::testing::artefactDir() + "/zarbpatch_missing_file.png",
                                                         missing->GetScreenRect());
    if (!shot.empty()) {
        EXPECT_GT(simwin::testing::colourCount(shot), 5);
    }

    // Shown again with another name: the same window.
    Window().ShowMissingFile("KB900004.exe");
    EXPECT_EQ(window->MissingFileWindow(), missing);
    EXPECT_EQ(Utf8(missing->lblMissingFile->GetLabelText()), "KB900004.exe");
    Window().HideMissingFile();
    EXPECT_FALSE(missing->IsShown());
    EXPECT_EQ(window->MissingFileWindow(), missing) << "hidden, still loaded";
    EXPECT_FALSE(zarbpatch::frmMain().abortOperation);
}

TEST_F(MissingFileWindowTest, AbortSetsTheFlagAndClosesTheWindow) {
    ui::frmMissingFile* missing = Shown("KB900004.exe");
    ASSERT_NE(missing, nullptr);
    simwin::testing::mouseClick(missing->btnAbort);
    EXPECT_TRUE(waitFor([&] { return window->MissingFileWindow() == nullptr; }));
    EXPECT_TRUE(zarbpatch::frmMain().abortOperation);

    // The next show makes the window anew.
    ui::frmMissingFile* again = Shown("KB900004.exe");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Utf8(again->lblMissingFile->GetLabelText()), "KB900004.exe");
}

TEST_F(MissingFileWindowTest, ACharacterKeyClosesItWithoutAborting) {
    for (const int key : {int('x'), int(' '), int(WXK_RETURN), int(WXK_ESCAPE)}) {
        SCOPED_TRACE(key);
        ui::frmMissingFile* missing = Shown("KB900005.exe");
        ASSERT_NE(missing, nullptr);
        missing->Raise();
        missing->btnAbort->SetFocus();
        ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == missing->btnAbort; }));
        wxUIActionSimulator().Char(key);
        EXPECT_TRUE(waitFor([&] { return window->MissingFileWindow() == nullptr; }));
        EXPECT_FALSE(zarbpatch::frmMain().abortOperation) << "a key never aborts, even on the Abort button";
    }
}

TEST_F(MissingFileWindowTest, ClosingTheMainWindowTakesTheHiddenWindowAlong) {
    ui::frmMissingFile* missing = Shown("KB900005.exe");
    ASSERT_NE(missing, nullptr);
    Window().HideMissingFile();
    const wxWeakRef<ui::frmMissingFile> watched(missing);
    window->Close();
    EXPECT_TRUE(waitFor([&] { return !window && !watched; }));
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 0u);
}

}  // namespace
