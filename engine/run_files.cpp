// Start markers and the leftovers of a run's files in the work folder.
#include "run_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>

#include <simwin/file_safety.h>
#include <simwin/paths.h>

#include "common_constants.h"
#include "executor_support.h"

namespace {

const wxString START_MARKER_NAME = wxS("QVN_installer_started.");
// What loading a file leaves for a moment beside the copy's name:
// NAME.tmp.<process id> (see XmlData::LoadFile).
const wxString LOAD_COPY_SUFFIX = wxS(".tmp.");

std::string HostPath(const wxString& windowsPath)
{
    return simwin::toHostPath(windowsPath.utf8_string());
}

bool AllDigits(const wxString& text)
{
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

// Deletes the work-folder files whose names are the fixed start and a
// number (markers, load copies).
void RemoveNumbered(const wxString& fixedStart)
{
    for (const wxString& name : FindMatchingEntries(WORK_DIR, fixedStart + wxS("*"), SIZE_MAX)) {
        if (name.StartsWith(fixedStart) && AllDigits(name.Mid(fixedStart.length()))) {
            const std::string host = HostPath(WORK_DIR + wxS("\\") + name);
            if (!host.empty()) {
                ::unlink(host.c_str());
            }
        }
    }
}

}  // namespace

wxString RunFilePath(const wxString& namePrefix, const wxString& fileName)
{
    const wxString prefixPart = namePrefix.empty() ? wxString() : namePrefix + wxS("_");
    return WORK_DIR + wxS("\\") + prefixPart + fileName;
}

wxString StartMarkerPath(const wxString& namePrefix, const wxString& appId)
{
    // Ids are the numbers loading gives; anything else names no file.
    return AllDigits(appId) ? RunFilePath(namePrefix, START_MARKER_NAME + appId) : wxString();
}

bool RecordInstallerStart(const wxString& namePrefix, const wxString& appId)
{
    const std::string host = HostPath(StartMarkerPath(namePrefix, appId));
    if (host.empty()) {
        return false;
    }
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    return ::close(fd) == 0;
}

void ForgetInstallerStart(const wxString& namePrefix, const wxString& appId)
{
    const std::string host = HostPath(StartMarkerPath(namePrefix, appId));
    if (!host.empty()) {
        ::unlink(host.c_str());
    }
}

bool InstallerWasStarted(const wxString& namePrefix, const wxString& appId)
{
    const wxString path = StartMarkerPath(namePrefix, appId);
    return !path.empty() && simwin::pathExists(path.utf8_string());
}

void RemoveRunLeftovers(const wxString& namePrefix)
{
    const wxString prefixPart = namePrefix.empty() ? wxString() : namePrefix + wxS("_");
    RemoveNumbered(prefixPart + START_MARKER_NAME);
    RemoveNumbered(prefixPart + EXECUTION_LIST_FILE + LOAD_COPY_SUFFIX);
    for (const wxString& file : {EXECUTION_LIST_FILE, EXECUTION_HISTORY_FILE}) {
        simwin::removeAtomicWriteLeftoversOf(RunFilePath(namePrefix, file).utf8_string());
    }
}
