// ZARBDST's entry point.
#include "dst_app.h"

#include "simwin/machine.h"
#include "simwin/process.h"

#include <cstdio>

wxIMPLEMENT_APP_NO_MAIN(zarbdst::CDstApp);

int main(int argc, char** argv) {
    // The machine first: without it there is no box to report through.
    if (const auto problem = simwin::machineUnusable()) {
        std::fprintf(stderr, "zarbdst: %s\n", problem->c_str());
        simwin::exitProcess(255);  // as a failed start
    }
    const int code = wxEntry(argc, argv);
    simwin::setExitCode(static_cast<simwin::DWORD>(code));
    return code;
}
