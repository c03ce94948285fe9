// Test helper for the registry of a test machine.
#include "simwin/test_registry.h"

#include "simwin/registry.h"

#include <stdexcept>

namespace simwin::testing {

void setMachineString(const std::string& key, const std::string& name, const std::optional<std::string>& value) {
    HKEY handle = nullptr;
    if (regCreateKeyEx(HKEY_LOCAL_MACHINE, key, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create HKLM\\" + key);
    }
    const LONG result = value ? regSetString(handle, name, *value) : ERROR_SUCCESS;
    if (!value) regDeleteValue(handle, name);
    regCloseKey(handle);
    if (result != ERROR_SUCCESS) throw std::runtime_error("cannot set HKLM\\" + key + "\\" + name);
}

}  // namespace simwin::testing
