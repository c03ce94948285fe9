// COM classes of the simulated machine and automation stand-ins.
//
// Classes are registered in the registry as on Windows:
//   HKCR\<ProgID>                       default: the ProgID
//   HKCR\<ProgID>\CLSID                 default: {CLSID}
//   HKCR\CLSID\{CLSID}                  default: the ProgID
//   HKCR\CLSID\{CLSID}\ProgID           default: the ProgID
//   HKCR\CLSID\{CLSID}\LocalServer32    default: the program (an .exe server)
//   HKCR\CLSID\{CLSID}\InprocServer32   default: the library (any other server)
// On Windows HKCR shows the machine's classes kept under HKLM\SOFTWARE\Classes;
// here the two are separate keys, so a registration is written under both,
// in both registry views, and programs that read either find it.
//
// The objects themselves are stand-ins: a class registered with
// registerComClass (`simwin com add`) carries properties that a test sets
// (an Office program's "Version", Media Player's "versionInfo") and knows the
// method "Quit". Creating an object of a class without a stand-in, of an
// unregistered class, or one whose server file is missing fails as
// CreateObject does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace simwin {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);
constexpr HRESULT MK_E_SYNTAX = static_cast<HRESULT>(0x800401E4);  // CreateObject: no such ProgID
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): a server file that is missing.
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);

// A class identifier in GUID layout (Data1, Data2, Data3 as numbers, Data4
// as 8 bytes).
struct Clsid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Clsid&) const = default;
    bool isNull() const { return *this == Clsid{}; }
};

// CLSIDFromString: only the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (hex digits in any case); anything else gives CO_E_CLASSSTRING and leaves
// *clsid all zero.
HRESULT clsidFromString(const std::string& text, Clsid* clsid);
// StringFromCLSID: the registry form, upper-case hex digits.
std::string stringFromClsid(const Clsid& clsid);
// ProgIDFromCLSID: the default value of HKCR\CLSID\{…}\ProgID in the
// program's registry view; REGDB_E_CLASSNOTREG for a class without a key,
// REGDB_E_READREGDB for one without a ProgID.
HRESULT progIdFromClsid(const Clsid& clsid, std::string* progId);
// CLSIDFromProgID: the default value of HKCR\<ProgID>\CLSID.
HRESULT clsidFromProgId(const std::string& progId, Clsid* clsid);

// An automation object (the IDispatch of a stand-in). Names of properties and
// methods compare without case, as automation does.
class AutomationObject {
public:
    // DISP_E_UNKNOWNNAME for a property the stand-in does not have;
    // RPC_E_DISCONNECTED once the program quit.
    HRESULT getProperty(const std::string& name, std::string* value) const;
    // "Quit" ends the program instance; any other name: DISP_E_UNKNOWNNAME.
    HRESULT invoke(const std::string& method);

    AutomationObject(Clsid clsid, bool localServer);
    ~AutomationObject();
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

private:
    Clsid clsid_;
    bool localServer_ = false;
    bool quit_ = false;
};

// CreateObject(progId): the ProgID's class (MK_E_SYNTAX when the ProgID is
// not registered), its server key (REGDB_E_CLASSNOTREG without one or without
// the class key), the server file (HRESULT_FILE_NOT_FOUND when a named file is
// missing), then a new instance of the stand-in (CO_E_SERVER_EXEC_FAILURE
// when the class has none).
HRESULT createObject(const std::string& progId, std::shared_ptr<AutomationObject>* object);

// Program instances of local-server (.exe) stand-ins started by createObject
// in this process and not yet ended with "Quit".
int runningAutomationPrograms();

// --- the machine's set-up (simwin com add) -------------------------------------

struct ComClassRegistration {
    std::string progId;
    std::string clsid;   // registry form; empty: a new one is made
    std::string server;  // Windows path; empty: the class has no server key
    std::map<std::string, std::string> properties;
};
// Registers the class and its stand-in (replacing the stand-in's properties).
// Returns a Windows error (5 when the machine's user is not elevated, 87 for a
// malformed CLSID or an empty ProgID) and sets *clsid to the class's CLSID.
uint32_t registerComClass(const ComClassRegistration& registration, std::string* clsid);

}  // namespace simwin
