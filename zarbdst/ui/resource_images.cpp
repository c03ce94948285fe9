#include "resource_images.h"

#include "dst_status.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <string>

namespace zarbdst {

namespace {

wxImage LoadPng(uint32_t type, uint32_t name) {
    std::string bytes;
    if (!LoadTextResource(name, simwin::ResId(type), &bytes)) return wxImage();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxImage();
    return image;
}

wxIcon IconOf(const wxImage& image) {
    wxIcon icon;
    if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

}  // namespace

wxIconBundle LoadProgramIcons() {
    const wxImage image = LoadPng(RT_GROUP_ICON, IDI_PROGRAM_ICON);
    wxIconBundle icons;
    if (!image.IsOk()) return icons;
    icons.AddIcon(IconOf(image));
    icons.AddIcon(IconOf(image.Scale(16, 16, wxIMAGE_QUALITY_HIGH)));
    return icons;
}

wxIcon LoadSmallProgramIcon() {
    const wxImage image = LoadPng(RT_GROUP_ICON, IDI_PROGRAM_ICON);
    return image.IsOk() ? IconOf(image.Scale(16, 16, wxIMAGE_QUALITY_HIGH)) : wxIcon();
}

wxBitmap LoadLogoBitmap() {
    const wxImage image = LoadPng(RT_BITMAP, IDB_LOGO);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

}  // namespace zarbdst
