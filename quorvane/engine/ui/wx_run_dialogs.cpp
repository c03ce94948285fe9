#include "wx_run_dialogs.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "execution_failed_dialog.h"

namespace quorvane {

FailureAnswer WxRunDialogs::AnswerFromResult(int result) {
    if (result == ExecutionFailedDialog::ID_BTN_RETRY) {
        return FailureAnswer::Retry;
    }
    if (result == ExecutionFailedDialog::ID_BTN_CONTINUE) {
        return FailureAnswer::Continue;
    }
    if (result == ExecutionFailedDialog::ID_BTN_CANCEL) {
        return FailureAnswer::Cancel;
    }
    return FailureAnswer::Closed;
}

FailureAnswer WxRunDialogs::AskAfterFailure(const wxString& titleSuffix, const wxString& applicationText,
                                            bool disableContinue) {
    ExecutionFailedDialog dialog(nullptr, titleSuffix, wxNewId(), applicationText, disableContinue);
    return AnswerFromResult(dialog.ShowModal());
}

void WxRunDialogs::ShowErrorBox(const wxString& message) { wxMessageBox(message, wxS("Error"), wxICON_ERROR); }

void WxRunDialogs::ShowMessageBox(const wxString& message, const wxString& caption, MessageKind kind) {
    const long icon = kind == MessageKind::Error     ? wxICON_ERROR
                      : kind == MessageKind::Warning ? wxICON_WARNING
                                                     : wxICON_INFORMATION;
    wxMessageBox(message, caption, wxOK | icon);
}

WxRunDialogs* InstallWxRunDialogs() {
    static WxRunDialogs dialogs;
    InstallRunDialogs(&dialogs);
    return &dialogs;
}

}  // namespace quorvane
