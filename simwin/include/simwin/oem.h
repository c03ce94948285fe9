// OemToCharBuff: text a console program wrote in the OEM code page, as the
// ANSI code page's characters.
#pragma once

#include <string>
#include <string_view>

namespace simwin {

// Each byte in the machine's OEM code page becomes the same character in its
// ANSI code page (an accented letter stays that letter). A character the
// ANSI page lacks becomes its nearest one there: the box-drawing lines "-"
// (double: "="), "|" and, for corners and junctions, "+"; anything else "?".
// The result has as many bytes as the input.
std::string oemToChar(std::string_view oemBytes);

}  // namespace simwin
