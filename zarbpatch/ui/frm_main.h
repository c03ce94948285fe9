// frmMain: ZarbPatch's main window and the owner of its start. Its load
// step checks the system, has the agreement accepted, reads the content
// file and opens the log; then it offers the verification run (Verify) and
// the installation run (Patch). It is the window the core's runs talk to
// (message boxes, event passes, the progress display).
#pragma once

#include "shared_state.h"

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <string>

class wxButton;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;

namespace zarbpatch::ui {

class ProgressTrack;
class frmMissingFile;

// What a window shows of a text: a caption or a message box shows at most
// its first kShownCharacters characters, followed by "…" when there are
// more; no window can show more, and laying out a text of megabytes (a
// value from a data file) would take seconds and a gigabyte.
constexpr size_t kShownCharacters = 1000;
std::string ShownPart(const std::string& utf8);

// The text of a message box (ShownPart), whose lines break at each CR (CR
// LF too).
wxString BoxText(const std::string& text);

class frmMain : public wxFrame, public WindowServices {
public:
    frmMain();
    ~frmMain() override;

    // The load step, before the window is shown: false when the program
    // ends there (Windows NT, "I Decline", a system it does not support).
    // A content file that cannot be read raises its error.
    bool Load();

    // WindowServices.
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxButtons buttons, const std::string& title) override;
    void DoEvents() override;
    void SetStatusText(const std::string& caption) override;
    void SetProgressText(const std::string& caption) override;
    void SetProgressWidth(double twips) override;
    void SetPatchButtonVisible(bool visible) override;
    void SetCloseButtonVisible(bool visible) override;
    void ShowMissingFile(const std::string& fileName) override;
    void HideMissingFile() override;

    // Whether a run is under way (buttons disabled, the close command gone).
    bool Running() const { return running_; }
    // The missing-file window while it exists (hidden or shown).
    frmMissingFile* MissingFileWindow() const { return missingFile_.get(); }

    // The controls, by the names the window was designed with.
    wxStaticBitmap* Image1 = nullptr;
    wxStaticBox* Frame1 = nullptr;
    wxStaticText* Label1 = nullptr;
    wxStaticText* lbl_OS = nullptr;
    wxStaticText* Label3 = nullptr;
    wxStaticText* lbl_SP = nullptr;
    wxStaticBox* Frame2 = nullptr;
    wxStaticText* Label6 = nullptr;
    wxStaticText* lbl_SoftwareVersion = nullptr;
    wxStaticText* Label4 = nullptr;
    wxStaticText* lbl_ContentVersion = nullptr;
    wxStaticBox* frameProgress = nullptr;
    wxStaticText* lbl_Status = nullptr;
    ProgressTrack* Shape2 = nullptr;  // and the bar `progress` drawn over it
    wxStaticText* lbl_Progress = nullptr;
    wxButton* btnPatch = nullptr;
    wxButton* btnVerify = nullptr;
    wxButton* btnClose = nullptr;
    wxTimer Timer1;

private:
    void btnVerify_Click(wxCommandEvent& event);
    void btnPatch_Click(wxCommandEvent& event);
    void btnClose_Click(wxCommandEvent& event);
    void Timer1_Timer(wxTimerEvent& event);
    void Form_Close(wxCloseEvent& event);

    // The start and end of a run: the timer, the close command and the
    // three buttons.
    void BeginRun();
    void EndRun();

    bool running_ = false;
    wxWeakRef<frmMissingFile> missingFile_;
};

}  // namespace zarbpatch::ui
