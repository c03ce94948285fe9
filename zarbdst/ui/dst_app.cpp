#include "dst_app.h"

#include "agreement_dlg.h"
#include "dst_status_dlg.h"
#include "host_frame.h"

#include "simwin/console.h"
#include "simwin/dialog_hook.h"
#include "simwin/process.h"
#include "simwin/unhandled_error.h"

namespace zarbdst {

bool CDstApp::OnInit() {
    // A 32-bit windowed program: no console, the 32-bit view of the machine.
    simwin::setWindowedProgram(true);
    simwin::setProgramIs32Bit(true);
    simwin::installDialogHook();
    InitInstance();
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->Destroy();
        m_pMainWnd = nullptr;
    }
    // The start step said all there is; OnRun ends the program with 0 (a
    // start step that failed would end it with 255).
    return true;
}

int CDstApp::OnRun() { return 0; }

void CDstApp::OnUnhandledException() { simwin::reportUnhandledError("zarbdst"); }

bool CDstApp::InitInstance() { return RunDstStart(*this); }

void CDstApp::CreateHostFrame() {
    m_pMainWnd = new CHostFrame();
    SetTopWindow(m_pMainWnd);
    m_pMainWnd->Iconize(true);
    m_pMainWnd->Show();
}

bool CDstApp::RunAgreementDialog() {
    CAgreementDlg dialog(m_pMainWnd);
    return dialog.DoModal() == wxID_OK;
}

void CDstApp::RunStatusDialog() {
    CDstStatusDlg dialog(m_pMainWnd);
    dialog.DoModal();
}

}  // namespace zarbdst
