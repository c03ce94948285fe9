// EULA: the agreement window of ZarbPatch's start. Its load step makes the
// program's folder the working folder and shows the agreement the program
// carries (resource "CUSTOM" 101) as formatted rich text.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxRichTextCtrl;

namespace zarbpatch::ui {

class EULA : public wxDialog {
public:
    // What ShowModal gives back for "I Decline"; "I Accept" and closing the
    // window any other way give other values, and start-up goes on.
    static constexpr int kDeclined = wxID_NO;

    explicit EULA(wxWindow* owner);

    // The load step: the working folder, then the agreement text.
    void Load();

    wxRichTextCtrl* rtfEULA = nullptr;
    wxButton* btnAccept = nullptr;
    wxButton* btnDecline = nullptr;

private:
    void btnAccept_Click(wxCommandEvent& event);
    void btnDecline_Click(wxCommandEvent& event);
};

}  // namespace zarbpatch::ui
