// The question after an installer has failed: Retry, Continue or Cancel.
#pragma once

#include <memory>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

namespace quorvane {

class ExecutionFailedDialog : public wxDialog {
public:
    // Drawn from wxNewId at program start, in this order. ShowModal returns
    // the id of the button pressed, or wxID_CANCEL when the dialog is closed
    // otherwise.
    static const wxWindowID ID_STATICTEXT1;
    static const wxWindowID ID_BTN_RETRY;
    static const wxWindowID ID_BTN_CONTINUE;
    static const wxWindowID ID_BTN_CANCEL;

    // applicationText names the failed installer; with disableContinue the
    // Continue button is greyed.
    ExecutionFailedDialog(wxWindow* parent, const wxString& titleSuffix, wxWindowID id, const wxString& applicationText,
                          bool disableContinue, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);
    ~ExecutionFailedDialog() override;

    // At most 45 characters as they are; a longer text becomes "..." and its
    // last 45 characters.
    wxString ShortenForDisplay(const wxString& text) const;

    void OnRetry(wxCommandEvent& event);
    void OnContinue(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    static wxString MakeTitle(const wxString& titleSuffix);
    // The icon drawn beside the message (resource "del_icon"); an empty
    // bitmap when the program carries no such resource.
    static wxBitmap LoadDeleteIcon();

private:
    std::unique_ptr<wxBitmap> m_bitmap;
    wxStaticText* m_messageText = nullptr;
    wxButton* m_retryButton = nullptr;
    wxButton* m_continueButton = nullptr;
    wxButton* m_cancelButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorvane
