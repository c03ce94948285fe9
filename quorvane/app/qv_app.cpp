#include "qv_app.h"

#include <memory>
#include <new>
#include <vector>

#include <wx/icon.h>

#include "simwin/dialog_hook.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/unhandled_error.h"

#include <common_constants.h>
#include <event_log.h>
#include <executor.h>
#include <qvn_exception.h>
#include <run_files.h>
#include <run_mode.h>
#include <wx_run_dialogs.h>
#include <xml_data.h>

#include "about_box.h"
#include "command_line.h"
#include "qv_frame.h"
#include "resource_image.h"
#include "unattended.h"

namespace quorvane {

namespace {

// The program as a command line names it. A program file without an
// extension needs a trailing dot there, or the system would look for the
// name with ".exe" added.
wxString ProgramForCommandLine(const wxString& path) {
    const wxString fileName = path.AfterLast(wxS('\\'));
    if (!fileName.empty() && !fileName.Contains(wxS("."))) {
        return path + wxS(".");
    }
    return path;
}

}  // namespace

CQVApp::CQVApp() = default;

bool CQVApp::OnInit() {
    m_exitCode = 0;
    // Quorvane is a 32-bit program: on a 64-bit machine it sees the 32-bit
    // registry view and the redirected system folder unless it asks otherwise.
    simwin::setProgramIs32Bit(true);
    simwin::installDialogHook();
    InstallWxRunDialogs();

    m_exePath = wxString::FromUTF8(simwin::getModuleFileName());
    if (m_exePath.empty()) {
        // The command line has not been read: quiet or not, the box shows.
        ShowError(wxS("Initialization error: Couldn't get QVN file path"), true);
        return false;
    }

    // The window exists before the command line is read: the unattended run
    // works on its model, even though it stays hidden.
    m_frame = new CQVFrame(nullptr, PRODUCT_NAME, wxID_ANY);
    const wxImage iconImage = LoadResourceImage(wxS("app_icon"));
    if (iconImage.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(iconImage));
        m_frame->SetIcon(icon);
    }
    SetTopWindow(m_frame);
    SetVendorName(COMPANY_NAME);
    // The path the frame gets is the command that resumes a run.
    m_frame->SetAppPath(ProgramForCommandLine(m_exePath));

    try {
        if (!wxApp::OnInit()) {
            return false;
        }
        if (!m_prefix.empty()) {
            m_frame->SetPrefix(m_prefix);
            m_frame->SetTitle(PRODUCT_NAME + wxS(" - ") + m_prefix);
        }
        return StartInteractiveOrRun();
    } catch (const qvnException& error) {
        ReportStartError(error.GetMessage());
    } catch (const wxString& message) {
        ReportStartError(message);
    }
    CloseMainWindow();
    return false;
}

int CQVApp::OnRun() {
    // Without a window there is nothing for the event loop to wait for.
    if (GetTopWindow() == nullptr) {
        return m_quiet ? m_exitCode : 0;
    }
    const int result = wxApp::OnRun();
    return m_quiet ? m_exitCode : result;
}

void CQVApp::OnUnhandledException() {
    try {
        throw;
    } catch (const qvnException& error) {
        simwin::reportUnhandledError("quorvane", error.GetMessage().utf8_string());
    } catch (...) {
        simwin::reportUnhandledError("quorvane");
    }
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

void CQVApp::CreateWorkDir() {
    if (!PrepareWorkFolder()) {
        throw qvnException(wxS("Could not create directory for QVN files :") + WORK_DIR);
    }
}

void CQVApp::ReportStartError(const wxString& message) const { ShowError(message, !m_quiet); }

void CQVApp::CloseMainWindow() {
    if (m_frame != nullptr) {
        m_frame->Close(true);
        m_frame = nullptr;
    }
}

bool CQVApp::PrepareConfiguration(wxCmdLineParser& parser, bool input) {
    std::unique_ptr<XmlData> model;
    try {
        model = std::make_unique<XmlData>();
    } catch (const std::bad_alloc&) {
        ReportStartError(wxS("Cannot allocate memory for XML file."));
        return false;
    }

    CreateWorkDir();

    if (!input) {
        if (parser.GetParamCount() > 0) {
            ReportStartError(wxString::Format(wxS("Unknown option: '%s'"), parser.GetParam(0)));
            OnCmdLineError(parser);
            return false;
        }
        const std::string installList = INSTALL_LIST_FILE.utf8_string();
        if (simwin::pathExists(installList) && !simwin::isDirectory(installList)) {
            try {
                model->LoadFile(INSTALL_LIST_FILE);
            } catch (const qvnXmlIoException& error) {
                // The start goes on with what the failed load left.
                ReportStartError(error.GetMessage());
            }
        }
    } else {
        if (parser.GetParamCount() == 0) {
            return false;
        }
        for (size_t index = 0; index < parser.GetParamCount(); ++index) {
            try {
                model->AppendFile(parser.GetParam(index));
            } catch (const qvnXmlIoException& error) {
                ReportStartError(error.GetMessage());
            } catch (const wxString& message) {
                ReportStartError(message);
            }
        }
    }

    model->RemoveDuplicateApps();
    // A quiet run shows no window: its lists are not filled.
    if (m_quiet) {
        m_frame->SetRunMode(RUN_MODE_QUIET);
    }
    try {
        m_frame->SetXmlData(model.release());
    } catch (const wxString& message) {
        ReportStartError(message);
        return false;
    }
    return true;
}

bool CQVApp::StartInteractiveOrRun() {
    if (m_execute) {
        return RunUnattended();
    }
    {
        // An interactive start gives up an interrupted run: its resume entry
        // and the run files of this name prefix.
        Executor leftovers(RUN_MODE_INTERACTIVE, false, m_prefix, false);
        leftovers.Cleanup();
    }
    CreateWorkDir();
    m_frame->SetRunMode(RUN_MODE_INTERACTIVE);
    m_frame->Show();
    return true;
}

bool CQVApp::RunUnattended() {
    XmlData* model = m_frame->GetXmlData();
    if (model == nullptr || !PromptMissingParameters(*model, !m_quiet)) {
        throw qvnNotValidXmlException(
            wxS("Installation can't be performed.\nThe XML config file does not exist or is not valid."));
    }
    m_frame->SetRunMode(m_quiet ? RUN_MODE_QUIET : RUN_MODE_EXECUTE);
    m_exitCode = m_frame->Execute(m_force);

    if (m_frame->IsExecutionCancelled()) {
        // The operator stopped at a failed application: the lists show the
        // statuses, and from here on the window is the interactive one.
        m_frame->SetRunMode(RUN_MODE_INTERACTIVE);
        m_frame->Show();
    } else {
        CloseMainWindow();
    }
    return true;
}

}  // namespace quorvane
