// CBkColorDialog: a dialog built from a template in dialog units (converted
// with the dialog's own 8-point font) whose background, and that of its
// static controls, is one solid colour.
#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>

namespace zarbdst {

class CBkColorDialog : public wxDialog {
public:
    CBkColorDialog() = default;

    // Changes the background colour of the dialog and of its static
    // controls, now and for those made later.
    void SetBackColor(const wxColour& color);
    const wxColour& GetBackColor() const { return m_backColor; }

protected:
    // The window of a template: caption, style, the dialog font (8-point
    // "MS Sans Serif", or the nearest the system has) and the client area
    // in dialog units.
    bool CreateFromTemplate(wxWindow* parent, const wxString& caption, long style, int width, int height);
    // A control's place in dialog units, in pixels of this dialog.
    wxRect DialogRect(int x, int y, int width, int height) const;
    // Gives the colour to the dialog and to each static control, as the
    // colour the dialog hands its controls when they draw themselves.
    void ApplyBackColor();

private:
    wxColour m_backColor{0xCC, 0xCC, 0xCC};
};

}  // namespace zarbdst
