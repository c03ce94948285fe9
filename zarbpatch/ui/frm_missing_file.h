// frmMissingFile: shown by an installation run, without a modal loop, while
// an installer file cannot be found on the medium; Abort stops the run, any
// character key only closes the window until the run's next look.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxStaticText;

namespace zarbpatch::ui {

class frmMissingFile : public wxDialog {
public:
    explicit frmMissingFile(wxWindow* owner);

    wxStaticText* Label1 = nullptr;
    wxStaticText* lblMissingFile = nullptr;
    wxStaticText* Label2 = nullptr;
    wxButton* btnAbort = nullptr;

private:
    void btnAbort_Click(wxCommandEvent& event);
    void Form_KeyPress(wxKeyEvent& event);
};

}  // namespace zarbpatch::ui
