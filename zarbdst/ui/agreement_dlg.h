// CAgreementDlg: the agreement dialog (template 130). It shows the
// agreement the program carries as resource "RTF" 131 in a rich-text
// control and ends with wxID_OK ("I Accept", Enter) or wxID_CANCEL
// ("I Decline", Escape).
#pragma once

#include "bk_color_dialog.h"

#include <cstdint>
#include <string>

class wxRichTextCtrl;

namespace zarbdst {

constexpr int IDC_AGREEMENT_PLACEHOLDER = 1004;
constexpr int IDC_AGREEMENT_TEXT = 4677;

class CAgreementDlg : public CBkColorDialog {
public:
    explicit CAgreementDlg(wxWindow* parent = nullptr);

    int DoModal();
    // Puts the rich-text control where the place holder was and streams
    // the agreement into it.
    bool OnInitDialog();

    wxRichTextCtrl* RichEdit() const { return m_richEdit; }

    // The stream's source: gives the control the first bytes of the text
    // (cookie) and takes them away; no bytes left ends the stream.
    static uint32_t RtfStreamInCallback(uintptr_t cookie, unsigned char* buffer, int32_t size, int32_t* given);

private:
    void OnPaint(wxPaintEvent& event);

    wxRichTextCtrl* m_richEdit = nullptr;
    std::string m_text;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace zarbdst
