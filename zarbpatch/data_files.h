// ZarbPatch's data files (in its Data folder, beside the program): the
// content file, the patch script and the two bulletin catalogs; and the two
// documents a verification run builds, the inventory and the patch list.
// Every query the program runs on them is here: the fixed ones as texts,
// those that take a value as functions that pass it as an XPath variable.
#pragma once

#include "xml_document.h"

#include <string>
#include <vector>

namespace zarbpatch {

// Relative to the program's folder, the working folder while it runs.
extern const char* const kContentFile;        // "Data\content.info"
extern const char* const kPatchScriptFile;    // "Data\patchScript.xml"
extern const char* const kPublicCatalogFile;  // "Data\mssecure.xml"
extern const char* const kOwnCatalogFile;     // "Data\zarbsecure.xml"
extern const char* const kPatchesFolder;      // "patches"

// --- content file -------------------------------------------------------------

struct ContentInfo {
    std::string version;   // line 1: names the log, shown as the content version
    std::string approval;  // line 2: how far the approved patches reach (hFile)
};

// Reads the first two lines of the content file (ANSI text). A file that
// cannot be read raises its file error; one with fewer than two lines
// raises "Input past end of file" (62).
ContentInfo ReadContentFile(const std::string& path = kContentFile);

// --- patch script ---------------------------------------------------------------

// Loads the patch script without white-space preservation; true when it
// parsed (the document's parse error code is 0).
bool LoadPatchScript(XmlDocument& script, const std::string& path = kPatchScriptFile);

// "//Bulletin[@BulletinID != '']": the bulletins with a name.
XmlNodeList ScriptBulletins(const XmlDocument& script);
// The patches of all named bulletins for a system and service pack (the
// service-pack text compared without its leading and trailing blanks).
XmlNodeList ScriptPatchesFor(const XmlDocument& script, const std::string& os, const std::string& sp);
// The patches of one bulletin for a system and service pack.
XmlNodeList BulletinPatchesFor(const XmlNode& bulletin, const std::string& os, const std::string& sp);

// A custom-function call of a patch's prerun or postrun text: the name is
// the text before the first "(", the argument everything after it but the
// last character ("Name(a,b)" -> Name, a,b; "Name" -> Name, ""). A "(" with
// nothing after it raises "Invalid procedure call or argument" (5).
struct CustomCall {
    std::string name;
    std::string argument;
};
CustomCall ParseCustomCall(const std::string& text);

// --- catalogs -------------------------------------------------------------------

// What became of a catalog's load: loaded; absent (no such file); or a
// file that exists and did not load, with the reason (the parser's
// message and its line, or the file error). Either way the document of a
// catalog that did not load is empty, and nothing is found in it.
struct CatalogLoad {
    enum State { Loaded, Absent, NotLoaded };
    std::string file;  // the file's name: "mssecure.xml", "zarbsecure.xml"
    bool publicCatalog = false;
    State state = Loaded;
    std::string reason;
};

// Loads both catalogs into msSecureDoc and zarbSecureDoc with white-space
// preservation on, and tells how each load went: the public catalog's
// first, then the program's own.
std::vector<CatalogLoad> LoadCatalogs();

// The look-ups below answer from the catalog's index (catalog_index.h),
// exactly as the query each names would.

// The patches whose PatchLocationID equals the location number (compared
// as numbers: "012" is 12): "//Patch[@PatchLocationID = number($id)]".
XmlNodeList CatalogPatchesAtLocation(const XmlDocument& catalog, const std::string& locationId);
// The first FileChange whose FileChangeID or SFileChangeID is the id text:
// "//FileChange[@FileChangeID = $id or @SFileChangeID = $id]".
XmlNode CatalogFileChange(const XmlDocument& catalog, const std::string& fileChangeId);
// The first Location whose LocationID is the id text:
// "//Location[@LocationID = $id]".
XmlNode CatalogLocation(const XmlDocument& catalog, const std::string& locationId);
// The ServicePackID attribute of the public catalog's ServicePack of that
// name ("Windows XP Service Pack 2"), or none:
// "//ServicePack[@Name = $name]/@ServicePackID".
XmlNode CatalogServicePackId(const XmlDocument& catalog, const std::string& servicePackName);

// --- inventory and patch list ---------------------------------------------------

enum class InventoryStatus { Installed, NotApplicable, Missing, StatusUnknown };

// Makes doc an inventory: INVENTORY holding INSTALLED, NOTAPPLICABLE,
// MISSING and STATUS_UNKNOWN, in this order.
void NewInventory(XmlDocument& inventory);
// Appends Bulletin (BulletinName = bulletin name, text = installer name) to
// the status element.
void AddInventoryEntry(const XmlDocument& inventory, InventoryStatus status, const std::string& bulletinName,
                       const std::string& installerName);
// The Bulletin elements of one status, from the inventory's root.
XmlNodeList InventoryEntries(const XmlDocument& inventory, InventoryStatus status);

// Makes doc a patch list: ROOT.
void NewPatchList(XmlDocument& patchList);
// Appends a deep copy of a script patch with the attribute BulletinName.
void AddPatchListEntry(const XmlDocument& patchList, const XmlNode& scriptPatch, const std::string& bulletinName);
// "//patch": the patch list handed to installation.
XmlNodeList PatchListPatches(const XmlDocument& patchList);

// --- the fixed queries, each on the node the comment names ------------------------
namespace query {
// On a script Bulletin.
constexpr const char* kBulletinId = "@BulletinID";
// On a script patch or its copy in the patch list.
constexpr const char* kExe = "exe";
constexpr const char* kSwitches = "switches";
constexpr const char* kCmdline = "cmdline";
constexpr const char* kPrerun = "prerun";
constexpr const char* kPostrun = "postrun";
constexpr const char* kRestart = "restart";
constexpr const char* kBulletinName = "@BulletinName";
// On a catalog document.
constexpr const char* kLocations = "//Location";
constexpr const char* kPatches = "//Patch";
// On a Location.
constexpr const char* kPath = "@Path";
constexpr const char* kLocationId = "@LocationID";
// On a catalog Patch.
constexpr const char* kPatchName = "@PatchName";
constexpr const char* kSelf = ".";
constexpr const char* kAffectedProducts = "AffectedProduct";
constexpr const char* kFileChanges = "FileChgs/FileChg";
constexpr const char* kCountMissing = "FileChgs/@countMissingAsBadVersion[.='true']";
constexpr const char* kVerifySets = "CustomVerify/VerifySet";
// On an AffectedProduct, an AffectedServicePack.
constexpr const char* kProductId = "@ProductID";
constexpr const char* kAffectedServicePacks = "AffectedServicePack";
constexpr const char* kServicePackId = "@ServicePackID";
// On a FileChg, a FileChange, the FileChange's grandparent.
constexpr const char* kFileChangeRef = "@FileChangeID | @SFileChangeID";
constexpr const char* kVersion = "@Version";
constexpr const char* kName = "@Name";
// On a VerifySet.
constexpr const char* kCmd = "cmd";
constexpr const char* kResult = "result";
constexpr const char* kResultNA = "resultNA";
// On the root of a copy list.
constexpr const char* kChildElements = "*";
}  // namespace query

}  // namespace zarbpatch
