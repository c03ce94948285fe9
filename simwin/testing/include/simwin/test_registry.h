// Test helper for the registry of a test machine.
#pragma once

#include <optional>
#include <string>

namespace simwin::testing {

// Sets a REG_SZ value under HKEY_LOCAL_MACHINE (the machine's own 64-bit
// view), making the key when needed; no value deletes it. The machine's
// version lives there: "SOFTWARE\Microsoft\Windows NT\CurrentVersion".
void setMachineString(const std::string& key, const std::string& name, const std::optional<std::string>& value);

}  // namespace simwin::testing
