// The Windows registry of the simulated machine, kept in machine.db.
//
// Calls shaped after advapi32's, returning Windows result codes. Names of keys
// and values are case-insensitive and case-preserving. On a 64-bit machine the
// 32-bit view of HKLM\Software (and of HKCR) is HKLM\Software\Wow6432Node;
// HKCU is shared. Without a view flag a key opens in the view of the running
// program's bitness (see process.h: setProgramIs32Bit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simwin {

using LONG = int32_t;
using DWORD = uint32_t;
using REGSAM = uint32_t;

struct RegKeyObject;  // opaque
using HKEY = RegKeyObject*;

// Predefined keys (distinct non-null sentinel values).
extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_USERS;
extern HKEY const HKEY_CURRENT_CONFIG;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_UNSUPPORTED_TYPE = 1630;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// "error N" for a registry call's result; for the machine's own failure
// (1016) with the reason this thread's last registry call met it:
// "error 1016: cannot use the machine database ...: database or disk is full".
std::string registryErrorText(LONG rc);

// RegCreateKeyEx / RegOpenKeyEx. subKey may be empty (opens the key itself).
// Write access to HKLM, HKCR, HKU is refused (5) when the machine is not elevated.
LONG regCreateKeyEx(HKEY root, const std::string& subKey, REGSAM sam, HKEY* result, bool* created = nullptr);
LONG regOpenKeyEx(HKEY root, const std::string& subKey, REGSAM sam, HKEY* result);
LONG regCloseKey(HKEY key);  // predefined keys: no-op, 0
// RegDeleteKeyEx: deletes a key without subkeys (5 when it has some).
LONG regDeleteKeyEx(HKEY root, const std::string& subKey, REGSAM sam);
// Deletes a key and everything beneath it (RegDeleteTree).
LONG regDeleteTree(HKEY root, const std::string& subKey, REGSAM sam);

// Raw data as Windows keeps it (REG_SZ etc. as UTF-16LE with terminating zero
// when written through the W form). The A forms convert through the ANSI code page.
LONG regSetValueEx(HKEY key, const std::string& name, DWORD type, const uint8_t* data, DWORD size);
LONG regQueryValueEx(HKEY key, const std::string& name, DWORD* type, std::vector<uint8_t>* data);
// The buffer form of RegQueryValueEx: data may be null (only *size is set);
// a buffer smaller than the value gives 234 with *size set to the length needed.
LONG regQueryValueEx(HKEY key, const std::string& name, DWORD* type, uint8_t* data, DWORD* size);
LONG regDeleteValue(HKEY key, const std::string& name);
// RegSetValueExA/RegQueryValueExA: string types given and returned as ANSI bytes
// (code page bytes plus the terminating zero counted in size, as the A call does).
LONG regSetValueExA(HKEY key, const std::string& name, DWORD type, const uint8_t* data, DWORD size);
LONG regQueryValueExA(HKEY key, const std::string& name, DWORD* type, std::vector<uint8_t>* data);

// RegOpenKeyExA: the subkey path in ANSI bytes (the machine's code page).
LONG regOpenKeyExA(HKEY root, const std::string& ansiSubKey, REGSAM sam, HKEY* result);
// RegEnumValueA with the caller's buffers. *nameSize: on entry the name
// buffer's size in bytes (room for the zero included), on return the name's
// length without it. *dataSize: on entry the data buffer's size, on return
// the data's size; data may be null (size only). String types come in ANSI
// bytes. A buffer too small gives 234 (the name is then not written; *dataSize
// tells the size needed).
LONG regEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* type, uint8_t* data, DWORD* dataSize);
// RegQueryInfoKeyA's value part: how many values, the longest value name in
// ANSI characters (without the zero) and the longest data in bytes as kept
// (for strings the UTF-16 size, which also holds their ANSI form).
struct RegValueInfo {
    DWORD values = 0;
    DWORD maxValueNameLen = 0;
    DWORD maxValueLen = 0;
};
LONG regQueryInfoKeyA(HKEY key, DWORD* subKeys, RegValueInfo* info);

// Subkeys enumerate in name order (case-insensitive), values in the order
// they were created; an index past the end gives 259.
LONG regEnumKeyEx(HKEY key, DWORD index, std::string* name);
LONG regEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type = nullptr,
                  std::vector<uint8_t>* data = nullptr);
LONG regQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values);

// Full path of an open key as stored ("HKEY_LOCAL_MACHINE\Software\Wow6432Node\X").
std::string regKeyPath(HKEY key);
// Full path of an open key as the program sees it in its view: without the
// Wow6432Node that the 32-bit view adds ("HKEY_LOCAL_MACHINE\Software\X").
std::string regViewPath(HKEY key);

// Convenience for tools and tests: UTF-8 strings in and out. For REG_MULTI_SZ
// the text holds the strings separated by '\0'. A value of another type gives
// ERROR_UNSUPPORTED_TYPE.
LONG regSetString(HKEY key, const std::string& name, const std::string& utf8, DWORD type = REG_SZ);
LONG regGetString(HKEY key, const std::string& name, std::string* utf8);
LONG regSetDword(HKEY key, const std::string& name, uint32_t value);
LONG regGetDword(HKEY key, const std::string& name, uint32_t* value);

// A key's values in their order, and its subkeys' names in theirs: the
// enumerations run to their end (259); another error ends them and is
// returned, with what came before it.
struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;
};
LONG regEnumValues(HKEY key, std::vector<RegValue>* values);
LONG regEnumSubkeys(HKEY key, std::vector<std::string>* names);

// Value data as the registry keeps it: a string (REG_SZ, REG_EXPAND_SZ, an
// item of a REG_MULTI_SZ) in UTF-16LE with its terminating zero; a
// REG_DWORD's four and a REG_QWORD's eight bytes, the lowest first.
std::vector<uint8_t> regStringData(const std::string& utf8);
std::vector<uint8_t> regDwordData(uint32_t value);
std::vector<uint8_t> regQwordData(uint64_t value);
// The number in data's first four (eight) bytes; data holds at least that many.
uint32_t regDwordOf(const std::vector<uint8_t>& data);
uint64_t regQwordOf(const std::vector<uint8_t>& data);

// Root name ("HKEY_LOCAL_MACHINE", "HKLM", case-insensitive) -> predefined key, or null.
HKEY parseRootName(const std::string& name);

// .reg text of a key and everything beneath it, and import of such text.
// view: KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0 (the program's own view). The
// export is version 5.00 in UTF-8 with "\n" line ends; it is empty when the
// key does not exist (the overload returns the reason). Import takes the
// version 5.00 form in UTF-8 (with or without BOM) or UTF-16LE with BOM, and
// the REGEDIT4 form in the machine's ANSI code page, whose hex(1), hex(2)
// and hex(7) data are ANSI bytes kept as UTF-16LE; it applies all of the file
// or nothing.
std::string exportRegText(const std::string& keyPath, REGSAM view = 0);
LONG exportRegText(const std::string& keyPath, REGSAM view, std::string* text);
LONG importRegText(const std::string& text, REGSAM view = 0, std::string* error = nullptr);

}  // namespace simwin
