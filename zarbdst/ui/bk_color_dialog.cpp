#include "bk_color_dialog.h"

#include <wx/font.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace zarbdst {

void CBkColorDialog::SetBackColor(const wxColour& color) {
    m_backColor = color;
    ApplyBackColor();
}

bool CBkColorDialog::CreateFromTemplate(wxWindow* parent, const wxString& caption, long style, int width, int height) {
    if (!wxDialog::Create(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, style)) return false;
    SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).FaceName(wxS("MS Sans Serif"))));
    SetClientSize(ConvertDialogToPixels(wxSize(width, height)));
    ApplyBackColor();
    return true;
}

wxRect CBkColorDialog::DialogRect(int x, int y, int width, int height) const {
    // ConvertDialogToPixels is not const, though it changes nothing.
    auto* self = const_cast<CBkColorDialog*>(this);
    return wxRect(self->ConvertDialogToPixels(wxPoint(x, y)), self->ConvertDialogToPixels(wxSize(width, height)));
}

void CBkColorDialog::ApplyBackColor() {
    SetBackgroundColour(m_backColor);
    for (wxWindow* child : GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) != nullptr || dynamic_cast<wxStaticBitmap*>(child) != nullptr) {
            child->SetBackgroundColour(m_backColor);
        }
    }
    Refresh();
}

}  // namespace zarbdst
