// Registry details shared by the registry and its .reg text form. Internal.
#pragma once

#include "simwin/registry.h"

#include <cstdint>
#include <string>

namespace simwin::detail {

// "HKEY_LOCAL_MACHINE" etc. for a predefined key, "" for anything else.
const char* hiveFullName(HKEY hive);

// Result code for a failure of the machine database itself.
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;

// Every write of a value gives it a new stamp (not a Windows notion: the
// logon uses it to tell whether a command wrote its own RunOnce value again
// while it ran). regDeleteValueIfStamp deletes the value only while it still
// carries that stamp (ERROR_FILE_NOT_FOUND otherwise).
LONG regValueStamp(HKEY key, const std::string& name, int64_t* stamp);
LONG regDeleteValueIfStamp(HKEY key, const std::string& name, int64_t stamp);

}  // namespace simwin::detail
