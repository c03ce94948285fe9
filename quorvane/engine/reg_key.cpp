#include "reg_key.h"

#include <array>
#include <string>
#include <utility>

#include "simwin/text.h"

namespace quorvane {

namespace {

simwin::REGSAM viewFlag(bool use64BitView) { return use64BitView ? simwin::KEY_WOW64_64KEY : simwin::KEY_WOW64_32KEY; }

// The text after the first backslash; empty when there is none.
std::string subKeyOf(const wxString& path) {
    const int slash = path.Find(wxS('\\'));
    if (slash == wxNOT_FOUND) {
        return std::string();
    }
    return path.Mid(static_cast<size_t>(slash) + 1).utf8_string();
}

}  // namespace

void ParseRootKey(const wxString& path, simwin::HKEY& root) {
    static const std::array<std::pair<const char*, simwin::HKEY const*>, 5> roots = {{
        {"HKEY_CURRENT_USER", &simwin::HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", &simwin::HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_CONFIG", &simwin::HKEY_CURRENT_CONFIG},
        {"HKEY_CLASSES_ROOT", &simwin::HKEY_CLASSES_ROOT},
        {"HKEY_USERS", &simwin::HKEY_USERS},
    }};
    const wxString component = path.BeforeFirst(wxS('\\'));
    for (const auto& [name, key] : roots) {
        if (component == name) {
            root = *key;
            return;
        }
    }
}

RegKey::RegKey(const wxString& path, bool create, bool use64BitView) {
    if (create) {
        (void)Create(path, use64BitView);
    } else {
        (void)Open(path, use64BitView);
    }
}

RegKey::~RegKey() { Close(); }

simwin::LONG RegKey::Create(const wxString& path, bool use64BitView) {
    simwin::HKEY root = nullptr;
    ParseRootKey(path, root);
    if (root == nullptr) {
        return simwin::ERROR_INVALID_HANDLE;
    }
    return simwin::regCreateKeyEx(root, subKeyOf(path), simwin::KEY_ALL_ACCESS | viewFlag(use64BitView), &m_key);
}

simwin::LONG RegKey::Open(const wxString& path, bool use64BitView, simwin::REGSAM access) {
    simwin::HKEY root = nullptr;
    ParseRootKey(path, root);
    if (root == nullptr) {
        return simwin::ERROR_INVALID_HANDLE;
    }
    return simwin::regOpenKeyEx(root, subKeyOf(path), access | viewFlag(use64BitView), &m_key);
}

void RegKey::Close() {
    if (m_key != nullptr) {
        simwin::regCloseKey(m_key);
        m_key = nullptr;
    }
}

simwin::LONG RegKey::SetString(const wxString& name, const wxString& value, bool expand) {
    if (m_key == nullptr) {
        return simwin::ERROR_INVALID_HANDLE;
    }
    std::string data = simwin::utf8ToAnsi(value.utf8_string());
    data.push_back('\0');  // the terminating zero counts in the size
    return simwin::regSetValueExA(m_key, name.utf8_string(), expand ? simwin::REG_EXPAND_SZ : simwin::REG_SZ,
                                  reinterpret_cast<const uint8_t*>(data.data()),
                                  static_cast<simwin::DWORD>(data.size()));
}

simwin::LONG RegKey::SetDword(const wxString& name, simwin::DWORD value) {
    if (m_key == nullptr) {
        return simwin::ERROR_INVALID_HANDLE;
    }
    // Little-endian, as Windows stores a REG_DWORD.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return simwin::regSetValueExA(m_key, name.utf8_string(), simwin::REG_DWORD, bytes, 4);
}

simwin::LONG RegKey::DeleteValue(const wxString& name) {
    if (m_key == nullptr) {
        return simwin::ERROR_INVALID_HANDLE;
    }
    return simwin::regDeleteValue(m_key, name.utf8_string());
}

bool RegistryKeyExists(const wxString& path, bool use64BitView) {
    RegKey key;
    key.Open(path, use64BitView, simwin::KEY_READ);
    const bool exists = key.IsOpen();
    key.Close();
    return exists;
}

}  // namespace quorvane
