#include "agreement_dlg.h"

#include "dst_status.h"

#include "simwin/rich_edit.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>

namespace zarbdst {

wxBEGIN_EVENT_TABLE(CAgreementDlg, CBkColorDialog)
    EVT_PAINT(CAgreementDlg::OnPaint)
wxEND_EVENT_TABLE()

CAgreementDlg::CAgreementDlg(wxWindow* parent) {
    // No system menu, so no close box: the user accepts or declines.
    CreateFromTemplate(parent, wxS("End User License Agreement"), wxCAPTION, 339, 229);
    SetBackColor(*wxWHITE);

    const wxRect acceptPlace = DialogRect(108, 208, 50, 14);
    auto* accept = new wxButton(this, wxID_OK, wxS("I Accept"), acceptPlace.GetPosition(), acceptPlace.GetSize());
    accept->SetName(wxS("IDOK"));
    accept->SetDefault();
    const wxRect declinePlace = DialogRect(177, 208, 50, 14);
    auto* decline =
        new wxButton(this, wxID_CANCEL, wxS("I Decline"), declinePlace.GetPosition(), declinePlace.GetSize());
    decline->SetName(wxS("IDCANCEL"));
    const wxRect placeholder = DialogRect(7, 8, 319, 194);
    auto* holder = new wxStaticText(this, IDC_AGREEMENT_PLACEHOLDER, wxS("Static"), placeholder.GetPosition(),
                                    placeholder.GetSize(), wxST_NO_AUTORESIZE);
    holder->SetName(wxS("IDC_AGREEMENT_PLACEHOLDER"));
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    ApplyBackColor();
    Centre();
    // The dialog asks for no close box; a window manager that draws one all
    // the same (or closes windows on Alt+F4) gets a refusal, so the user
    // still answers with one of the two buttons (or Enter or Escape).
    Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
        if (event.CanVeto()) {
            event.Veto();
            return;
        }
        event.Skip();
    });
}

int CAgreementDlg::DoModal() {
    OnInitDialog();
    return ShowModal();
}

bool CAgreementDlg::OnInitDialog() {
    wxWindow* holder = FindWindow(IDC_AGREEMENT_PLACEHOLDER);
    if (holder == nullptr) return true;  // done already
    const wxRect place = holder->GetRect();
    holder->Destroy();

    // Editable, as the control of the template is; Enter makes a new line.
    m_richEdit = new wxRichTextCtrl(this, IDC_AGREEMENT_TEXT, wxEmptyString, place.GetPosition(), place.GetSize(),
                                    wxRE_MULTILINE | wxVSCROLL | wxBORDER_SIMPLE | wxWANTS_CHARS);
    m_richEdit->SetName(wxS("IDC_AGREEMENT_TEXT"));
    // Tab and Shift+Tab go from the text to the buttons and back, as in any
    // dialog; they do not type into the text.
    simwin::passTabToDialog(m_richEdit);
    // The text comes first in the keyboard order, as on the screen; the
    // dialog still starts on "I Accept".
    if (wxWindow* accept = FindWindow(wxID_OK)) {
        m_richEdit->MoveBeforeInTabOrder(accept);
        accept->SetFocus();
    }

    LoadTextResource(IDR_AGREEMENT, simwin::ResId("RTF"), &m_text);
    simwin::EditStream stream;
    stream.dwCookie = reinterpret_cast<uintptr_t>(&m_text);
    stream.pfnCallback = RtfStreamInCallback;
    simwin::streamIn(m_richEdit, simwin::SF_RTF, stream);
    return true;
}

uint32_t CAgreementDlg::RtfStreamInCallback(uintptr_t cookie, unsigned char* buffer, int32_t size, int32_t* given) {
    auto* text = reinterpret_cast<std::string*>(cookie);
    const size_t count = std::min(text->size(), static_cast<size_t>(std::max<int32_t>(size, 0)));
    std::memcpy(buffer, text->data(), count);
    text->erase(0, count);
    *given = static_cast<int32_t>(count);
    return 0;
}

void CAgreementDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The text is drawn again with the dialog.
    if (m_richEdit != nullptr) m_richEdit->Refresh(true);
}

}  // namespace zarbdst
