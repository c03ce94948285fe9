#include "resources.h"

#include "zarbpatch_error.h"

#include <wx/mstream.h>

namespace zarbpatch::ui {

namespace {
constexpr long kErrResourceNotFound = 326;
}

std::string ResourceBytes(const simwin::ResId& type, const simwin::ResId& name) {
    const simwin::HRSRC found = simwin::findResourceEx(type, name, 1033);
    const simwin::HGLOBAL loaded = found ? simwin::loadResource(found) : nullptr;
    const void* data = loaded ? simwin::lockResource(loaded) : nullptr;
    if (!data)
        throw ZarbPatchError(
            kErrResourceNotFound,
            "Resource with identifier '" + (name.numeric ? std::to_string(name.number) : name.text) + "' not found");
    return std::string(static_cast<const char*>(data), simwin::sizeofResource(found));
}

wxImage ResourceImage(const std::string& name) {
    std::string bytes;
    try {
        bytes = ResourceBytes(simwin::ResId("PNG"), simwin::ResId(name));
    } catch (const ZarbPatchError&) {
        return wxImage();
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG)) return wxImage();
    return image;
}

}  // namespace zarbpatch::ui
