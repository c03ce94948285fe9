// Product detection: whether the product that one AffectedProduct element of
// a bulletin catalog names is present on this machine in an affected
// release (and service pack).
#pragma once

#include "xml_document.h"

#include <cstdint>
#include <string>

namespace zarbpatch {

// -1: cannot detect (no test for the identifier, or the test could not be
// carried out); 0: not applicable; 1: applicable; 2: not supported.
using ProductStatus = int16_t;

// The detectors and system tests DetectProduct consults, one call each time
// it needs an answer (GetServicePackID asks the same set for the system and
// its service pack). The machine's own (the detectors and system tests of
// this unit) answer unless another set is installed.
class ProductDetectors {
public:
    virtual ~ProductDetectors() = default;

    virtual std::string GetOS() = 0;
    virtual std::string GetOSServicePack() = 0;
    virtual int16_t GetServicePackNumber() = 0;
    virtual int16_t GetServicePackID() = 0;

    virtual std::string GetDotNetVersion() = 0;
    virtual std::string GetJScriptVersion() = 0;
    virtual std::string SAVVersionDetect() = 0;
    virtual std::string DirectXVersion() = 0;
    virtual std::string GetOutlookVersion() = 0;
    virtual std::string GetMediaPlayerVersion() = 0;
    virtual std::string GetIEVersion() = 0;
    virtual std::string GetIISVersion() = 0;
    virtual std::string GetMDACVersion() = 0;
    virtual std::string GetOfficeVersion() = 0;
    virtual std::string SQLVerDetect() = 0;

    virtual bool HasFlash6() = 0;
    virtual bool HasWindowsMessenger4() = 0;
    virtual bool HasMessenger6() = 0;
    virtual bool HasMessenger5() = 0;
    virtual bool HasExcel9() = 0;
    virtual bool HasExcel10() = 0;
    virtual bool HasFrontPage9() = 0;
    virtual bool HasFrontPage10() = 0;
    virtual bool HasFrontPage11() = 0;
    virtual bool HasFp4awel() = 0;
    virtual bool HasFp5awel() = 0;
    virtual bool HasIE6SP1() = 0;
    virtual bool HasJview() = 0;
    virtual bool HasMsxml2() = 0;
    virtual bool HasMsxml3() = 0;
    virtual bool HasMsxml4() = 0;
    virtual bool HasMsxml6() = 0;
    virtual bool HasOutlookExpress55() = 0;
    virtual bool HasOutlookExpress6() = 0;
    virtual bool HasPublisher9() = 0;
    virtual bool HasPublisher10() = 0;
    virtual bool HasPublisher11() = 0;
    virtual bool HasMediaPlayer64() = 0;
    virtual bool HasWord9() = 0;
    virtual bool HasWord10() = 0;
    virtual bool HasWord11() = 0;

    virtual int16_t GetOffice2000ServicePackID() = 0;
    virtual int16_t GetMDACServicePackID() = 0;
    virtual int16_t SQLSPDetect() = 0;
};

// The detectors DetectProduct consults now.
ProductDetectors& Detectors();
// Installs another set (the caller keeps it); nullptr: the machine's own.
void InstallDetectors(ProductDetectors* detectors);

// The answer for one AffectedProduct element (read, never changed): its
// ProductID (-23 to 201; any other number, also one beyond 16 bits, is -1)
// mapped to its detector and compared with the release the identifier
// stands for; for the identifiers whose patches depend on a service pack,
// the element's AffectedServicePack children matched against the machine's.
// Nothing is kept between calls. A ProductID or ServicePackID that is
// missing or no number, and the detectors' own failures, raise errors.
ProductStatus DetectProduct(const XmlNode& affectedProduct);

}  // namespace zarbpatch
