// Start markers and the leftovers of a run's files in the work folder.
#include "run_files.h"

#include <climits>

#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/process_exists.h"

#include "common_constants.h"
#include "executor_support.h"

namespace quorvane {

namespace {

const wxString START_MARKER_NAME = wxS("QVN_installer_started.");
// What loading a file left for a moment in the work folder in earlier
// versions, which wrote the expanded text there: NAME.tmp.<process id>.
const wxString LOAD_COPY_SUFFIX = wxS(".tmp.");

bool AllDigits(const wxString& text) {
    if (text.empty()) {
        return false;
    }
    for (const wxUniChar c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

void RemoveWorkFile(const wxString& name) { simwin::deleteFile((WORK_DIR + wxS("\\") + name).utf8_string()); }

// Deletes the work-folder files whose names are the fixed start and a
// number (the start markers).
void RemoveNumbered(const wxString& fixedStart) {
    for (const wxString& name : FindMatchingEntries(WORK_DIR, fixedStart + wxS("*"), SIZE_MAX)) {
        if (name.StartsWith(fixedStart) && AllDigits(name.Mid(fixedStart.length()))) {
            RemoveWorkFile(name);
        }
    }
}

// Deletes the copies that loads of processes no longer running left (a
// load killed between writing its copy and deleting it). A copy of a
// process that still runs may be in use.
void RemoveStaleLoadCopies() {
    for (const wxString& name : FindMatchingEntries(WORK_DIR, wxS("*") + LOAD_COPY_SUFFIX + wxS("*"), SIZE_MAX)) {
        const size_t at = name.rfind(LOAD_COPY_SUFFIX);
        const wxString pid = at == wxString::npos ? wxString() : name.Mid(at + LOAD_COPY_SUFFIX.length());
        unsigned long number = 0;
        if (!AllDigits(pid) || pid.length() > 9 || !pid.ToULong(&number) || number == 0) {
            continue;
        }
        if (simwin::processExists(number)) {
            continue;
        }
        RemoveWorkFile(name);
    }
}

}  // namespace

wxString RunFilePath(const wxString& namePrefix, const wxString& fileName) {
    const wxString prefixPart = namePrefix.empty() ? wxString() : namePrefix + wxS("_");
    return WORK_DIR + wxS("\\") + prefixPart + fileName;
}

wxString StartMarkerPath(const wxString& namePrefix, const wxString& appId) {
    // Ids are the numbers loading gives; anything else names no file.
    return AllDigits(appId) ? RunFilePath(namePrefix, START_MARKER_NAME + appId) : wxString();
}

bool RecordInstallerStart(const wxString& namePrefix, const wxString& appId) {
    const wxString path = StartMarkerPath(namePrefix, appId);
    // An empty file, made once and left as it is: its name is the record.
    return !path.empty() && simwin::appendFile(path.utf8_string(), "") == simwin::ERROR_SUCCESS;
}

void ForgetInstallerStart(const wxString& namePrefix, const wxString& appId) {
    const wxString path = StartMarkerPath(namePrefix, appId);
    if (!path.empty()) {
        simwin::deleteFile(path.utf8_string());
    }
}

bool InstallerWasStarted(const wxString& namePrefix, const wxString& appId) {
    const wxString path = StartMarkerPath(namePrefix, appId);
    return !path.empty() && simwin::pathExists(path.utf8_string());
}

bool PrepareWorkFolder() {
    const std::string folder = WORK_DIR.utf8_string();
    switch (simwin::folderOwner(folder)) {
        case simwin::FolderOwner::None:
            return simwin::createFolder(folder, true) == simwin::ERROR_SUCCESS;
        case simwin::FolderOwner::CurrentUser:
            // Whoever made it may have left it open to everyone.
            return simwin::restrictFolderToOwner(folder) == simwin::ERROR_SUCCESS;
        case simwin::FolderOwner::OtherUser:
        case simwin::FolderOwner::NotAFolder:
            break;
    }
    return false;
}

void RemoveRunLeftovers(const wxString& namePrefix) {
    const wxString prefixPart = namePrefix.empty() ? wxString() : namePrefix + wxS("_");
    RemoveNumbered(prefixPart + START_MARKER_NAME);
    RemoveStaleLoadCopies();
    for (const wxString& file : {EXECUTION_LIST_FILE, EXECUTION_HISTORY_FILE}) {
        simwin::removeAtomicWriteLeftoversOf(RunFilePath(namePrefix, file).utf8_string());
    }
}

}  // namespace quorvane
