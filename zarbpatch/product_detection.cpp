// DetectProduct: the table of product identifiers.
#include "product_detection.h"

#include "file_search.h"
#include "numbers.h"
#include "os_detect.h"
#include "product_detectors.h"
#include "shared_state.h"

#include <cmath>
#include <functional>
#include <optional>

namespace zarbpatch {
namespace {

// The machine's own answers.
class MachineDetectors : public ProductDetectors {
public:
    std::string GetOS() override { return zarbpatch::GetOS(); }
    std::string GetOSServicePack() override { return zarbpatch::GetOSServicePack(); }
    int16_t GetServicePackNumber() override { return zarbpatch::GetServicePackNumber(); }
    int16_t GetServicePackID() override { return zarbpatch::GetServicePackID(); }
    std::string GetDotNetVersion() override { return zarbpatch::GetDotNetVersion(); }
    std::string GetJScriptVersion() override { return zarbpatch::GetJScriptVersion(); }
    std::string SAVVersionDetect() override { return zarbpatch::SAVVersionDetect(); }
    std::string DirectXVersion() override { return zarbpatch::DirectXVersion(); }
    std::string GetOutlookVersion() override { return zarbpatch::GetOutlookVersion(); }
    std::string GetMediaPlayerVersion() override { return zarbpatch::GetMediaPlayerVersion(); }
    std::string GetIEVersion() override { return zarbpatch::GetIEVersion(); }
    std::string GetIISVersion() override { return zarbpatch::GetIISVersion(); }
    std::string GetMDACVersion() override { return zarbpatch::GetMDACVersion(); }
    std::string GetOfficeVersion() override { return zarbpatch::GetOfficeVersion(); }
    std::string SQLVerDetect() override { return zarbpatch::SQLVerDetect(); }
    bool HasFlash6() override { return zarbpatch::HasFlash6(); }
    bool HasWindowsMessenger4() override { return zarbpatch::HasWindowsMessenger4(); }
    bool HasMessenger6() override { return zarbpatch::HasMessenger6(); }
    bool HasMessenger5() override { return zarbpatch::HasMessenger5(); }
    bool HasExcel9() override { return zarbpatch::HasExcel9(); }
    bool HasExcel10() override { return zarbpatch::HasExcel10(); }
    bool HasFrontPage9() override { return zarbpatch::HasFrontPage9(); }
    bool HasFrontPage10() override { return zarbpatch::HasFrontPage10(); }
    bool HasFrontPage11() override { return zarbpatch::HasFrontPage11(); }
    bool HasFp4awel() override { return zarbpatch::HasFp4awel(); }
    bool HasFp5awel() override { return zarbpatch::HasFp5awel(); }
    bool HasIE6SP1() override { return zarbpatch::HasIE6SP1(); }
    bool HasJview() override { return zarbpatch::HasJview(); }
    bool HasMsxml2() override { return zarbpatch::HasMsxml2(); }
    bool HasMsxml3() override { return zarbpatch::HasMsxml3(); }
    bool HasMsxml4() override { return zarbpatch::HasMsxml4(); }
    bool HasMsxml6() override { return zarbpatch::HasMsxml6(); }
    bool HasOutlookExpress55() override { return zarbpatch::HasOutlookExpress55(); }
    bool HasOutlookExpress6() override { return zarbpatch::HasOutlookExpress6(); }
    bool HasPublisher9() override { return zarbpatch::HasPublisher9(); }
    bool HasPublisher10() override { return zarbpatch::HasPublisher10(); }
    bool HasPublisher11() override { return zarbpatch::HasPublisher11(); }
    bool HasMediaPlayer64() override { return zarbpatch::HasMediaPlayer64(); }
    bool HasWord9() override { return zarbpatch::HasWord9(); }
    bool HasWord10() override { return zarbpatch::HasWord10(); }
    bool HasWord11() override { return zarbpatch::HasWord11(); }
    int16_t GetOffice2000ServicePackID() override { return zarbpatch::GetOffice2000ServicePackID(); }
    int16_t GetMDACServicePackID() override { return zarbpatch::GetMDACServicePackID(); }
    int16_t SQLSPDetect() override { return zarbpatch::SQLSPDetect(); }
};

MachineDetectors g_machine;
ProductDetectors* g_installed = nullptr;

// Identifiers whose answer does not depend on the machine.
struct Fixed {
    int from, to;
    ProductStatus answer;
};
constexpr Fixed kFixed[] = {
    {-9, -9, -1},   {0, 18, -1},    {20, 20, -1},   {22, 23, -1},   {32, 35, -1},   {37, 46, -1},   {54, 54, -1},
    {59, 59, -1},   {65, 66, -1},   {68, 69, -1},   {71, 71, -1},   {73, 79, -1},   {84, 84, -1},   {86, 92, -1},
    {96, 99, -1},   {102, 117, -1}, {120, 123, -1}, {125, 128, -1}, {131, 142, -1}, {149, 150, -1}, {153, 154, -1},
    {157, 157, -1}, {167, 169, -1}, {174, 175, -1}, {182, 182, -1}, {184, 184, -1}, {186, 186, -1}, {188, 195, -1},
    {197, 197, -1}, {47, 47, 0},    {49, 50, 0},    {60, 60, 0},    {67, 67, 0},    {70, 70, 0},    {24, 28, 2},
    {55, 55, 2},    {143, 145, 2},  {147, 148, 2},  {151, 152, 2},  {170, 173, 2},  {176, 178, 2},  {180, 181, 2},
};

// The identifier: the ProductID read as a number and made a 16-bit whole
// number, rounding as the run-time library does (halves to even); nullopt
// beyond 16 bits.
std::optional<int> productId(const XmlNode& product) {
    const double value = std::nearbyint(ReadNumber(product.selectSingleNode("@ProductID").text()));
    if (!(value >= -32768.0 && value <= 32767.0)) return std::nullopt;
    return static_cast<int>(value);
}

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
ProductStatus yesNo(bool answer) { return answer ? 1 : 0; }

class Dispatch {
public:
    Dispatch(const XmlNode& product, ProductDetectors& d) : product_(product), d_(d) {}

