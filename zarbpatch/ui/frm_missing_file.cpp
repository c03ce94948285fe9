#include "frm_missing_file.h"

#include "shared_state.h"
#include "twips.h"

#include <wx/button.h>
#include <wx/stattext.h>

namespace zarbpatch::ui {

frmMissingFile::frmMissingFile(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxBORDER_RAISED, "frmMissingFile") {
    // The small face of ZarbPatch's windows; the labels take it on.
    wxFont font = GetFont();
    font.SetPointSize(9);
    SetFont(font);
    Label1 = new wxStaticText(this, wxID_ANY, "Cannot find file: ", wxPoint(Twips(120), Twips(120)),
                              wxSize(Twips(3960), Twips(255)), wxST_NO_AUTORESIZE, "Label1");
    lblMissingFile =
        new wxStaticText(this, wxID_ANY, wxEmptyString, wxPoint(Twips(0), Twips(480)), wxSize(Twips(4200), Twips(255)),
                         wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE, "lblMissingFile");
    Label2 =
        new wxStaticText(this, wxID_ANY, "The CD has been removed or is unreadable", wxPoint(Twips(120), Twips(1080)),
                         wxSize(Twips(3960), Twips(510)), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, "Label2");
    Label2->Wrap(Twips(3960));
    btnAbort = new wxButton(this, wxID_ANY, "Abort", wxPoint(Twips(2745), Twips(2130)), wxSize(Twips(1335), Twips(435)),
                            0, wxDefaultValidator, "btnAbort");
    SetClientSize(Twips(4200), Twips(2730));
    CentreOnScreen();

    btnAbort->Bind(wxEVT_BUTTON, &frmMissingFile::btnAbort_Click, this);
    // The window sees key presses before its button.
    Bind(wxEVT_CHAR_HOOK, &frmMissingFile::Form_KeyPress, this);
}

void frmMissingFile::btnAbort_Click(wxCommandEvent&) {
    zarbpatch::frmMain().abortOperation = true;
    Destroy();
}

void frmMissingFile::Form_KeyPress(wxKeyEvent& event) {
    // A character key closes the window (the run shows it again while the
    // file is still missing); Tab still moves the focus.
    const wxChar character = event.GetUnicodeKey();
    if (character == WXK_NONE || character == WXK_TAB) {
        event.Skip();
        return;
    }
    Destroy();
}

}  // namespace zarbpatch::ui
