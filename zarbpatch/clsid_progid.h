// The COM class unit: the programmatic identifier of a class named by its
// CLSID text.
#pragma once

#include <string>

namespace zarbpatch {

// "{22D6F312-B0F6-11D0-94AB-0080C74C7E95}" -> the ProgID under which the class
// is registered; the empty text for a malformed identifier (braces are part
// of the form), an unregistered class or one without a ProgID.
std::string ProgIDFromCLSIDString(const std::string& clsidText);

}  // namespace zarbpatch
