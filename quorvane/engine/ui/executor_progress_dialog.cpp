#include "executor_progress_dialog.h"

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "simwin/toolkit.h"

namespace quorvane {

const wxWindowID ExecutorProgressDialog::ID_TEXT = wxNewId();
const wxWindowID ExecutorProgressDialog::ID_BTN_OK = wxNewId();

wxBEGIN_EVENT_TABLE(ExecutorProgressDialog, wxDialog)
    EVT_BUTTON(ExecutorProgressDialog::ID_BTN_OK, ExecutorProgressDialog::OnOk)
wxEND_EVENT_TABLE()

wxString ExecutorProgressDialog::MakeTitle(const wxString& titleSuffix) {
    wxString title = wxS("QVN execution log");
    if (!titleSuffix.empty()) {
        title += wxS(" - ") + titleSuffix;
    }
    return title;
}

ExecutorProgressDialog::ExecutorProgressDialog(wxWindow* parent, const wxString& titleSuffix, wxWindowID id,
                                               const wxPoint& pos, const wxSize& size) {
    // Resizable: installer command lines are long, and a wider log shows
    // them without breaking them in the middle of a switch. The first size
    // is still the toolkit's default.
    Create(parent, id, MakeTitle(titleSuffix), pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxS("id"));

    auto* column = new wxBoxSizer(wxVERTICAL);
    m_logText = new wxTextCtrl(this, ID_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, wxS("text"));
    column->Add(m_logText, 1, wxALL | wxEXPAND, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_okButton = new wxButton(this, ID_BTN_OK, wxS("Ok"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              wxS("ID_BTN_OK"));
    buttonRow->Add(m_okButton, 1, wxALL, 5);
    column->Add(buttonRow, 0, wxALIGN_RIGHT, 0);

    SetSizer(column);
    // Made small by the operator, the window still shows a few lines of the
    // log and the whole button: below that GTK would give its controls less
    // room than they need (and complain on standard error each time the log
    // grows).
    m_logText->SetMinSize(
        m_logText->GetSizeFromTextSize(GetCharWidth() * MIN_LOG_COLUMNS, GetCharHeight() * MIN_LOG_LINES));
    simwin::keepLeastClientSize(*this, column->GetMinSize());
    simwin::showFocusFromTheStart(*this);

    // Escape answers as Ok does, and so does nothing while Ok is disabled
    // (the run is going on, or an installer is restarting the machine).
    SetEscapeId(ID_BTN_OK);
    // While the run goes on the window stays enabled so that its log can be
    // read and scrolled; closing it then would leave the run without any
    // window, so the close box waits for the end of the run, as it does for
    // every other window of the program.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (!IsModal() && event.CanVeto()) {
            event.Veto();
            return;
        }
        event.Skip();
    });
}

void ExecutorProgressDialog::AppendText(const wxString& text) {
    // The GTK text control breaks lines at line feeds only.
    wxString lines = text;
    lines.Replace(wxS("\r\n"), wxS("\n"));
    lines.Replace(wxS("\r"), wxS("\n"));
    m_logText->AppendText(lines);
}

void ExecutorProgressDialog::FocusLog() { m_logText->SetFocus(); }

void ExecutorProgressDialog::WaitWhile(const std::function<bool()>& stillWaiting) {
    // As a synchronous child run does on Windows, every other window is
    // disabled for input but keeps being painted until the wait is over. The
    // log window itself stays enabled: it is what the operator watches, and
    // a disabled one could be neither scrolled nor read back.
    wxWindowDisabler disableInput(this);
    while (stillWaiting()) {
        if (wxTheApp != nullptr) {
            wxTheApp->Yield(true);
        }
        wxMilliSleep(5);
    }
}

void ExecutorProgressDialog::EnableOk(bool enable) {
    m_okButton->Enable(enable);
    if (enable) {
        // The run is over: Enter (and Escape) answer the window at once.
        m_okButton->SetDefault();
        m_okButton->SetFocus();
    }
}

void ExecutorProgressDialog::OnOk(wxCommandEvent& /*event*/) { EndModal(ID_BTN_OK); }

}  // namespace quorvane
