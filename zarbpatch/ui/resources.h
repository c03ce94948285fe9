// What ZarbPatch carries in its program file: the agreement text and the
// logo.
#pragma once

#include "simwin/resources.h"

#include <wx/image.h>

#include <string>

namespace zarbpatch::ui {

// The bytes of a resource of the program (language 1033); a resource the
// program does not carry raises "Resource not found" (326).
std::string ResourceBytes(const simwin::ResId& type, const simwin::ResId& name);

// A PNG image carried as resource "PNG" of that name; an invalid image when
// it is missing or cannot be decoded.
wxImage ResourceImage(const std::string& name);

}  // namespace zarbpatch::ui
