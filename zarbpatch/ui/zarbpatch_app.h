// ZarbPatch's application object: it makes the main window, runs its load
// step and shows it, or ends at once when the load step says so.
#pragma once

#include <wx/app.h>

namespace zarbpatch::ui {

class frmMain;

class ZarbPatchApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    bool OnExceptionInMainLoop() override;
    // An error that even the box could not report is written on standard
    // error with its text.
    void OnUnhandledException() override;

private:
    // Shows the box of an error that nothing handled; the program ends.
    void ReportFatalError();

    bool shown_ = false;
    int exitCode_ = 0;
};

// The exit code of a program ended by an error that nothing handled.
constexpr int kFatalErrorExitCode = 1;

}  // namespace zarbpatch::ui
