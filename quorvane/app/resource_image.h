// Images carried in the program's resources (type "PNG", named after the
// image file's stem).
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

namespace quorvane {

// The image of that resource name; an invalid image when the program does
// not carry it or it cannot be decoded.
wxImage LoadResourceImage(const wxString& name);

// The same as a bitmap of the given size: a missing image gives a fully
// transparent one, so that positions in an image list stay where they are.
wxBitmap LoadResourceBitmap(const wxString& name, int width, int height);

}  // namespace quorvane
