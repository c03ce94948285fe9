// Fake detectors for the detection tests: answers set by the test, every
// call counted by name, installed for the life of the object.
#pragma once

#include "product_detection.h"
#include "zarbpatch_error.h"

#include <map>
#include <set>
#include <string>

namespace zarbpatch::test_support {

class CountingDetectors : public ProductDetectors {
public:
    CountingDetectors() { InstallDetectors(this); }
    ~CountingDetectors() override { InstallDetectors(nullptr); }

    std::map<std::string, int> calls;
    int total() const {
        int n = 0;
        for (const auto& [name, count] : calls) n += count;
        return n;
    }

    std::string os = "Windows XP", servicePack = "Service Pack 2", dotNet = "0", jscript = "0", sav = "0",
                directX = "0", outlook = "0", mediaPlayer = "", ie = "", iis = "0", mdac = "0", office = "0", sql = "0";
    int16_t servicePackNumber = 0, servicePackId = 0, office2000Id = 0, mdacId = 0, sqlId = 0;
    std::set<std::string> yes;  // the yes-or-no detectors that answer yes
    std::string failing;        // a detector that raises an error

    std::string GetOS() override { return text("GetOS", os); }
    std::string GetOSServicePack() override { return text("GetOSServicePack", servicePack); }
    int16_t GetServicePackNumber() override { return number("GetServicePackNumber", servicePackNumber); }
    int16_t GetServicePackID() override { return number("GetServicePackID", servicePackId); }
    std::string GetDotNetVersion() override { return text("GetDotNetVersion", dotNet); }
    std::string GetJScriptVersion() override { return text("GetJScriptVersion", jscript); }
    std::string SAVVersionDetect() override { return text("SAVVersionDetect", sav); }
    std::string DirectXVersion() override { return text("DirectXVersion", directX); }
    std::string GetOutlookVersion() override { return text("GetOutlookVersion", outlook); }
    std::string GetMediaPlayerVersion() override { return text("GetMediaPlayerVersion", mediaPlayer); }
    std::string GetIEVersion() override { return text("GetIEVersion", ie); }
    std::string GetIISVersion() override { return text("GetIISVersion", iis); }
    std::string GetMDACVersion() override { return text("GetMDACVersion", mdac); }
    std::string GetOfficeVersion() override { return text("GetOfficeVersion", office); }
    std::string SQLVerDetect() override { return text("SQLVerDetect", sql); }
    bool HasFlash6() override { return has("HasFlash6"); }
    bool HasWindowsMessenger4() override { return has("HasWindowsMessenger4"); }
    bool HasMessenger6() override { return has("HasMessenger6"); }
    bool HasMessenger5() override { return has("HasMessenger5"); }
    bool HasExcel9() override { return has("HasExcel9"); }
    bool HasExcel10() override { return has("HasExcel10"); }
    bool HasFrontPage9() override { return has("HasFrontPage9"); }
    bool HasFrontPage10() override { return has("HasFrontPage10"); }
    bool HasFrontPage11() override { return has("HasFrontPage11"); }
    bool HasFp4awel() override { return has("HasFp4awel"); }
    bool HasFp5awel() override { return has("HasFp5awel"); }
    bool HasIE6SP1() override { return has("HasIE6SP1"); }
    bool HasJview() override { return has("HasJview"); }
    bool HasMsxml2() override { return has("HasMsxml2"); }
    bool HasMsxml3() override { return has("HasMsxml3"); }
    bool HasMsxml4() override { return has("HasMsxml4"); }
    bool HasMsxml6() override { return has("HasMsxml6"); }
    bool HasOutlookExpress55() override { return has("HasOutlookExpress55"); }
    bool HasOutlookExpress6() override { return has("HasOutlookExpress6"); }
    bool HasPublisher9() override { return has("HasPublisher9"); }
    bool HasPublisher10() override { return has("HasPublisher10"); }
    bool HasPublisher11() override { return has("HasPublisher11"); }
    bool HasMediaPlayer64() override { return has("HasMediaPlayer64"); }
    bool HasWord9() override { return has("HasWord9"); }
    bool HasWord10() override { return has("HasWord10"); }
    bool HasWord11() override { return has("HasWord11"); }
    int16_t GetOffice2000ServicePackID() override { return number("GetOffice2000ServicePackID", office2000Id); }
    int16_t GetMDACServicePackID() override { return number("GetMDACServicePackID", mdacId); }
    int16_t SQLSPDetect() override { return number("SQLSPDetect", sqlId); }

private:
    void count(const std::string& name) {
        ++calls[name];
        if (name == failing) throw ZarbPatchError(kErrFileNotFound, "File not found");
    }
    std::string text(const std::string& name, const std::string& value) {
        count(name);
        return value;
    }
    int16_t number(const std::string& name, int16_t value) {
        count(name);
        return value;
    }
    bool has(const std::string& name) {
        count(name);
        return yes.count(name) != 0;
    }
};

}  // namespace zarbpatch::test_support
