// An open registry key addressed by its full textual path
// ("HKEY_LOCAL_MACHINE\Software\..."), always in an explicit view: the
// 64-bit view or the 32-bit view, whatever the program's own bitness.
#pragma once

#include <wx/string.h>

#include "simwin/registry.h"

namespace quorvane {

class RegKey {
public:
    // Creates (create true) or opens the key. Whether it opened is learnt
    // from IsOpen. Create and Open ask for full access unless told otherwise.
    RegKey(const wxString& path, bool create, bool use64BitView);
    ~RegKey();
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Windows results (ERROR_SUCCESS on success).
    simwin::LONG Create(const wxString& path, bool use64BitView);
    simwin::LONG Open(const wxString& path, bool use64BitView, simwin::REGSAM access = simwin::KEY_ALL_ACCESS);
    bool IsOpen() const { return m_key != nullptr; }
    void Close();

    // REG_EXPAND_SZ when expand is true, else REG_SZ; the text is stored in
    // the ANSI code page with its terminating zero.
    simwin::LONG SetString(const wxString& name, const wxString& value, bool expand);
    simwin::LONG SetDword(const wxString& name, simwin::DWORD value);
    simwin::LONG DeleteValue(const wxString& name);

private:
    RegKey() = default;
    friend bool RegistryKeyExists(const wxString& path, bool use64BitView);

    simwin::HKEY m_key = nullptr;
};

// Stores the predefined key named by the path's first component into root
// (exact, case-sensitive match of the five full root names); leaves root
// unchanged for any other name.
void ParseRootKey(const wxString& path, simwin::HKEY& root);

// Whether the key exists in the given view. Asks only for read access, so a
// key that the process may read but not write still counts.
bool RegistryKeyExists(const wxString& path, bool use64BitView);

}  // namespace quorvane
