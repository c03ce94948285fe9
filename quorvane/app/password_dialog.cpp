#include "password_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace quorvane {

// Drawn once at program start, in this order, before the event table below
// refers to them.
const long PasswordDialog::ID_STATICTEXT1 = wxNewId();
const long PasswordDialog::ID_TEXTCTRL1 = wxNewId();
const long PasswordDialog::ID_STATICTEXT2 = wxNewId();
const long PasswordDialog::ID_TEXTCTRL2 = wxNewId();
const long PasswordDialog::ID_BTN_OK = wxNewId();
const long PasswordDialog::ID_BTN_CANCEL = wxNewId();

wxBEGIN_EVENT_TABLE(PasswordDialog, wxDialog)
    EVT_BUTTON(PasswordDialog::ID_BTN_OK, PasswordDialog::OnOk)
    EVT_BUTTON(PasswordDialog::ID_BTN_CANCEL, PasswordDialog::OnCancel)
wxEND_EVENT_TABLE()

PasswordDialog::PasswordDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, wxT("Enter Password"), pos, size, wxDEFAULT_DIALOG_STYLE, wxT("id"));
    SetClientSize(wxSize(330, 70));

    m_passwordLabel = new wxStaticText(this, ID_STATICTEXT1, wxT("New Password:"), wxDefaultPosition, wxDefaultSize, 0,
                                       wxT("ID_STATICTEXT1"));
    m_passwordText = new wxTextCtrl(this, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                    wxDefaultValidator, wxT("ID_TEXTCTRL1"));
    m_confirmLabel = new wxStaticText(this, ID_STATICTEXT2, wxT("Confirm Password:"), wxDefaultPosition, wxDefaultSize,
                                      0, wxT("ID_STATICTEXT2"));
    m_confirmText = new wxTextCtrl(this, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                   wxDefaultValidator, wxT("ID_TEXTCTRL2"));
    m_okButton = new wxButton(this, ID_BTN_OK, wxT("OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              wxT("ID_BTN_OK"));
    m_cancelButton = new wxButton(this, ID_BTN_CANCEL, wxT("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, wxT("ID_BTN_CANCEL"));

    const int flags = wxALL | wxALIGN_CENTER;
    auto* lines = new wxBoxSizer(wxVERTICAL);
    auto addLine = [&](wxWindow* first, wxWindow* second) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        line->Add(first, 1, flags, 5);
        line->Add(second, 1, flags, 5);
        lines->Add(line, 1, flags, 5);
    };
    addLine(m_passwordLabel, m_passwordText);
    addLine(m_confirmLabel, m_confirmText);
    addLine(m_okButton, m_cancelButton);
    // The dialog is fitted to what its controls need; that size is also its minimum.
    SetSizer(lines);
    lines->SetSizeHints(this);

    // Enter in either field presses OK; Escape presses Cancel.
    m_okButton->SetDefault();
    SetEscapeId(ID_BTN_CANCEL);

    m_password = wxEmptyString;
}

// The controls are child windows: the window base destroys them with the dialog.
PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::OnOk(wxCommandEvent&) {
    const wxString confirm = m_confirmText->GetValue();
    const wxString password = m_passwordText->GetValue();
    if (confirm == password) {
        m_password = password;
        EndModal(wxID_OK);
        return;
    }
    wxMessageBox(wxT("Passwords don't match"), wxT("Warning"), wxOK | wxICON_EXCLAMATION, nullptr);
}

void PasswordDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace quorvane
