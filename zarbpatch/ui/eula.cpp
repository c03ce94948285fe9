#include "eula.h"

#include "resources.h"
#include "startup.h"
#include "twips.h"

#include "simwin/rich_edit.h"

#include <wx/button.h>
#include <wx/richtext/richtextctrl.h>

namespace zarbpatch::ui {

namespace {
const wxColour kButtonFace(0xEE, 0xF1, 0xF4);
}

EULA::EULA(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, "End User License Agreement", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "EULA") {
    SetBackgroundColour(*wxWHITE);
    // The text first, then Decline before Accept: the keyboard order.
    rtfEULA = new wxRichTextCtrl(
        this, wxID_ANY, wxEmptyString, wxPoint(Twips(165), Twips(120)), wxSize(Twips(7575), Twips(4695)),
        wxRE_MULTILINE | wxRE_READONLY | wxVSCROLL | wxBORDER_SIMPLE, wxDefaultValidator, "rtfEULA");
    btnDecline = new wxButton(this, wxID_ANY, "I Decline", wxPoint(Twips(4080), Twips(4995)),
                              wxSize(Twips(1500), Twips(435)), 0, wxDefaultValidator, "btnDecline");
    btnAccept = new wxButton(this, wxID_ANY, "I Accept", wxPoint(Twips(2325), Twips(4995)),
                             wxSize(Twips(1500), Twips(435)), 0, wxDefaultValidator, "btnAccept");
    // Tab and Shift+Tab go round the text and the two buttons, both ways.
    simwin::passTabToDialog(rtfEULA);
    btnDecline->SetBackgroundColour(kButtonFace);
    btnAccept->SetBackgroundColour(kButtonFace);
    SetClientSize(Twips(7905), Twips(5625));
    CentreOnScreen();
    // Escape does not answer the agreement: only the two buttons and the
    // close box end the window.
    SetEscapeId(wxID_NONE);

    btnAccept->Bind(wxEVT_BUTTON, &EULA::btnAccept_Click, this);
    btnDecline->Bind(wxEVT_BUTTON, &EULA::btnDecline_Click, this);
}

void EULA::Load() {
    MakeProgramFolderCurrent();
    simwin::setRtfText(rtfEULA, ResourceBytes(simwin::ResId("CUSTOM"), simwin::ResId(101)));
}

void EULA::btnAccept_Click(wxCommandEvent&) {
    // Hiding the window ends its modal show; the owner goes on with start-up.
    EndModal(wxID_OK);
}

void EULA::btnDecline_Click(wxCommandEvent&) { EndModal(kDeclined); }

}  // namespace zarbpatch::ui
