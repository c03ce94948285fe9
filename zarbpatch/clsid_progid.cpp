// ProgIDFromCLSIDString over the simulated machine's COM registration.
#include "clsid_progid.h"

#include "simwin/com.h"

namespace zarbpatch {

std::string ProgIDFromCLSIDString(const std::string& clsidText) {
    // Neither status is looked at: a malformed text leaves the identifier
    // all zero, and an unknown class leaves the ProgID empty.
    simwin::Clsid clsid;
    simwin::clsidFromString(clsidText, &clsid);
    std::string progId;
    simwin::progIdFromClsid(clsid, &progId);
    return progId;
}

}  // namespace zarbpatch
