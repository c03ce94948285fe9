// The window side of an installation run, as the engine sees it.
//
// The engine holds no window. A run writes to a progress view (the execution
// log window of an interactive run, none in a quiet run) and asks the
// installed run dialogs for the failure question and the error boxes. The
// wxWidgets implementations live in qvn_engine_ui (ExecutorProgressDialog,
// WxRunDialogs); a program installs its run dialogs once at start.
#pragma once

#include <functional>

#include <wx/string.h>

namespace quorvane {

// The execution log window of one run.
class RunProgressView {
public:
    virtual ~RunProgressView() = default;

    // Adds text at the end of the log; line feeds and carriage returns are
    // line breaks.
    virtual void AppendText(const wxString& text) = 0;

    // Gives the log window the keyboard focus.
    virtual void FocusLog() = 0;

    // Called while the run waits (for an installer, or between retries):
    // returns once stillWaiting() is false. The window stays painted but
    // takes no input meanwhile.
    virtual void WaitWhile(const std::function<bool()>& stillWaiting) = 0;
};

// The operator's decision after an installer has failed.
enum class FailureAnswer {
    Retry,
    Continue,
    Cancel,
    Closed  // the question was closed without a button (close box, Escape)
};

// What a message box says by its icon.
enum class MessageKind { Error, Warning, Information };

// The modal questions and boxes of a run, and the boxes of ShowError,
// ShowWarning and ShowInfo. Shown in every mode where the run
// asks for them (error boxes appear in quiet runs too).
class RunDialogs {
public:
    virtual ~RunDialogs() = default;

    // The failure question for the installer named by applicationText.
    // titleSuffix is the run's name prefix (may be empty).
    virtual FailureAnswer AskAfterFailure(const wxString& titleSuffix, const wxString& applicationText,
                                          bool disableContinue) = 0;

    // A box captioned "Error" with the error icon; returns when it is closed.
    virtual void ShowErrorBox(const wxString& message) = 0;

    // A box without parent: the caption, the message, the kind's icon and an
    // OK button; returns when it is closed.
    virtual void ShowMessageBox(const wxString& message, const wxString& caption, MessageKind kind) = 0;
};

// The run dialogs of this process, or null when none are installed: a run
// then logs its errors without a box, and treats a failure question it
// cannot ask as Cancel; ShowError and its kin only log. Returns the dialogs installed before.
RunDialogs* InstallRunDialogs(RunDialogs* dialogs);
RunDialogs* GetRunDialogs();

}  // namespace quorvane