    ProductStatus test(int id);

private:
    // 1 when some AffectedServicePack child's number equals what the source
    // computes afresh for that child; every child is visited.
    ProductStatus servicePackMatch(const std::function<int16_t()>& source) {
        ProductStatus result = 0;
        for (const XmlNode& child : product_.selectNodes("AffectedServicePack")) {
            const double wanted = ReadNumber(child.selectSingleNode("@ServicePackID").text());
            if (wanted == source()) result = 1;
        }
        return result;
    }
    // 1 at the first child whose ServicePackID text is exactly value.
    ProductStatus textMatch(const std::string& value) {
        for (const XmlNode& child : product_.selectNodes("AffectedServicePack")) {
            if (child.selectSingleNode("@ServicePackID").text() == value) return 1;
        }
        return 0;
    }
    // Characters 9 to 11 (9 alone with a one-character release) of the
    // DirectX version; -1 when the report could not be read.
    ProductStatus directX(const std::string& release) {
        const std::string version = d_.DirectXVersion();
        if (version.size() < 10) return -1;
        return yesNo(version.substr(8, release.size()) == release);
    }
    ProductStatus withService(bool present, const std::function<int16_t()>& source) {
        return present ? servicePackMatch(source) : 0;
    }
    ProductStatus mediaPlayerVersion(const std::string& release) {
        mediaPlayerLine();
        return yesNo(beginsWith(d_.GetMediaPlayerVersion(), release));
    }
    ProductStatus mediaPlayerOn(const std::string& os) {
        mediaPlayerLine();
        const bool onSystem = d_.GetOS() == os;
        const bool present = d_.HasMediaPlayer64();  // both run, whatever the first gives
        return yesNo(onSystem && present);
    }
    void mediaPlayerLine() { WriteLog("  MediaPlayer Ver: " + d_.GetMediaPlayerVersion() + CR); }

