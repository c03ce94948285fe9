// ZarbPatch's entry point.
#include "zarbpatch_app.h"

#include "simwin/machine.h"
#include "simwin/process.h"

#include <wx/app.h>

wxIMPLEMENT_APP_NO_MAIN(zarbpatch::ui::ZarbPatchApp);

int main(int argc, char** argv) {
    // The machine first: without it there is no box or log to report
    // through, at the start or later (a full disk).
    // Known to the machine as running, so that a restart ends us too.
    simwin::registerOwnProgram();
    simwin::endProgramWhenMachineUnusable("zarbpatch", zarbpatch::ui::kFatalErrorExitCode);
    const int code = wxEntry(argc, argv);
    simwin::setExitCode(static_cast<simwin::DWORD>(code));
    return code;
}
