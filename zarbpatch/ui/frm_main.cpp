#include "frm_main.h"

#include "custom_functions.h"
#include "data_files.h"
#include "eula.h"
#include "file_system.h"
#include "frm_missing_file.h"
#include "install_patches.h"
#include "os_detect.h"
#include "progress_track.h"
#include "resources.h"
#include "startup.h"
#include "twips.h"
#include "verification.h"
#include "zarbpatch_error.h"

#include "simwin/files.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace zarbpatch::ui {

namespace {

// The shared state lives in the core; inside this namespace the bare name
// frmMain is the window class.
MainState& state() { return zarbpatch::frmMain(); }

constexpr int kTimerInterval = 1000;

wxString Text(const std::string& utf8) { return wxString::FromUTF8(ShownPart(utf8)); }
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

wxStaticText* Label(wxWindow* parent, const char* name, const wxString& text, int left, int top, int width,
                    long style = 0) {
    return new wxStaticText(parent, wxID_ANY, text, wxPoint(Twips(left), Twips(top)), wxSize(Twips(width), Twips(255)),
                            style | wxST_NO_AUTORESIZE, name);
}

wxButton* Button(wxWindow* parent, const char* name, const wxString& text, int left, int top) {
    return new wxButton(parent, wxID_ANY, text, wxPoint(Twips(left), Twips(top)), wxSize(Twips(1335), Twips(435)), 0,
                        wxDefaultValidator, name);
}

}  // namespace

std::string ShownPart(const std::string& utf8) {
    size_t characters = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // A character starts at every byte that does not continue one.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (characters++ == kShownCharacters) return utf8.substr(0, i) + "\xE2\x80\xA6";  // "…"
    }
    return utf8;
}

wxString BoxText(const std::string& whole) {
    const std::string text = ShownPart(whole);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return wxString::FromUTF8(out);
}

frmMain::frmMain()
    : wxFrame(nullptr, wxID_ANY, "ZARBDST", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX, "frmMain") {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // A small face, as the window was drawn for; the controls take it on.
    wxFont font = GetFont();
    font.SetPointSize(9);
    SetFont(font);
    // The three buttons first: Patch leads the keyboard order, then Verify.
    btnPatch = Button(this, "btnPatch", "Patch", 4830, 3870);
    btnVerify = Button(this, "btnVerify", "Verify", 6330, 3870);
    btnClose = Button(this, "btnClose", "Close", 4830, 3870);  // under Patch
    btnClose->Hide();

    Image1 = new wxStaticBitmap(this, wxID_ANY, wxBitmap(ResourceImage("LOGO")), wxPoint(Twips(120), Twips(120)),
                                wxSize(Twips(3660), Twips(660)), 0, "Image1");

    Frame1 = new wxStaticBox(this, wxID_ANY, "System Info", wxPoint(Twips(120), Twips(900)),
                             wxSize(Twips(3780), Twips(1095)), 0, "Frame1");
    Label1 = Label(this, "Label1", "Operating System:", 240, 1260, 1800);
    lbl_OS = Label(this, "lbl_OS", "", 2070, 1260, 1770);
    Label3 = Label(this, "Label3", "Service Pack:", 240, 1620, 1800);
    lbl_SP = Label(this, "lbl_SP", "", 2070, 1620, 1770);

    Frame2 = new wxStaticBox(this, wxID_ANY, "CD Info", wxPoint(Twips(4020), Twips(900)),
                             wxSize(Twips(3765), Twips(1095)), 0, "Frame2");
    Label6 = Label(this, "Label6", "Software Version:", 4140, 1260, 1680);
    lbl_SoftwareVersion = Label(this, "lbl_SoftwareVersion", "2.5", 5850, 1260, 1875);
    Label4 = Label(this, "Label4", "Content Version:", 4140, 1620, 1680);
    lbl_ContentVersion = Label(this, "lbl_ContentVersion", "", 5850, 1620, 1875);

    frameProgress = new wxStaticBox(this, wxID_ANY, "Progress", wxPoint(Twips(120), Twips(2100)),
                                    wxSize(Twips(7665), Twips(1605)), 0, "frameProgress");
    lbl_Status = Label(this, "lbl_Status", "", 240, 2430, 7425, wxALIGN_CENTRE_HORIZONTAL);
    Shape2 = new ProgressTrack(this, wxPoint(Twips(450), Twips(2775)), wxSize(Twips(7000), Twips(300)));
    lbl_Progress = Label(this, "lbl_Progress", "", 240, 3225, 7425, wxALIGN_CENTRE_HORIZONTAL);

    SetClientSize(Twips(7905), Twips(4425));
    CentreOnScreen();

    Timer1.SetOwner(this);
    Bind(wxEVT_TIMER, &frmMain::Timer1_Timer, this);
    btnVerify->Bind(wxEVT_BUTTON, &frmMain::btnVerify_Click, this);
    btnPatch->Bind(wxEVT_BUTTON, &frmMain::btnPatch_Click, this);
    btnClose->Bind(wxEVT_BUTTON, &frmMain::btnClose_Click, this);
    Bind(wxEVT_CLOSE_WINDOW, &frmMain::Form_Close, this);

    InstallWindowServices(this);
}

