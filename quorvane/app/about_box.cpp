#include "about_box.h"

#include <wx/msgdlg.h>

#include <common_constants.h>

namespace quorvane {

wxString AboutText() { return PRODUCT_NAME + wxS(" ") + VERSION_TEXT + wxS("\n") + COPYRIGHT_TEXT; }

void ShowAboutBox() { wxMessageBox(AboutText(), PRODUCT_NAME, wxOK | wxICON_INFORMATION); }

}  // namespace quorvane
