#include "zarbpatch_app.h"

#include "frm_main.h"
#include "shared_state.h"
#include "startup.h"

#include "simwin/dialog_hook.h"
#include "simwin/process.h"
#include "simwin/unhandled_error.h"

#include <wx/msgdlg.h>

#include <exception>
#include <string>

namespace zarbpatch::ui {

bool ZarbPatchApp::OnInit() {
    // ZarbPatch is a 32-bit program: on a 64-bit machine it sees the 32-bit
    // registry view and folders unless it asks otherwise.
    simwin::setProgramIs32Bit(true);
    simwin::installDialogHook();
    // ZarbPatch takes no command line.

    auto* window = new frmMain();
    SetTopWindow(window);
    try {
        shown_ = window->Load();
    } catch (...) {
        ReportFatalError();
        shown_ = false;
    }
    if (shown_) {
        window->Show();
    } else {
        window->Destroy();
    }
    return true;
}

int ZarbPatchApp::OnRun() {
    // Without a window there is nothing for the event loop to wait for.
    if (!shown_) return exitCode_;
    const int result = wxApp::OnRun();
    return exitCode_ != 0 ? exitCode_ : result;
}

bool ZarbPatchApp::OnExceptionInMainLoop() {
    ReportFatalError();
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    return false;
}

void ZarbPatchApp::OnUnhandledException() { simwin::reportUnhandledError("zarbpatch"); }

void ZarbPatchApp::ReportFatalError() {
    exitCode_ = kFatalErrorExitCode;
    std::string text = "Run-time error";
    try {
        throw;
    } catch (const std::exception& error) {
        text = RuntimeErrorText(error);
    } catch (...) {
    }
    // Straight to a box: the main window may be gone already.
    wxMessageBox(BoxText(text), kProgramTitle, wxOK | wxICON_NONE | wxCENTRE);
}

}  // namespace zarbpatch::ui
