// COM class registration in the registry, and the automation stand-ins.
#include "simwin/com.h"

#include "simwin/environment.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/registry.h"
#include "simwin/text.h"
#include "sql_statement.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <vector>

namespace simwin {
namespace {

using detail::Statement;

std::atomic<int> g_runningPrograms{0};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads count hex digits at text[pos...]; false when one is not a digit.
bool readHex(const std::string& text, size_t pos, size_t count, uint64_t* value) {
    *value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = hexValue(text[pos + i]);
        if (digit < 0) return false;
        *value = *value << 4 | static_cast<uint64_t>(digit);
    }
    return true;
}

// The default value of a key in the program's own view; nullopt when the key
// or the value is missing.
std::optional<std::string> defaultValue(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (regOpenKeyEx(root, path, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    std::string value;
    const LONG rc = regGetString(key, "", &value);
    regCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value;
}

bool keyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (regOpenKeyEx(root, path, KEY_READ, &key) != ERROR_SUCCESS) return false;
    regCloseKey(key);
    return true;
}

std::string unquoted(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// A program file (".exe" ending the path, before its closing quote or the
// switches that may follow it) serves from its own process.
bool isExeServer(const std::string& server) {
    const std::string lower = toLowerAscii(server);
    for (size_t pos = lower.find(".exe"); pos != std::string::npos; pos = lower.find(".exe", pos + 1)) {
        const size_t after = pos + 4;
        if (after == lower.size() || lower[after] == '"' || lower[after] == ' ' || lower[after] == '\t') return true;
    }
    return false;
}

// Does the server named by a class key exist? A local server is found as
// CreateProcess finds it (its key may hold switches after the program).
bool serverExists(const std::string& server, bool local) {
    const std::string expanded = expandEnvironmentStrings(server);
    if (local) return !findProgram(expanded, getCurrentDirectory()).empty();
    return pathExists(unquoted(expanded));
}

bool standinExists(const std::string& clsid) {
    Statement st(machineDb(), "SELECT 1 FROM com_standins WHERE clsid = ?");
    st.bind(1, clsid);
    return st.step();
}

std::string newClsid() {
    std::random_device random;
    Clsid c;
    c.data1 = random();
    c.data2 = static_cast<uint16_t>(random());
    c.data3 = static_cast<uint16_t>((random() & 0x0FFF) | 0x4000);  // a version-4 GUID
    for (auto& b : c.data4) b = static_cast<uint8_t>(random());
    c.data4[0] = static_cast<uint8_t>((c.data4[0] & 0x3F) | 0x80);
    return stringFromClsid(c);
}

LONG setDefault(HKEY root, const std::string& path, REGSAM view, const std::string& value) {
    HKEY key = nullptr;
    LONG rc = regCreateKeyEx(root, path, KEY_ALL_ACCESS | view, &key);
    if (rc != ERROR_SUCCESS) return rc;
    rc = regSetString(key, "", value);
    regCloseKey(key);
    return rc;
}

LONG deleteKey(HKEY root, const std::string& path, REGSAM view) {
    const LONG rc = regDeleteTree(root, path, view);
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

HRESULT clsidFromString(const std::string& text, Clsid* clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = Clsid{};
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-') {
        return CO_E_CLASSSTRING;
    }
    uint64_t d1 = 0, d2 = 0, d3 = 0, d4a = 0, d4b = 0;
    if (!readHex(text, 1, 8, &d1) || !readHex(text, 10, 4, &d2) || !readHex(text, 15, 4, &d3) ||
        !readHex(text, 20, 4, &d4a) || !readHex(text, 25, 12, &d4b)) {
        return CO_E_CLASSSTRING;
    }
    Clsid c;
    c.data1 = static_cast<uint32_t>(d1);
    c.data2 = static_cast<uint16_t>(d2);
    c.data3 = static_cast<uint16_t>(d3);
    c.data4[0] = static_cast<uint8_t>(d4a >> 8);
    c.data4[1] = static_cast<uint8_t>(d4a);
    for (int i = 0; i < 6; ++i) c.data4[2 + i] = static_cast<uint8_t>(d4b >> (8 * (5 - i)));
    *clsid = c;
    return S_OK;
}

std::string stringFromClsid(const Clsid& c) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", c.data1, c.data2, c.data3,
                  c.data4[0], c.data4[1], c.data4[2], c.data4[3], c.data4[4], c.data4[5], c.data4[6], c.data4[7]);
    return buf;
}

HRESULT progIdFromClsid(const Clsid& clsid, std::string* progId) {
    if (!progId) return E_INVALIDARG;
    progId->clear();
    const std::string classKey = "CLSID\\" + stringFromClsid(clsid);
    if (!keyExists(HKEY_CLASSES_ROOT, classKey)) return REGDB_E_CLASSNOTREG;
    const auto value = defaultValue(HKEY_CLASSES_ROOT, classKey + "\\ProgID");
    if (!value || value->empty()) return REGDB_E_READREGDB;
    *progId = *value;
    return S_OK;
}

HRESULT clsidFromProgId(const std::string& progId, Clsid* clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = Clsid{};
    if (progId.empty() || progId.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    const auto value = defaultValue(HKEY_CLASSES_ROOT, progId + "\\CLSID");
    if (!value) return CO_E_CLASSSTRING;
    return clsidFromString(*value, clsid) == S_OK ? S_OK : REGDB_E_CLASSNOTREG;
}

AutomationObject::AutomationObject(Clsid clsid, bool localServer) : clsid_(clsid), localServer_(localServer) {
    if (localServer_) ++g_runningPrograms;
}

AutomationObject::~AutomationObject() = default;

HRESULT AutomationObject::getProperty(const std::string& name, std::string* value) const {
    if (!value) return E_INVALIDARG;
    if (quit_) return RPC_E_DISCONNECTED;
    Statement st(machineDb(), "SELECT value FROM com_properties WHERE clsid = ? AND name = ?");
    st.bind(1, stringFromClsid(clsid_)).bind(2, name);
    if (!st.step()) return DISP_E_UNKNOWNNAME;
    *value = st.columnText(0);
    return S_OK;
}

HRESULT AutomationObject::invoke(const std::string& method) {
    if (quit_) return RPC_E_DISCONNECTED;
    if (!iequals(method, "Quit")) return DISP_E_UNKNOWNNAME;
    quit_ = true;
    if (localServer_) --g_runningPrograms;
    return S_OK;
}

HRESULT createObject(const std::string& progId, std::shared_ptr<AutomationObject>* object) {
    if (!object) return E_INVALIDARG;
    object->reset();
    Clsid clsid;
    if (clsidFromProgId(progId, &clsid) != S_OK) return MK_E_SYNTAX;
    const std::string classKey = "CLSID\\" + stringFromClsid(clsid);
    if (!keyExists(HKEY_CLASSES_ROOT, classKey)) return REGDB_E_CLASSNOTREG;
    const auto local = defaultValue(HKEY_CLASSES_ROOT, classKey + "\\LocalServer32");
    const auto inproc = defaultValue(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32");
    // A stand-in registered without a server has no file to look for.
    const bool standin = standinExists(stringFromClsid(clsid));
    if (!local && !inproc && !standin) return REGDB_E_CLASSNOTREG;
    if (local && !serverExists(*local, true)) return HRESULT_FILE_NOT_FOUND;
    if (!local && inproc && !serverExists(*inproc, false)) return HRESULT_FILE_NOT_FOUND;
    if (!standin) return CO_E_SERVER_EXEC_FAILURE;
    *object = std::make_shared<AutomationObject>(clsid, local.has_value());
    return S_OK;
}

int runningAutomationPrograms() { return g_runningPrograms.load(); }

uint32_t registerComClass(const ComClassRegistration& registration, std::string* clsidOut) {
    const std::string& progId = registration.progId;
    if (progId.empty() || progId.find('\\') != std::string::npos) return 87;
    Clsid parsed;
    std::string clsid = registration.clsid.empty() ? newClsid() : registration.clsid;
    if (clsidFromString(clsid, &parsed) != S_OK) return 87;
    clsid = stringFromClsid(parsed);
    if (clsidOut) *clsidOut = clsid;

    const std::string serverKey = isExeServer(registration.server) ? "LocalServer32" : "InprocServer32";
    for (const auto& [root, prefix] : {std::pair{HKEY_CLASSES_ROOT, std::string()},
                                       std::pair{HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\")}}) {
        for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            const std::string classKey = prefix + "CLSID\\" + clsid;
            for (const LONG rc :
                 {setDefault(root, prefix + progId, view, progId),
                  setDefault(root, prefix + progId + "\\CLSID", view, clsid), setDefault(root, classKey, view, progId),
                  setDefault(root, classKey + "\\ProgID", view, progId),
                  deleteKey(root, classKey + "\\LocalServer32", view),
                  deleteKey(root, classKey + "\\InprocServer32", view)}) {
                if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
            }
            if (!registration.server.empty()) {
                const LONG rc = setDefault(root, classKey + "\\" + serverKey, view, registration.server);
                if (rc != ERROR_SUCCESS) return static_cast<uint32_t>(rc);
            }
        }
    }
    inTransaction([&] {
        Statement standin(machineDb(),
                          "INSERT INTO com_standins(clsid, prog_id) VALUES(?, ?) ON CONFLICT(clsid) DO UPDATE"
                          " SET prog_id = excluded.prog_id");
        standin.bind(1, clsid).bind(2, progId).run();
        Statement clear(machineDb(), "DELETE FROM com_properties WHERE clsid = ?");
        clear.bind(1, clsid).run();
        for (const auto& [name, value] : registration.properties) {
            Statement property(machineDb(),
                               "INSERT OR REPLACE INTO com_properties(clsid, name, value) VALUES(?, ?, ?)");
            property.bind(1, clsid).bind(2, name).bind(3, value).run();
        }
    });
    return 0;
}

}  // namespace simwin
