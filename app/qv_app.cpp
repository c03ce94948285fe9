#include "qv_app.h"

#include <vector>

#include <simwin/dialog_hook.h>
#include <simwin/paths.h>
#include <simwin/process.h>

#include <common_constants.h>
#include <event_log.h>

#include "about_box.h"
#include "command_line.h"

CQVApp::CQVApp() = default;

bool CQVApp::OnInit() {
    m_exitCode = 0;
    // Quorvane is a 32-bit program: on a 64-bit machine it sees the 32-bit
    // registry view and the redirected system folder unless it asks otherwise.
    simwin::setProgramIs32Bit(true);
    simwin::installDialogHook();

    m_exePath = wxString::FromUTF8(simwin::getModuleFileName());
    if (m_exePath.empty()) {
        ShowError(wxS("Initialization error: Couldn't get QVN file path"), true);
        return false;
    }
    SetVendorName(COMPANY_NAME);

    // The main window is made here, before the command line is read, once it
    // exists.

    if (!wxApp::OnInit()) {
        return false;
    }
    return StartInteractiveOrRun();
}

int CQVApp::OnRun() {
    // Without a window there is nothing for the event loop to wait for.
    if (GetTopWindow() == nullptr) {
        return m_quiet ? m_exitCode : 0;
    }
    const int result = wxApp::OnRun();
    return m_quiet ? m_exitCode : result;
}

void CQVApp::OnInitCmdLine(wxCmdLineParser& parser) {
    ConfigureCommandLineParser(parser);
    // Give back the options that were hidden from GTK in main().
    std::vector<wxString> arguments;
    arguments.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(UnshieldArgument(argv[i]));
    }
    std::vector<std::wstring> storage;
    storage.reserve(arguments.size());
    std::vector<wxChar*> pointers;
    for (const wxString& argument : arguments) {
        storage.push_back(argument.ToStdWstring());
        pointers.push_back(storage.back().data());
    }
    pointers.push_back(nullptr);
    parser.SetCmdLine(static_cast<int>(storage.size()), pointers.data());
}

bool CQVApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    const CommandLineFlags flags = EvaluateCommandLine(parser);
    m_prefix = flags.prefix;
    m_quiet = flags.quiet;
    m_execute = flags.execute;
    m_force = flags.force;
    m_encrypt = flags.encrypt;

    if (flags.version) {
        ShowAboutBox();
        return false;
    }
    if (m_encrypt) {
        if (flags.password) {
            WriteEncryptedPassword(*flags.password, stdout, stderr);
        }
        return false;
    }
    return PrepareConfiguration(parser, flags.input);
}

bool CQVApp::PrepareConfiguration(wxCmdLineParser& /*parser*/, bool /*input*/) {
    // The work folder, stray parameters and loading of the default install
    // list or the input files join here.
    return true;
}

bool CQVApp::StartInteractiveOrRun() {
    // The interactive start (clean-up of an earlier run, the main window) and
    // the unattended run of execute and quiet modes join here.
    return true;
}
