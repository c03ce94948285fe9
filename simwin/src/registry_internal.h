// Registry details shared by the registry and its .reg text form. Internal.
#pragma once

#include "simwin/registry.h"

#include <string>

namespace simwin::detail {

// "HKEY_LOCAL_MACHINE" etc. for a predefined key, "" for anything else.
const char* hiveFullName(HKEY hive);

// Result code for a failure of the machine database itself.
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;

}  // namespace simwin::detail
