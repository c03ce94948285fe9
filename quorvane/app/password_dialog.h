// The small modal dialog in which the operator types a new parameter password
// twice. It only collects and confirms the text; checking and encrypting it
// belong to the parameter editor and the document model.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace quorvane {

class PasswordDialog : public wxDialog {
public:
    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL2;
    static const long ID_BTN_OK;
    static const long ID_BTN_CANCEL;

    PasswordDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
    ~PasswordDialog() override;

    // The accepted text; empty unless OK accepted two equal entries.
    wxString GetPassword() const { return m_password; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxString m_password;
    wxTextCtrl* m_confirmText = nullptr;
    wxTextCtrl* m_passwordText = nullptr;
    wxStaticText* m_confirmLabel = nullptr;
    wxStaticText* m_passwordLabel = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorvane
