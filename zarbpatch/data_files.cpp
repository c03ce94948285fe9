#include "data_files.h"

#include "catalog_index.h"
#include "file_system.h"
#include "shared_state.h"
#include "zarbpatch_error.h"

#include "simwin/files.h"

namespace zarbpatch {

const char* const kContentFile = "Data\\content.info";
const char* const kPatchScriptFile = "Data\\patchScript.xml";
const char* const kPublicCatalogFile = "Data\\mssecure.xml";
const char* const kOwnCatalogFile = "Data\\zarbsecure.xml";
const char* const kPatchesFolder = "patches";

namespace {

constexpr long kErrInputPastEnd = 62;

// The run-time library's Trim: blanks only, not tabs.
std::string trimBlanks(const std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

const char* statusElement(InventoryStatus status) {
    switch (status) {
        case InventoryStatus::Installed:
            return "INSTALLED";
        case InventoryStatus::NotApplicable:
            return "NOTAPPLICABLE";
        case InventoryStatus::Missing:
            return "MISSING";
        case InventoryStatus::StatusUnknown:
            return "STATUS_UNKNOWN";
    }
    return "STATUS_UNKNOWN";
}

XPathVariables systemVariables(const std::string& os, const std::string& sp) {
    return {{"os", os}, {"sp", trimBlanks(sp)}};
}

}  // namespace

ContentInfo ReadContentFile(const std::string& path) {
    const std::vector<std::string> lines = ReadTextLines(path);
    if (lines.size() < 2) throw ZarbPatchError(kErrInputPastEnd, "Input past end of file");
    return {lines[0], lines[1]};
}

bool LoadPatchScript(XmlDocument& script, const std::string& path) {
    script.setPreserveWhiteSpace(false);
    script.load(path);
    return script.parseErrorCode() == 0;
}

XmlNodeList ScriptBulletins(const XmlDocument& script) { return script.selectNodes("//Bulletin[@BulletinID != '']"); }

XmlNodeList ScriptPatchesFor(const XmlDocument& script, const std::string& os, const std::string& sp) {
    return script.selectNodes("//Bulletin[@BulletinID != '']/OS[@ver = $os and @sp = $sp]/patch",
                              systemVariables(os, sp));
}

XmlNodeList BulletinPatchesFor(const XmlNode& bulletin, const std::string& os, const std::string& sp) {
    return bulletin.selectNodes("OS[@ver = $os and @sp = $sp]/patch", systemVariables(os, sp));
}

CustomCall ParseCustomCall(const std::string& text) {
    const size_t open = text.find('(');
    if (open == std::string::npos) return {text, ""};
    if (open + 1 >= text.size()) RaiseError(kErrInvalidCall);  // nothing after "(": a negative length
    return {text.substr(0, open), text.substr(open + 1, text.size() - open - 2)};
}

namespace {

CatalogLoad loadCatalog(XmlDocument& catalog, const std::string& path) {
    CatalogLoad load;
    load.file = path.substr(path.rfind('\\') + 1);
    load.publicCatalog = path == kPublicCatalogFile;
    catalog.setPreserveWhiteSpace(true);
    if (catalog.load(path)) return load;
    const long code = catalog.parseErrorCode();
    const bool absent =
        code == FileErrorCode(simwin::ERROR_FILE_NOT_FOUND) || code == FileErrorCode(simwin::ERROR_PATH_NOT_FOUND);
    load.state = absent ? CatalogLoad::Absent : CatalogLoad::NotLoaded;
    load.reason = catalog.parseErrorReason();
    return load;
}

}  // namespace

std::vector<CatalogLoad> LoadCatalogs() {
    std::vector<CatalogLoad> loads = {loadCatalog(msSecureDoc(), kPublicCatalogFile),
                                      loadCatalog(zarbSecureDoc(), kOwnCatalogFile)};
    // Indexed once here, so that no look-up of the run scans a catalog.
    IndexOf(msSecureDoc());
    IndexOf(zarbSecureDoc());
    return loads;
}

XmlNodeList CatalogPatchesAtLocation(const XmlDocument& catalog, const std::string& locationId) {
    return IndexOf(catalog).PatchesAtLocation(locationId);
}

XmlNode CatalogFileChange(const XmlDocument& catalog, const std::string& fileChangeId) {
    return IndexOf(catalog).FileChange(fileChangeId);
}

XmlNode CatalogLocation(const XmlDocument& catalog, const std::string& locationId) {
    return IndexOf(catalog).Location(locationId);
}

XmlNode CatalogServicePackId(const XmlDocument& catalog, const std::string& servicePackName) {
    return IndexOf(catalog).ServicePackId(servicePackName);
}

void NewInventory(XmlDocument& inventory) {
    inventory.loadXML("<INVENTORY/>");
    const XmlNode root = inventory.documentElement();
    for (const auto status : {InventoryStatus::Installed, InventoryStatus::NotApplicable, InventoryStatus::Missing,
                              InventoryStatus::StatusUnknown}) {
        root.appendChild(inventory.createElement(statusElement(status)));
    }
}

void AddInventoryEntry(const XmlDocument& inventory, InventoryStatus status, const std::string& bulletinName,
                       const std::string& installerName) {
    const XmlNode entry = inventory.createElement("Bulletin");
    const XmlNode name = inventory.createAttribute("BulletinName");
    name.setText(bulletinName);
    entry.setNamedItem(name);
    entry.setText(installerName);
    inventory.documentElement().selectSingleNode(statusElement(status)).appendChild(entry);
}

XmlNodeList InventoryEntries(const XmlDocument& inventory, InventoryStatus status) {
    return inventory.documentElement().selectNodes(std::string("//") + statusElement(status) + "/Bulletin");
}

void NewPatchList(XmlDocument& patchList) { patchList.loadXML("<ROOT/>"); }

void AddPatchListEntry(const XmlDocument& patchList, const XmlNode& scriptPatch, const std::string& bulletinName) {
    // Appended from the script's document, the patch is copied once, into
    // the patch list's.
    const XmlNode copy = patchList.documentElement().appendChild(scriptPatch);
    const XmlNode name = patchList.createAttribute("BulletinName");
    name.setText(bulletinName);
    copy.setNamedItem(name);
}

XmlNodeList PatchListPatches(const XmlDocument& patchList) { return patchList.selectNodes("//patch"); }

}  // namespace zarbpatch
