// ZARBDST's entry point.
#include "dst_app.h"

#include "simwin/machine.h"
#include "simwin/process.h"

wxIMPLEMENT_APP_NO_MAIN(zarbdst::CDstApp);

int main(int argc, char** argv) {
    // The machine first: without it there is no box to report through, at
    // the start or later (a full disk).
    // Known to the machine as running, so that a restart ends us too.
    simwin::registerOwnProgram();
    simwin::endProgramWhenMachineUnusable("zarbdst", zarbdst::kUnusableMachineExitCode);
    const int code = wxEntry(argc, argv);
    simwin::setExitCode(static_cast<simwin::DWORD>(code));
    return code;
}
