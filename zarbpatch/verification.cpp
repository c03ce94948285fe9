#include "verification.h"

#include "catalog_index.h"
#include "cmd_output.h"
#include "data_files.h"
#include "file_search.h"
#include "file_system.h"
#include "inventory_report.h"
#include "os_detect.h"
#include "product_detection.h"
#include "query_helpers.h"
#include "shared_state.h"
#include "zarbpatch_error.h"

#include "simwin/environment.h"
#include "simwin/paths.h"
#include "simwin/text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zarbpatch {

namespace {

// The width of the progress track, in twips.
constexpr double kProgressTrackTwips = 7000;

// The labels under which errors of a run are reported: the step entered
// most recently names every error until the next step is entered.
namespace label {
constexpr const char* kRun = "VerifyPatches: ";  // before any labelled step
constexpr const char* kFiles = "lblFiles: ";
constexpr const char* kFileChangeId = "lblFileChangeIDErr: ";
constexpr const char* kFileChange = "lblFileChangeErr: ";
constexpr const char* kLocationId = "locationIDErr: ";
constexpr const char* kLocation = "locationErr: ";
constexpr const char* kFilePath = "filePathErr: ";
constexpr const char* kFileVersion = "FileVersionErr: ";
constexpr const char* kGetFileVersion = "lblGetFileVer: ";
constexpr const char* kIsVersionEqual = "lblIsVersionEqual: ";
constexpr const char* kRecordMissing = "lblAttrErr2: ";
}  // namespace label

std::string selectedText(const XmlNode& node, const char* query) { return node.selectSingleNode(query).text(); }

// Output longer than 10 characters loses two at each end before it is
// compared; characters of the ANSI code page, one byte each there.
std::string trimCommandOutput(const std::string& output) {
    const std::string ansi = simwin::utf8ToAnsi(output);
    if (ansi.size() <= 10) return output;
    return simwin::ansiToUtf8(ansi.substr(2, ansi.size() - 4));
}

// In one pass: a path of megabytes with many occurrences costs its length.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out += with;
        from = at + what.size();
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// The current folder becomes "patches" while a check command runs, and ".."
// after it, as the command expects to find its helpers beside it.
void changeFolder(const std::string& folder) {
    if (!simwin::setCurrentDirectory(folder)) RaiseError(kErrPathNotFound);
}

// A data file that did not load ends the run before anything is made from
// it: the log names the file and the reason, and so does the status line.
void reportNotLoaded(const std::string& file, const std::string& reason) {
    const std::string text = "Error loading " + file + ": " + reason;
    WriteLog(EventLine(": " + text) + CR);
    Window().SetStatusText(text);
}

// The catalog whose load ends the run, or none. A catalog that exists and
// does not load ends it: its verdicts would be drawn from an empty document,
// and a patch it would find missing could come out not applicable. So does an
// absent public catalog beside the program's own: the products' service packs
// are looked up in the public one, and without it a patch the own catalog
// knows would not apply. An absent own catalog is an empty one: its patches
// are looked up in the public catalog, which does not describe them. With
// both absent nothing is found in either and no product is asked about: every
// patch is unverifiable and stays in the patch list, none is not applicable.
const CatalogLoad* loadThatEndsTheRun(const std::vector<CatalogLoad>& loads) {
    const bool ownAbsent = std::any_of(loads.begin(), loads.end(), [](const CatalogLoad& load) {
        return !load.publicCatalog && load.state == CatalogLoad::Absent;
    });
    for (const CatalogLoad& load : loads) {
        if (load.state == CatalogLoad::NotLoaded) return &load;
        if (load.state == CatalogLoad::Absent && load.publicCatalog && !ownAbsent) return &load;
    }
    return nullptr;
}

// One patch of the script while it is verified.
struct PatchCheck {
    XmlNode scriptPatch;
    std::string bulletinName;
    std::string installerName;
    XmlNode catalogPatch;
    const XmlDocument* catalog = nullptr;  // the catalog the patch was found in
    bool verifiable = false;
    bool installed = false;
    bool notApplicable = false;
};

class VerificationRun {
public:
    std::optional<XmlNodeList> execute(std::string& summary);

private:
    void verifyPatch(const std::string& bulletinName, const XmlNode& scriptPatch);
    void verifyByCustomCommands(PatchCheck& patch);
    void verifyByFileChanges(PatchCheck& patch);
    std::string resolvePath(const PatchCheck& patch, const XmlNode& holder, const std::string& locationId);
    std::string expandVariable(std::string path, const XmlNode& holder);
    void record(const PatchCheck& patch, InventoryStatus status);
    void countNotApplicable(const PatchCheck& patch);
    void writeSummary(std::string& summary);
    void enter(const char* stepLabel) { label_ = stepLabel; }

