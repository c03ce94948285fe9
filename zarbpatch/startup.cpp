#include "startup.h"

#include "custom_functions.h"
#include "shared_state.h"
#include "zarbpatch_error.h"

#include "simwin/paths.h"

namespace zarbpatch {

void MakeProgramFolderCurrent() {
    const std::string program = simwin::getModuleFileName();
    const size_t slash = program.find_last_of('\\');
    if (slash == std::string::npos) RaiseError(kErrPathNotFound);
    // "C:\" for a program in a drive's root, never the bare "C:", which
    // would name the drive's current folder instead.
    const std::string folder = program.substr(0, slash == 2 ? 3 : slash);
    if (!simwin::setCurrentDirectory(folder)) RaiseError(kErrPathNotFound);
}

bool RemoveKilledRunLeftoversAtStart() {
    try {
        return RemoveKilledRunLeftovers();
    } catch (const ZarbPatchError&) {
        return false;
    }
}

std::string UnsupportedOSMessage(const std::string& osCaption, const std::string& servicePackCaption) {
    if (servicePackCaption.empty()) return osCaption + " (no service pack) not supported";
    return osCaption + " " + servicePackCaption + " not supported";
}

void WriteUnloadLines() {
    OpenLog();
    WriteLog(CR);
    WriteLog(CR);
    CloseLog();
}

std::string RuntimeErrorText(const std::exception& error) {
    const auto* own = dynamic_cast<const ZarbPatchError*>(&error);
    if (!own) return std::string("Run-time error:") + CR + CR + error.what();
    return "Run-time error '" + std::to_string(own->number()) + "':" + CR + CR + own->description();
}

}  // namespace zarbpatch
