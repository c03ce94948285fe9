#include "resource_image.h"

#include <wx/mstream.h>

#include "simwin/resources.h"

namespace quorvane {

wxImage LoadResourceImage(const wxString& name) {
    const simwin::HRSRC found = simwin::findResource(simwin::ResId(name.ToStdString()), simwin::ResId("PNG"));
    if (found == nullptr) return wxImage();
    const simwin::HGLOBAL loaded = simwin::loadResource(found);
    const uint32_t size = simwin::sizeofResource(found);
    const void* data = loaded ? simwin::lockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) return wxImage();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxImage();
    return image;
}

wxBitmap LoadResourceBitmap(const wxString& name, int width, int height) {
    wxImage image = LoadResourceImage(name);
    if (!image.IsOk()) {
        image.Create(width, height);
        image.InitAlpha();
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y) image.SetAlpha(x, y, wxIMAGE_ALPHA_TRANSPARENT);
    } else if (image.GetWidth() != width || image.GetHeight() != height) {
        image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    }
    return wxBitmap(image);
}

}  // namespace quorvane
