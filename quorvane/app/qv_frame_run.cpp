// Running installations from the main window: the checks before a run, the
// execution list handed to the executor, the progress window, and the model
// taken back afterwards.
#include <memory>
#include <new>

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "simwin/paths.h"

#include "common_constants.h"
#include "event_log.h"
#include "executor.h"
#include "executor_progress_dialog.h"
#include "parameter_checks.h"
#include "qv_frame.h"
#include "qvn_exception.h"
#include "run_mode.h"
#include "xml_data.h"
#include "xml_keys.h"

namespace quorvane {

namespace {

const wxString INSTALLATION_ERROR_CAPTION = wxS("Installation error");
const wxString NO_APPLICATION_MESSAGE =
    wxS("Installation can't be performed.\n Please select at least one application to install.");
const wxString MISSING_PARAMETERS_MESSAGE =
    wxS("Installation can't be performed.\n Please update fields marked with an exclamation.");

// A copy of the executor's execution list, for the window to own.
XmlData* CopyOfExecutionList(const XmlData& list) {
    try {
        return new XmlData(list);
    } catch (const std::bad_alloc&) {
        throw wxString(wxS("Cannot allocate memory for XML file\n"));
    }
}

// The progress window of one windowed run. It is destroyed on every way out,
// and an interactive run that ends in an error gives the operator the main
// window back instead of leaving the program without a visible window.
class ProgressWindowGuard {
public:
    ProgressWindowGuard(ExecutorProgressDialog* dialog, wxWindow* mainWindow, bool showMainOnError)
        : m_dialog(dialog), m_mainWindow(mainWindow), m_showMainOnError(showMainOnError) {}
    ~ProgressWindowGuard() {
        if (m_dialog != nullptr) {
            m_dialog->Destroy();
            if (m_showMainOnError) m_mainWindow->Show();
        }
    }
    ProgressWindowGuard(const ProgressWindowGuard&) = delete;
    ProgressWindowGuard& operator=(const ProgressWindowGuard&) = delete;

    // The run went through: the caller destroys the window itself.
    void Release() { m_dialog = nullptr; }

private:
    ExecutorProgressDialog* m_dialog;
    wxWindow* m_mainWindow;
    bool m_showMainOnError;
};

// Where the executor of a run with this name prefix finds its list.
wxString ExecutionListPath(const wxString& prefix) {
    const wxString prefixPart = prefix.empty() ? wxString() : prefix + wxS("_");
    return WORK_DIR + wxS("\\") + prefixPart + EXECUTION_LIST_FILE;
}

}  // namespace

int CQVFrame::Execute(bool force) {
    // The prefix names the execution list saved below. The executor refuses a
    // prefix that would aim its run files elsewhere (a separator, "..", a
    // wildcard), but only once it is made: the refusal has to come before
    // this file is written, or the list lands outside the work folder.
    if (!Executor::IsValidNamePrefix(m_prefix))
        Executor refused(m_runMode, force, m_prefix, true);  // throws the executor's message

    const wxString listPath = ExecutionListPath(m_prefix);

    // A list that already names them (a resumed execution list) keeps its own.
    const wxString currentFolder = wxString::FromUTF8(simwin::getCurrentDirectory());
    m_xml->SetChildElement(m_xml->GetRoot(), XmlKeys::XML_WORKING_DIR, XmlKeys::XML_WORKING_DIR, currentFolder, false);
    m_xml->SetChildElement(m_xml->GetRoot(), XmlKeys::XML_INVOKE_COMMAND, XmlKeys::XML_INVOKE_COMMAND, m_appPath,
                           false);
    m_xml->SaveFile(listPath, false);

    // A resumed run keeps the executor of the interrupted one, force included.
    if (m_executor == nullptr) m_executor = new Executor(m_runMode, force, m_prefix, true);

    if (m_runMode == RUN_MODE_QUIET) {
        const int result = m_executor->Run(nullptr);
        ClearLists();
        if (const XmlData* list = m_executor->GetExecutionList()) {
            XmlData* copy = CopyOfExecutionList(*list);
            delete m_xml;
            m_xml = copy;
        }
        SetXmlData(m_xml);
        return result;
    }

    Hide();
    auto* progress = new ExecutorProgressDialog(nullptr, m_prefix, wxNewId());
    ProgressWindowGuard guard(progress, this, m_runMode == RUN_MODE_INTERACTIVE);
    progress->EnableOk(false);
    progress->Show();

    const int result = m_executor->Run(progress);
    if (result == RUN_RESULT_REBOOT_STARTED) {
        // The machine is going down: the log stays up, and only the close
        // box takes it away.
        progress->ShowModal();
    } else if (result != RUN_RESULT_ERROR) {
        progress->EnableOk(true);
        progress->ShowModal();
    }
    guard.Release();
    progress->Destroy();

    ClearLists();
    m_cancelledAppId = m_executor->IsCancelled() ? m_executor->GetCancelledAppId() : wxString();
    // An execute-mode start decides itself whether the window comes back.
    if (m_runMode == RUN_MODE_INTERACTIVE) Show();

    if (const XmlData* list = m_executor->GetExecutionList()) {
        if (wxMenuBar* menuBar = GetMenuBar()) menuBar->Enable(ID_RESUME, true);
        XmlData* copy = CopyOfExecutionList(*list);
        delete m_xml;
        m_xml = copy;
    }
    SetXmlData(m_xml);
    return 0;
}

void CQVFrame::CheckAndExecute() {
    if (m_installList->GetItemCount() == 0) {
        wxMessageBox(NO_APPLICATION_MESSAGE, INSTALLATION_ERROR_CAPTION, wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    if (!RefreshStatusIcons(-1)) {
        wxMessageBox(MISSING_PARAMETERS_MESSAGE, INSTALLATION_ERROR_CAPTION, wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    try {
        Execute(m_continueCheck->GetValue());
    } catch (const qvnException& error) {
        ShowError(error.GetMessage(), true);
    } catch (const wxString& message) {
        ShowError(message, true);
    }
}

void CQVFrame::OnExecute(wxCommandEvent&) {
    delete m_executor;
    m_executor = nullptr;
    if (m_xml != nullptr) m_xml->ClearStatuses();
    m_runMode = RUN_MODE_INTERACTIVE;
    CheckAndExecute();
}

void CQVFrame::OnResume(wxCommandEvent&) { CheckAndExecute(); }

}  // namespace quorvane
