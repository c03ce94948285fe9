// The detectors that read files, drives and the registry.
#include "product_detectors.h"

#include "bas_registry.h"
#include "file_search.h"
#include "file_system.h"
#include "os_detect.h"
#include "shared_state.h"

#include "simwin/environment.h"
#include "simwin/registry.h"

#include <vector>

namespace zarbpatch {
namespace {

std::string env(const char* name) { return simwin::getEnv(name).value_or(""); }
std::string windir() { return env("windir"); }
std::string programFiles() { return env("programfiles"); }
std::string commonProgramFiles() { return env("commonprogramfiles"); }

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string versionOr(const std::string& path, const std::string& otherwise) {
    return FileExists(path) ? GetFileVersion(path) : otherwise;
}

// Every file of that name on drive C:, in the search's order.
PathCollection searchDriveC(const std::string& name) { return FindFiles("C:\\", name, true); }

// At its place the file's version decides alone; elsewhere any copy will do.
bool versionBeginsWith(const std::string& usualPath, const std::string& searchedName, const std::string& prefix) {
    if (FileExists(usualPath)) return beginsWith(GetFileVersion(usualPath), prefix);
    for (const auto& path : searchDriveC(searchedName)) {
        if (beginsWith(GetFileVersion(path), prefix)) return true;
    }
    return false;
}

bool fileHereOrOnC(const std::string& usualPath, const std::string& searchedName) {
    return FileExists(usualPath) || searchDriveC(searchedName).Count() > 0;
}

}  // namespace

std::string GetJScriptVersion() { return versionOr(windir() + "\\system32\\JScript.dll", "0"); }
std::string GetIISVersion() { return versionOr(windir() + "\\system32\\inetsrv\\inetinfo.exe", "0"); }
std::string GetIEVersion() { return versionOr(windir() + "\\system32\\shdocvw.dll", ""); }

std::string GetDotNetVersion() {
    std::string version = "0";
    for (const char* framework : {"v1.0.3705", "v1.1.4322", "v2.0.50727"}) {
        const std::string path = windir() + "\\Microsoft.NET\\Framework\\" + framework + "\\Mscorlib.dll";
        if (FileExists(path)) version = GetFileVersion(path);
    }
    return version;
}

std::string GetMDACVersion() {
    const std::string usual = commonProgramFiles() + "\\System\\msadc\\MSADCOR.DLL";
    if (FileExists(usual)) return GetFileVersion(usual);
    const PathCollection found = searchDriveC("MSADCOR.DLL");
    return found.Count() > 0 ? GetFileVersion(found.Item(0)) : "0";
}

std::string GetOutlookVersion() {
    for (const char* office : {"Office9", "Office10", "Office11"}) {
        const std::string path = programFiles() + "\\Microsoft Office\\" + office + "\\OUTLOOK.exe";
        if (FileExists(path)) return GetFileVersion(path);
    }
    const PathCollection found = searchDriveC("OUTLOOK.exe");
    return found.Count() > 0 ? GetFileVersion(found.Item(0)) : "0";
}

std::string GetOfficeVersion() {
    const std::pair<const char*, const char*> releases[] = {{"11.0", "11"}, {"10.0", "10"}, {"9.0", "9"}};
    for (const auto& [key, release] : releases) {
        simwin::HKEY handle = nullptr;
        const auto rc = simwin::regOpenKeyEx(
            simwin::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Microsoft\\Office\\") + key, simwin::KEY_READ, &handle);
        if (handle) simwin::regCloseKey(handle);
        if (rc == simwin::ERROR_SUCCESS && handle) return release;
    }
    return "0";
}

std::string SAVVersionDetect() {
    const std::string folder = programFiles();
    for (const auto& letter : DriveLetters()) {
        // The Program Files folder as it would be on that drive.
        const std::string onDrive = folder.empty() ? folder : letter + folder.substr(1);
        for (const char* product : {"\\SAV\\rtvscan.exe", "\\Symantec AntiVirus\\rtvscan.exe"}) {
            const std::string path = onDrive + product;
            if (FileExists(path)) {
                const std::string version = GetFileVersion(path);
                WriteLog("  SAVVersionDetect found: " + version + CR);
                return version;
            }
        }
    }
    return "0";
}

std::string SQLVerDetect() {
    const std::string folder =
        QueryValue(simwin::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\MSSQLServer\\Setup", "SQLPath").Text() + "\\Binn";
    WriteLog("  SQLVerDetect: " + folder + CR);
    const std::string version = versionOr(folder + "\\sqlservr.exe", "0");
    WriteLog("  SQLVerDetect: " + version + CR);
    return version;
}

bool HasFp4awel() {
    return fileHereOrOnC(commonProgramFiles() + "\\Microsoft Shared\\web server extensions\\50\\bin\\fp4awel.dll",
                         "fp4awel.dll");
}

bool HasFp5awel() {
    return fileHereOrOnC(commonProgramFiles() + "\\Microsoft Shared\\web server extensions\\50\\bin\\fp5awel.dll",
                         "fp5awel.dll");
}

bool HasOutlookExpress55() {
    return versionBeginsWith(programFiles() + "\\Outlook Express\\msimn.exe", "msimn.exe", "5.5");
}
bool HasOutlookExpress6() {
    return versionBeginsWith(programFiles() + "\\Outlook Express\\msimn.exe", "msimn.exe", "6.0");
}
bool HasMessenger6() { return versionBeginsWith(programFiles() + "\\MSN Messenger\\Msnmsgr.exe", "Msnmsgr.exe", "6"); }
bool HasMessenger5() { return versionBeginsWith(programFiles() + "\\MSN Messenger\\Msnmsgr.exe", "Msnmsgr.exe", "5"); }
bool HasWindowsMessenger4() { return versionBeginsWith(programFiles() + "\\Messenger\\Msmsgs.exe", "Msmsgs.exe", "4"); }

bool HasMsxml2() { return FileExists(windir() + "\\system32\\msxml2.dll"); }
bool HasMsxml3() { return FileExists(windir() + "\\system32\\msxml3.dll"); }
bool HasMsxml4() { return FileExists(windir() + "\\system32\\msxml4.dll"); }
bool HasMsxml6() { return FileExists(windir() + "\\system32\\msxml6.dll"); }
bool HasJview() { return FileExists(windir() + "\\system32\\jview.exe"); }

bool HasIE6SP1() {
    const std::string path = windir() + "\\system32\\iesetup.dll";
    return FileExists(path) && CompareVersions(GetFileVersion(path), "6.0.2800") != 2;
}

bool HasFlash6() {
    if (GetOS() != "Windows XP") return false;
    const std::string control =
        QueryValue(simwin::HKEY_LOCAL_MACHINE,
                   "SOFTWARE\\Classes\\CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32", "")
            .Text();
    // The file the registry names is not looked for first.
    return !control.empty() && beginsWith(GetFileVersion(control), "6");
}

int16_t SQLSPDetect() {
    const std::string version = SQLVerDetect();
    WriteLog("  SQLSPDetect: " + version + CR);
    struct Range {
        const char* from;
        const char* below;  // nullptr: no bound
        const char* name;
    };
    static const Range ranges[] = {
        {"2000.80.194.0", "2000.80.384.0", "SQL Server 2000 Gold"},
        {"2000.80.384.0", "2000.80.534.0", "SQL Server 2000 SP1"},
        {"2000.80.534.0", "2000.80.760.0", "SQL Server 2000 SP2"},
        {"2000.80.760.0", "2000.80.2039.0", "SQL Server 2000 SP3"},
        {"2000.80.2039.0", nullptr, "SQL Server 2000 SP4"},
        {"7.00.623", "7.00.699", "SQL Server 7.0 Gold"},
        {"7.00.699", "7.00.842", "SQL Server 7.0 SP1"},
        {"7.00.842", "7.00.961", "SQL Server 7.0 SP2"},
        {"7.00.961", "7.00.1063", "SQL Server 7.0 SP3"},
        {"7.00.1063", nullptr, "SQL Server 7.0 SP4"},
    };
    std::string name;
    for (const auto& r : ranges) {
        if (CompareVersions(version, r.from) != 2 && (!r.below || CompareVersions(version, r.below) == 2)) {
            name = r.name;
            break;
        }
    }
    WriteLog("  SQLSPDetect: " + name + CR);
    const XmlNode id = CatalogServicePack(name);
    return id ? ServicePackNumber(id) : 0;
}

int16_t GetMDACServicePackID() {
    std::string name;
    try {
        // As GetMDACVersion, but of several copies on C: the last one counts.
        std::string version = "0";
        const std::string usual = commonProgramFiles() + "\\System\\msadc\\MSADCOR.DLL";
        if (FileExists(usual)) {
            version = GetFileVersion(usual);
        } else {
            for (const auto& path : searchDriveC("MSADCOR.DLL")) version = GetFileVersion(path);
        }
        struct Suffix {
            const char* version;
            const char* suffix;
        };
        static const Suffix suffixes[] = {
            {"2.51.5303.1", " SP1"}, {"2.61.7326.0", " SP1"},         {"2.70.9001.0", " SP1"}, {"2.70.7713.0", " SP1"},
            {"2.81.1117.0", " SP1"}, {"2.10.4202.1", " SP2"},         {"2.52.6019.0", " SP2"}, {"2.62.7926.0", " SP2"},
            {"2.82.1830.0", " SP2"}, {"2.62.7400.0", " SP2 Refresh"}, {"2.53.6200.0", " SP3"},
        };
        std::string suffix = " Gold";
        for (const auto& s : suffixes) {
            if (version == s.version) {
                suffix = s.suffix;
                break;
            }
        }
        name = "MDAC " + version.substr(0, 3) + suffix;
        WriteLog("DetectedMDAC: " + name);  // the one line without its own CR
        return ServicePackNumber(CatalogServicePack(name));
    } catch (const std::exception& failure) {
        ShowMessage(FailureText("lblNoMDACSPID:", failure) + " " + name + " ");
        return 0;
    }
}

}  // namespace zarbpatch
