// The run dialogs of a windowed program: the failure question, the "Error"
// boxes of a run and the boxes of ShowError and its kin, as real wxWidgets
// dialogs.
#pragma once

#include "run_ui.h"

namespace quorvane {

class WxRunDialogs : public RunDialogs {
public:
    FailureAnswer AskAfterFailure(const wxString& titleSuffix, const wxString& applicationText,
                                  bool disableContinue) override;
    void ShowErrorBox(const wxString& message) override;
    void ShowMessageBox(const wxString& message, const wxString& caption, MessageKind kind) override;

    // Maps a result of ExecutionFailedDialog::ShowModal to the answer.
    static FailureAnswer AnswerFromResult(int result);
};

// Installs one process-wide WxRunDialogs (idempotent); returns it.
WxRunDialogs* InstallWxRunDialogs();

}  // namespace quorvane