    XmlDocument inventory_;
    XmlDocument patchList_;
    // Real counts: a script may hold more patches than 16 bits count.
    long total_ = 0;
    long index_ = 1;
    long installedCount_ = 0;
    long notApplicableCount_ = 0;
    const char* label_ = label::kRun;
};

std::optional<XmlNodeList> VerificationRun::execute(std::string& summary) {
    std::optional<XmlNodeList> result;
    try {
        const MainState& state = frmMain();
        WriteLog(EventLine(" Building Patch List"));
        XmlDocument script;
        if (!LoadPatchScript(script)) {
            reportNotLoaded("patchScript.xml", script.parseErrorReason());
            return std::nullopt;
        }
        const XmlNodeList bulletins = ScriptBulletins(script);
        total_ = ScriptPatchesFor(script, state.OS, state.SP).length();
        const std::vector<CatalogLoad> catalogs = LoadCatalogs();
        if (const CatalogLoad* ending = loadThatEndsTheRun(catalogs)) {
            reportNotLoaded(ending->file, ending->reason);
            return std::nullopt;
        }
        Window().SetProgressWidth(15);
        NewInventory(inventory_);
        NewPatchList(patchList_);

        for (const XmlNode bulletin : bulletins) {
            const std::string bulletinName = selectedText(bulletin, query::kBulletinId);
            WriteLog("Verifying " + bulletinName);
            const XmlNodeList patches = BulletinPatchesFor(bulletin, state.OS, state.SP);
            if (patches.length() == 0) WriteLog("  No patches defined for " + bulletinName);
            for (const XmlNode patch : patches) verifyPatch(bulletinName, patch);
        }

        writeSummary(summary);
        result = PatchListPatches(patchList_);
        WriteInventoryReport(inventory_);
        return result;
    } catch (const std::exception& error) {
        ShowMessage(FailureText(label_, error) + ":" + ErrorSource(error));
        return result;
    }
}

void VerificationRun::verifyPatch(const std::string& bulletinName, const XmlNode& scriptPatch) {
    PatchCheck patch;
    patch.scriptPatch = scriptPatch;
    patch.bulletinName = bulletinName;
    patch.installerName = selectedText(scriptPatch, query::kExe);
    const std::string& name = patch.installerName;

    Window().SetStatusText("Verifying " + bulletinName + " (" + name + ")");
    WriteLog("  Checking " + name);

    // The program's own catalog first; a patch it knows, or knows to be
    // not applicable, is never looked up in the public one.
    patch.catalog = &zarbSecureDoc();
    patch.catalogPatch = FindCatalogPatch(zarbSecureDoc(), name, patch.notApplicable);
    if (!patch.catalogPatch && !patch.notApplicable) {
        WriteLog("  " + name + " not found in zarbsecure.xml, checking mssecure.xml" + CR);
        patch.catalog = &msSecureDoc();
        patch.catalogPatch = FindCatalogPatch(msSecureDoc(), name, patch.notApplicable);
    }

    if (!patch.catalogPatch) {
        if (patch.notApplicable) {
            WriteLog("  " + name + " does not apply - no applicable products installed" + CR);
            patch.verifiable = true;
            countNotApplicable(patch);
        } else {
            WriteLog("  No verification info found - " + name + " not found in mssecure.xml" + CR);
            record(patch, InventoryStatus::StatusUnknown);
        }
    } else if (patch.catalogPatch.selectNodes(query::kFileChanges).length() > 0) {
        verifyByFileChanges(patch);
    } else {
        verifyByCustomCommands(patch);
    }

    if (patch.verifiable) WriteLog("    Verifiable: True");
    if (patch.installed) {
        ++installedCount_;
        WriteLog("    Verify Count: " + std::to_string(installedCount_));
        record(patch, InventoryStatus::Installed);
    }
    Window().SetProgressText(std::to_string(index_) + " of " + std::to_string(total_));
    Window().SetProgressWidth(static_cast<double>(index_) / static_cast<double>(total_) * kProgressTrackTwips);
    ++index_;
}

void VerificationRun::verifyByCustomCommands(PatchCheck& patch) {
    const XmlNodeList sets = patch.catalogPatch.selectNodes(query::kVerifySets);
    if (sets.length() == 0) {
        WriteLog(std::string("    No verification info found (FileChgs) or CustomVerify") + CR);
        record(patch, InventoryStatus::StatusUnknown);
        return;
    }
    patch.verifiable = true;
    patch.installed = true;
    for (const XmlNode set : sets) {
        const std::string command = selectedText(set, query::kCmd);
        WriteLog("    CustomSet: " + command + CR);
        changeFolder(kPatchesFolder);
        std::string output = GetCommandOutput(command, true, false, true);
        changeFolder("..");
        output = trimCommandOutput(output);

        const XmlNode resultNA = set.selectSingleNode(query::kResultNA);
        if (resultNA && InnerXml(resultNA) == output) {
            patch.installed = false;
            countNotApplicable(patch);
            return;
        }
        const std::string expected = InnerXml(set.selectSingleNode(query::kResult));
        if (output != expected) {
            WriteLog("    Found: " + output + CR);
            WriteLog("    Expected: " + expected + CR);
            patch.installed = false;
            record(patch, InventoryStatus::Missing);
            return;
        }
    }
}

void VerificationRun::verifyByFileChanges(PatchCheck& patch) {
    const bool countMissing = patch.catalogPatch.selectNodes(query::kCountMissing).length() > 0;
    const XmlNodeList fileChanges = patch.catalogPatch.selectNodes(query::kFileChanges);
    patch.verifiable = true;
    long mismatches = 0;
    long notFound = 0;
    long checked = 0;

    for (const XmlNode fileChange : fileChanges) {
        enter(label::kFiles);
        const XmlNode reference = fileChange.selectSingleNode(query::kFileChangeRef);
        if (!reference) continue;
        ++checked;
        enter(label::kFileChangeId);
        const std::string id = reference.text();
        enter(label::kFileChange);
        const XmlNode change = CatalogFileChange(*patch.catalog, id);
        enter(label::kLocationId);
        const XmlNode holder = change.parentNode().parentNode();
        const std::string locationId = selectedText(holder, query::kLocationId);
        const std::string expectedVersion = selectedText(change, query::kVersion);
        enter(label::kLocation);
        std::string path = resolvePath(patch, holder, locationId);
        enter(label::kFilePath);
        path = expandVariable(path, holder);
        DoEvents();

        enter(label::kFileVersion);
        if (FileExists(path)) {
            enter(label::kGetFileVersion);
            const std::string found = GetFileVersion(path);
            enter(label::kIsVersionEqual);
            if (CompareVersions(found, expectedVersion) == 2) {
                WriteLog("    " + path + " File Version does not match." + CR);
                WriteLog("      Expected version " + expectedVersion + CR);
                WriteLog("      Found " + found + CR);
                if (mismatches == 0) {
                    enter(label::kRecordMissing);
                    record(patch, InventoryStatus::Missing);
                }
                ++mismatches;
            } else {
                WriteLog("    OK " + path + " (" + found + ")" + CR);
            }
        } else if (countMissing) {
            WriteLog("    " + path + " file not found (file expected)." + CR);
            if (mismatches == 0) record(patch, InventoryStatus::Missing);
            ++mismatches;
        } else {
            WriteLog("    " + path + " file not found." + CR);
            ++notFound;
        }
    }

    if (checked == 0) {
        // Not a single file could be checked: nothing checked is never
        // reported as installed.
        WriteLog(std::string("    No verification info found (FileChgs) or CustomVerify") + CR);
        patch.verifiable = false;
        record(patch, InventoryStatus::StatusUnknown);
        return;
    }
    patch.installed = mismatches == 0;
    if (notFound == fileChanges.length()) {
        WriteLog("    " + patch.installerName + " not applicable" + CR);
        patch.installed = false;
        countNotApplicable(patch);
    }
}

std::string VerificationRun::resolvePath(const PatchCheck& patch, const XmlNode& holder,
                                         const std::string& locationId) {
    if (locationId != "?") {
        const XmlNode location = CatalogLocation(*patch.catalog, locationId);
        return selectedText(location, query::kPath) + "\\" + selectedText(holder, query::kName);
    }
    // A file of no fixed place: drive C: first, then every fixed drive.
    const std::string name = selectedText(holder, query::kName);
    std::string path = FindFileInTree("C:\\", name, true);
    if (!FileExists(path)) {
        for (const std::string& letter : DriveLetters()) {
            const std::string root = letter + ":\\";
            if (!IsFixedDrive(root)) continue;
            path = FindFileInTree(root, name, true);
            if (FileExists(path)) break;
        }
    }
    WriteLog("  Location ? " + name + CR);
    return path;
}

std::string VerificationRun::expandVariable(std::string path, const XmlNode& holder) {
    const size_t open = path.find('%');
    if (open == std::string::npos) return path;
    const size_t close = path.find('%', open + 1);
    if (close == std::string::npos) RaiseError(kErrInvalidCall);  // no closing "%"
    const std::string variable = path.substr(open + 1, close - open - 1);
    const std::string reference = "%" + variable + "%";
    const std::string value = simwin::getEnv(variable).value_or("");

    if (!value.empty()) {
        replaceAll(path, reference, value);
        return path;
    }
    if (path.find("programfiles") == std::string::npos) {
        const std::string name = selectedText(holder, query::kName);
        path = FindFileInTree("C:\\", name, true);
        WriteLog("  Filepath % " + name + CR);
        return path;
    }
    // The Program Files folder of whichever drive holds the file.
    replaceAll(path, reference, "");
    const std::string rest = path;
    WriteLog(std::string("  Searching all drives...") + CR);
    for (const std::string& letter : DriveLetters()) {
        WriteLog("  Trying " + letter + ":\\Program Files..." + CR);
        path = letter + ":\\Program Files" + rest;
        if (FileExists(path)) break;
    }
    return path;
}

void VerificationRun::record(const PatchCheck& patch, InventoryStatus status) {
    if (status == InventoryStatus::Missing || status == InventoryStatus::StatusUnknown) {
        AddPatchListEntry(patchList_, patch.scriptPatch, patch.bulletinName);
    }
    AddInventoryEntry(inventory_, status, patch.bulletinName, patch.installerName);
}

void VerificationRun::countNotApplicable(const PatchCheck& patch) {
    ++notApplicableCount_;
    WriteLog("    NonApplicable: " + std::to_string(notApplicableCount_));
    record(patch, InventoryStatus::NotApplicable);
}

void VerificationRun::writeSummary(std::string& summary) {
    const long missing = total_ - installedCount_ - notApplicableCount_;
    const std::array<std::string, 4> counts = {
        "Total Patches: " + std::to_string(total_),
        "Installed Patches: " + std::to_string(installedCount_),
        "Non-Applicable Patches: " + std::to_string(notApplicableCount_),
        "Missing Patches: " + std::to_string(missing),
    };
    summary.clear();
    for (const std::string& line : counts) summary += line + CR;
    for (const std::string& line : counts) WriteLog(line + CR);
    Window().SetProgressText("Verified " + std::to_string(total_) + " patches");

    const std::string asOf = "Status: As of " + frmMain().hFile;
    if (missing != 0) {
        summary += asOf + " this machine is NOT patched." + CR + CR +
                   "If you have already patched your system with this version of ZARBDST" + CR +
                   "and still receive this message, contact the Halvorn System Support Center";
        WriteLog(asOf +
                 " this machine is NOT patched.  If you have already patched your system with this version of "
                 "ZARBDST and still receive this message, contact the Halvorn System Support Center" +
                 CR);
        Window().SetPatchButtonVisible(true);
        Window().SetCloseButtonVisible(false);
    } else {
        const std::string status = asOf + " all approved and applicable patches are installed";
        summary += status;
        WriteLog(status + CR);
        Window().SetPatchButtonVisible(false);
        Window().SetCloseButtonVisible(true);
    }
}

}  // namespace