frmMain::~frmMain() {
    Timer1.Stop();
    InstallWindowServices(nullptr);
}

bool frmMain::Load() {
    MainState& s = state();
    s.OS = GetOS();
    // ZARBDST looks after Windows NT itself.
    if (s.OS == "Windows NT") return false;
    const bool fillerRemoved = RemoveKilledRunLeftoversAtStart();

    {
        EULA agreement(this);
        agreement.Load();
        if (agreement.ShowModal() == EULA::kDeclined) return false;
    }

    s.restartNeeded = false;
    const ContentInfo content = ReadContentFile();
    s.contentVersion = content.version;
    s.hFile = content.approval;
    lbl_ContentVersion->SetLabelText(Text(s.contentVersion));

    if (!FolderExists(kWorkFolder)) {
        if (const simwin::DWORD rc = simwin::createFolder(kWorkFolder)) RaiseFileError(rc);
    }
    s.fLog = 1;
    OpenLog();
    WriteLog("ZARBDST " + s.contentVersion + CR);
    lbl_OS->SetLabelText(Text(s.OS));
    WriteLog("Detected OS: " + Utf8(lbl_OS->GetLabelText()) + CR);
    s.SP = GetOSServicePack();
    lbl_SP->SetLabelText(Text(s.SP));
    WriteLog("Detected OS Service Pack: " + Utf8(lbl_SP->GetLabelText()) + CR);
    if (fillerRemoved) WriteLog(FillerLeftoversLine());

    if (!IsOSSupported()) {
        WriteLog(std::string("OS Not supported!").append(CR));
        ShowMessage(UnsupportedOSMessage(Utf8(lbl_OS->GetLabelText()), Utf8(lbl_SP->GetLabelText())));
        // The window closes before it was ever shown: its unload runs now.
        WriteUnloadLines();
        return false;
    }
    CloseLog();
    return true;
}

void frmMain::BeginRun() {
    Timer1.Start(kTimerInterval);
    // Neither the close box nor the system menu can end the window while a
    // run lets events through.
    running_ = true;
    EnableCloseButton(false);
    btnPatch->Disable();
    btnVerify->Disable();
    btnClose->Disable();
}

void frmMain::EndRun() {
    EnableCloseButton(true);
    running_ = false;
    btnPatch->Enable();
    btnVerify->Enable();
    btnClose->Enable();
}

void frmMain::btnVerify_Click(wxCommandEvent&) {
    BeginRun();
    OpenLog();
    std::string summary;
    state().patchList = VerifyPatches(summary);
    CloseLog();
    Timer1.Stop();
    ShowMessage(summary);
    EndRun();
}

void frmMain::btnPatch_Click(wxCommandEvent&) {
    BeginRun();
    PatchClick();
    Timer1.Stop();
    EndRun();
}

void frmMain::btnClose_Click(wxCommandEvent&) {
    Close();
    wxTheApp->ExitMainLoop();
}

void frmMain::Timer1_Timer(wxTimerEvent&) { frameProgress->SetLabel("Progress"); }

void frmMain::Form_Close(wxCloseEvent& event) {
    if (running_ && event.CanVeto()) {
        event.Veto();
        return;
    }
    WriteUnloadLines();
    // The missing-file window goes with the main window, shown or hidden.
    if (missingFile_) missingFile_->Destroy();
    Destroy();
}

MessageBoxAnswer frmMain::MessageBox(const std::string& text, MessageBoxButtons buttons, const std::string& title) {
    const long style = (buttons == MessageBoxButtons::YesNo ? wxYES_NO : wxOK) | wxICON_NONE | wxCENTRE;
    wxMessageDialog box(IsShown() ? this : nullptr, BoxText(text), Text(title), style);
    const int answer = box.ShowModal();
    if (buttons == MessageBoxButtons::Ok) return MessageBoxAnswer::Ok;
    return answer == wxID_YES ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

void frmMain::DoEvents() {
    if (wxTheApp) wxTheApp->Yield(true);
}

void frmMain::SetStatusText(const std::string& caption) { lbl_Status->SetLabelText(Text(caption)); }

void frmMain::SetProgressText(const std::string& caption) { lbl_Progress->SetLabelText(Text(caption)); }

void frmMain::SetProgressWidth(double twips) { Shape2->SetBarWidth(twips); }

void frmMain::SetPatchButtonVisible(bool visible) { btnPatch->Show(visible); }

void frmMain::SetCloseButtonVisible(bool visible) { btnClose->Show(visible); }

void frmMain::ShowMissingFile(const std::string& fileName) {
    if (!missingFile_) missingFile_ = new frmMissingFile(this);
    missingFile_->lblMissingFile->SetLabelText(Text(fileName));
    missingFile_->Show();
}

void frmMain::HideMissingFile() {
    if (missingFile_) missingFile_->Hide();
}

}  // namespace zarbpatch::ui