    std::function<int16_t()> office2000() {
        return [this] { return d_.GetOffice2000ServicePackID(); };
    }
    std::function<int16_t()> system() {
        return [this] { return d_.GetServicePackID(); };
    }
    std::function<int16_t()> mdac() {
        return [this] { return d_.GetMDACServicePackID(); };
    }

    const XmlNode& product_;
    ProductDetectors& d_;
};

ProductStatus Dispatch::test(int id) {
    switch (id) {
        case -23:
            return yesNo(CompareVersions(d_.GetDotNetVersion(), "2.0.50727.42") != 2);
        case -22:
        case -21:
        case -20: {
            const std::string release = id == -22 ? "5.6" : id == -21 ? "5.5" : "5.1";
            const std::string version = d_.GetJScriptVersion();
            return yesNo(version.size() >= 3 && beginsWith(version, release));
        }
        case -19:
            return yesNo(d_.HasFlash6());
        case -18: {
            const std::string version = d_.SAVVersionDetect();
            return yesNo(version.size() >= 2 && version == "10.0.2.2020");
        }
        case -17: {
            const std::string version = d_.SAVVersionDetect();
            return yesNo(version.size() >= 2 && beginsWith(version, "10"));
        }
        case -16:
            return directX("8.2");
        case -15:
            return yesNo(d_.HasWindowsMessenger4());
        case -14: {
            const std::string version = d_.GetOutlookVersion();
            return yesNo(version.size() >= 2 && beginsWith(version, "11"));
        }
        case -13:
            return yesNo(d_.GetDotNetVersion() == "1.1.4322.2032");
        case -12:
            return yesNo(d_.GetDotNetVersion() == "1.1.4322.573");
        case -11:
            return yesNo(CompareVersions(d_.GetDotNetVersion(), "1.0.3705.6018") != 2);
        case -10: {
            const std::string version = d_.GetDotNetVersion();
            const bool atLeast = CompareVersions(version, "1.0.3705.288") != 2;
            const bool below = CompareVersions(version, "1.0.3705.6018") == 2;
            return yesNo(atLeast && below);
        }
        case -8:
            return yesNo(d_.HasMessenger6());
        case -7:
            return yesNo(d_.HasMessenger5());
        case -6:
            return directX("8.1");
        case -5:
            return directX("8.0");
        case -4:
            return yesNo(beginsWith(d_.GetMediaPlayerVersion(), "10"));
        case -3:
            return directX("9");
        case -2: {
            const std::string version = d_.DirectXVersion();
            if (version.size() < 10) return -1;
            const bool release = version.substr(8, 3) == "8.1";
            const bool xp = d_.GetOS() == "Windows XP";
            const bool servicePack1 = d_.GetServicePackNumber() == 1;
            return yesNo(release && xp && servicePack1);
        }
        case -1:
            return directX("7");
        case 19:
            return withService(d_.HasExcel9(), office2000());
        case 21:
            return yesNo(d_.HasExcel10());
        case 29:
            return withService(d_.HasFrontPage9(), office2000());
        case 30:
            return yesNo(d_.HasFp4awel());
        case 31:
            return yesNo(d_.HasFrontPage10());
        case 36:
            return yesNo(d_.HasFp5awel());
        case 48:
            return yesNo(beginsWith(d_.GetIEVersion(), "5.0"));
        case 51:
            return yesNo(beginsWith(d_.GetIEVersion(), "5.5"));
        case 52:
            if (!beginsWith(d_.GetIEVersion(), "6")) return 0;
            return textMatch(d_.HasIE6SP1() ? "72" : "71");
        case 53: {
            WriteLog("  DetectIE:  " + d_.GetIEVersion() + "  OS:" + d_.GetOS() + CR);
            const bool ie6 = beginsWith(d_.GetIEVersion(), "6");
            const bool server2003 = d_.GetOS() == "Windows Server 2003";
            return (ie6 && server2003) ? textMatch("232") : 0;
        }
        case 56:
        case 57:
        case 58: {
            const std::string release = id == 56 ? "5.0" : id == 57 ? "5.1" : "6.0";
            return withService(beginsWith(d_.GetIISVersion(), release), system());
        }
        case 61:
        case 62:
        case 63:
        case 64: {
            const std::string release = "2." + std::to_string(id - 56);
            return withService(beginsWith(d_.GetMDACVersion(), release), mdac());
        }
        case 72:
            return yesNo(d_.HasJview());
        case 80:
            return yesNo(d_.HasMsxml2());
        case 81:
            return yesNo(d_.HasMsxml3());
        case 82:
            return yesNo(d_.HasMsxml4());
        case 83:
            return yesNo(d_.HasMsxml6());
        case 85:
            return withService(d_.GetOfficeVersion() == "9", office2000());
        case 93:
            return yesNo(d_.GetOfficeVersion() == "10");
        case 94:
            return withService(beginsWith(d_.GetOutlookVersion(), "9"), office2000());
        case 95: {
            const std::string version = d_.GetOutlookVersion();
            return yesNo(version.size() >= 2 && beginsWith(version, "10"));
        }
        case 100:
            return yesNo(d_.HasOutlookExpress55());
        case 101:
            return yesNo(d_.HasOutlookExpress6());
        case 118:
            return yesNo(d_.HasPublisher9());
        case 119:
        case 124:
            return yesNo(d_.HasPublisher10());
        case 129:
        case 130: {
            const std::string version = d_.SQLVerDetect();
            const bool release = version.size() >= 6 && beginsWith(version, id == 129 ? "2000." : "7.");
            return withService(release, [this] { return d_.SQLSPDetect(); });
        }
        case 146:
            return withService(d_.GetOS() == "Windows 2000", system());
        case 155:
            return yesNo(d_.HasMediaPlayer64());
        case 156:
            return mediaPlayerOn("Windows 2000");
        case 158:
            return mediaPlayerOn("Windows Server 2003");
        case 159:
            return mediaPlayerOn("Windows XP");
        case 160:
            return mediaPlayerVersion("7.0");
        case 161:
            return mediaPlayerVersion("7.1");
        case 162:
        case 163:
        case 164:
        case 165:
            return mediaPlayerVersion("9");
        case 166:
            return mediaPlayerVersion("8");
        case 179:
            return withService(d_.GetOS() == "Windows Server 2003", system());
        case 183:
            return withService(d_.GetOS() == "Windows XP", system());
        case 185:
            return withService(d_.HasWord9(), office2000());
        case 187:
            return yesNo(d_.HasWord10());
        case 196: {
            const bool server2003 = d_.GetOS() == "Windows Server 2003";
            const bool outlookExpress6 = d_.HasOutlookExpress6();
            return yesNo(server2003 && outlookExpress6);
        }
        case 198:
            return yesNo(d_.GetOfficeVersion() == "11");
        case 199:
            return yesNo(d_.HasWord11());
        case 200:
            return yesNo(d_.HasPublisher11());
        case 201:
            return yesNo(d_.HasFrontPage11());
        default:
            return -1;
    }
}

}  // namespace

ProductDetectors& Detectors() { return g_installed ? *g_installed : g_machine; }
void InstallDetectors(ProductDetectors* detectors) { g_installed = detectors; }

ProductStatus DetectProduct(const XmlNode& affectedProduct) {
    const std::optional<int> id = productId(affectedProduct);
    if (!id || *id < -23 || *id > 201) return -1;
    for (const auto& f : kFixed) {
        if (*id >= f.from && *id <= f.to) return f.answer;
    }
    return Dispatch(affectedProduct, Detectors()).test(*id);
}

}  // namespace zarbpatch
