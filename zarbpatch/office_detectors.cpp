// The detectors that ask automation objects of installed programs, and the
// Office 2000 service pack.
#include "clsid_progid.h"
#include "file_search.h"
#include "file_system.h"
#include "os_detect.h"
#include "product_detectors.h"
#include "shared_state.h"

#include "simwin/com.h"
#include "simwin/environment.h"

#include <memory>

namespace zarbpatch {
namespace {

// A new instance of the program's automation object, its "Version" read,
// then the instance ended with Quit. Any failure is a no (the answer as it
// stood).
bool programVersionBeginsWith(const std::string& progId, const std::string& release) {
    bool answer = false;
    try {
        std::shared_ptr<simwin::AutomationObject> program;
        if (simwin::createObject(progId, &program) != simwin::S_OK || !program) return false;
        std::string version;
        if (program->getProperty("version", &version) != simwin::S_OK) return false;
        answer = version.compare(0, release.size(), release) == 0;
        program->invoke("Quit");
    } catch (const std::exception&) {
    }
    return answer;
}

// The Media Player control registered as that class, made anew.
std::shared_ptr<simwin::AutomationObject> mediaPlayer(const char* clsid) {
    const std::string progId = ProgIDFromCLSIDString(clsid);
    std::shared_ptr<simwin::AutomationObject> player;
    if (progId.empty() || simwin::createObject(progId, &player) != simwin::S_OK) return nullptr;
    return player;
}

}  // namespace

bool HasExcel9() { return programVersionBeginsWith("Excel.Application", "9"); }
bool HasWord9() { return programVersionBeginsWith("Word.Application", "9"); }
bool HasExcel10() { return programVersionBeginsWith("Excel.Application", "10"); }
bool HasWord10() { return programVersionBeginsWith("Word.Application", "10"); }
bool HasWord11() { return programVersionBeginsWith("Word.Application", "11"); }
bool HasFrontPage9() { return programVersionBeginsWith("FrontPage.Application", "9"); }
bool HasFrontPage10() { return programVersionBeginsWith("FrontPage.Application", "10"); }
bool HasFrontPage11() { return programVersionBeginsWith("FrontPage.Application", "11"); }
bool HasPublisher9() { return programVersionBeginsWith("Publisher.Application", "9"); }
bool HasPublisher10() { return programVersionBeginsWith("Publisher.Application", "10"); }
bool HasPublisher11() { return programVersionBeginsWith("Publisher.Application", "11"); }

bool HasMediaPlayer64() {
    try {
        return mediaPlayer("{22D6F312-B0F6-11D0-94AB-0080C74C7E95}") != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

std::string GetMediaPlayerVersion() {
    try {
        const auto player = mediaPlayer("{6BF52A52-394A-11D3-B153-00C04F79FAA6}");
        std::string version;
        if (player && player->getProperty("versionInfo", &version) == simwin::S_OK) return version;
    } catch (const std::exception&) {
    }
    return "";
}

int16_t GetOffice2000ServicePackID() {
    std::string name = "Office 2000";
    std::string version;
    try {
        const std::string programFiles = simwin::getEnv("programfiles").value_or("");
        std::string folder = programFiles + "\\Microsoft Office\\Office9";
        if (!FolderExists(folder)) folder = programFiles + "\\Microsoft Office\\Office";
        std::string found;
        for (const char* file :
             {"\\Excel.exe", "\\Winword.exe", "\\MSAccess.exe", "\\FrontPg.exe", "\\Outlook.exe", "\\Powerpnt.exe"}) {
            const std::string path = folder + file;
            WriteLog("  GetOffice2000ServicePackID: Checking: " + path + CR);
            if (FileExists(path)) {
                found = file;
                version = GetFileVersion(path);
                break;
            }
        }
        using Table = std::initializer_list<std::pair<const char*, const char*>>;
        auto exact = [&](Table table) -> std::string {
            for (const auto& [v, suffix] : table) {
                if (version == v) return suffix;
            }
            return "";
        };
        std::string suffix;
        if (found == "\\FrontPg.exe") {
            suffix = exact({{"4.0.2.2720", " Gold"},
                            {"4.0.2.3821", " Service Pack 1"},
                            {"4.0.2.4426", " Service Pack 2"},
                            {"4.0.2.6625", " Service Pack 3"}});
        } else if (found == "\\Outlook.exe") {
            suffix = exact({{"9.0.0.2711", " Gold"},
                            {"9.0.0.3821", " Service Pack 1"},
                            {"9.0.0.4527", " Service Pack 2"},
                            {"9.0.0.6627", " Service Pack 3"}});
        } else if (found == "\\Powerpnt.exe") {
            suffix = exact({{"9.0.0.2716", " Gold"},
                            {"9.0.0.3821", " Service Pack 1"},
                            {"9.0.0.4527", " Service Pack 2"},
                            {"9.0.0.6620", " Service Pack 3"}});
        } else {
            // Excel, Winword, MSAccess, or none of the six (an empty version,
            // lower than any): the highest release the version does not pass.
            for (const auto& [upTo, s] : Table{{"9.0.0.2720", " Gold"},
                                               {"9.0.0.3821", " Service Pack 1"},
                                               {"9.0.0.4402", " Service Pack 2"},
                                               {"9.0.0.6926", " Service Pack 3"}}) {
                if (CompareVersions(version, upTo) != 1) {
                    suffix = s;
                    break;
                }
            }
        }
        name += suffix;
        WriteLog("  DetectedOffice2000SP: " + name + " ver: " + version + CR);
        return ServicePackNumber(CatalogServicePack(name));
    } catch (const std::exception& failure) {
        ShowMessage(FailureText("lblNoOffice2000SPID:", failure) + " " + name + " ");
        return 0;
    }
}

}  // namespace zarbpatch
