// Quorvane's application object: start-up, command line, exit code.
#pragma once

#include <cstdint>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/string.h>

namespace quorvane {

class CQVFrame;

// The exit code of a start on a machine that cannot be used.
constexpr uint32_t kUnusableMachineExitCode = 0xFFFFFFFF;

class CQVApp : public wxApp {
public:
    CQVApp();

    bool OnInit() override;
    int OnRun() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    // An error nothing handled is written on standard error with its text.
    void OnUnhandledException() override;

    bool IsQuiet() const { return m_quiet; }
    bool IsExecute() const { return m_execute; }
    bool IsForce() const { return m_force; }
    bool IsEncrypt() const { return m_encrypt; }
    const wxString& GetPrefix() const { return m_prefix; }
    const wxString& GetExePath() const { return m_exePath; }

    // Makes sure the work folder exists (owner-only when it is made here).
    // Throws qvnException when it cannot be made.
    static void CreateWorkDir();

private:
    // After the options: the work folder, stray parameters and the
    // configuration the main window will show. True lets the start go on.
    bool PrepareConfiguration(wxCmdLineParser& parser, bool input);
    // After a successful command line: the interactive start, or the
    // unattended run of execute and quiet modes.
    bool StartInteractiveOrRun();
    // The unattended run of execute and quiet modes.
    bool RunUnattended();
    // Reports an error of the start: event log, and a box unless quiet.
    void ReportStartError(const wxString& message) const;
    // Closes the main window for good; the event loop then ends at once.
    void CloseMainWindow();

    bool m_quiet = false;
    bool m_execute = false;
    bool m_force = false;
    bool m_encrypt = false;
    int m_exitCode = 0;  // result of a quiet run
    wxString m_prefix;
    wxString m_exePath;
    CQVFrame* m_frame = nullptr;
};

}  // namespace quorvane

// wxGetApp() lives where wxIMPLEMENT_APP_NO_MAIN defines it: in the global
// namespace.
wxDECLARE_APP(quorvane::CQVApp);