std::optional<XmlNodeList> VerifyPatches(std::string& summary) { return VerificationRun().execute(summary); }

bool IsOSSupported() {
    static const std::array<const char*, 4> supported = {"Windows 2000", "Windows XP", "Windows NT",
                                                         "Windows Server 2003"};
    for (const char* name : supported) {
        if (frmMain().OS == name) return true;
    }
    return false;
}

XmlNode FindCatalogPatch(const XmlDocument& catalog, const std::string& installerName, bool& notApplicable) {
    // An empty name is part of every path and name: it would pick the
    // catalog's first entry.
    if (installerName.empty()) return XmlNode();

    // The catalog's index answers as FindNodeBySubstring and
    // FindNodesBySubstring over all its locations and patches would.
    const CatalogIndex& index = IndexOf(catalog);
    const XmlNode location = index.LocationIdByPath(installerName);
    const XmlNodeList candidates =
        location ? CatalogPatchesAtLocation(catalog, location.text()) : index.PatchCopiesByName(installerName);
    for (const XmlNode candidate : candidates) {
        for (const XmlNode product : candidate.selectNodes(query::kAffectedProducts)) {
            switch (DetectProduct(product)) {
                case -1:
                    WriteLog("  **Cannot detect productID " + selectedText(product, query::kProductId) + CR);
                    break;
                case 0:
                    notApplicable = true;
                    break;
                case 1:
                    return candidate;
                case 2:
                    notApplicable = true;
                    WriteLog("  **Product Not Supported " + selectedText(product, query::kProductId) + CR);
                    break;
                default:
                    break;
            }
            DoEvents();
        }
    }
    return XmlNode();
}

}  // namespace zarbpatch
