// ZarbPatch's entry point.
#include "zarbpatch_app.h"

#include "simwin/machine.h"
#include "simwin/process.h"

#include <cstdio>

#include <wx/app.h>

wxIMPLEMENT_APP_NO_MAIN(zarbpatch::ui::ZarbPatchApp);

int main(int argc, char** argv) {
    // The machine first: without it there is no box or log to report through.
    if (const auto problem = simwin::machineUnusable()) {
        std::fprintf(stderr, "zarbpatch: %s\n", problem->c_str());
        simwin::exitProcess(zarbpatch::ui::kFatalErrorExitCode);
    }
    const int code = wxEntry(argc, argv);
    simwin::setExitCode(static_cast<simwin::DWORD>(code));
    return code;
}
