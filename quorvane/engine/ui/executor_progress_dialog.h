// The execution log window of an interactive run.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "run_ui.h"

namespace quorvane {

class ExecutorProgressDialog : public wxDialog, public RunProgressView {
public:
    // Drawn from wxNewId at program start, in this order.
    static const wxWindowID ID_TEXT;
    static const wxWindowID ID_BTN_OK;

    // The title is "QVN execution log", followed by " - " and titleSuffix
    // when that is not empty.
    ExecutorProgressDialog(wxWindow* parent, const wxString& titleSuffix, wxWindowID id = wxID_ANY,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // RunProgressView
    void AppendText(const wxString& text) override;
    void FocusLog() override;
    void WaitWhile(const std::function<bool()>& stillWaiting) override;

    void EnableOk(bool enable);
    void OnOk(wxCommandEvent& event);

    // The whole log as shown.
    wxString GetLogText() const { return m_logText->GetValue(); }

    static wxString MakeTitle(const wxString& titleSuffix);

    // The least of the log that the window shows, however small it is made.
    static constexpr int MIN_LOG_COLUMNS = 24;
    static constexpr int MIN_LOG_LINES = 4;

private:
    wxButton* m_okButton = nullptr;
    wxTextCtrl* m_logText = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorvane
