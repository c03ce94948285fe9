// The About box: product name, version and the deployment's copyright line.
#pragma once

#include <wx/string.h>

namespace quorvane {

// PRODUCT_NAME + " " + VERSION_TEXT + "\n" + COPYRIGHT_TEXT
wxString AboutText();

// A message box without parent, captioned PRODUCT_NAME, with the
// information icon and an Ok button.
void ShowAboutBox();

}  // namespace quorvane
