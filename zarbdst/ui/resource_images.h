// The program's pictures, carried as resources with PNG data: icon 128 and
// the logo bitmap 135.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

namespace zarbdst {

// The program's icon 128 at its own size and at 16 x 16 (the small icon).
wxIconBundle LoadProgramIcons();
// The small icon alone.
wxIcon LoadSmallProgramIcon();
// The logo bitmap 135 (244 x 44); an empty bitmap when it cannot be read.
wxBitmap LoadLogoBitmap();

}  // namespace zarbdst
