// ZavoLauncher's entry point: a 32-bit console program whose exit code is
// the batch file's.
#include "zavo_launcher.h"

#include "simwin/machine.h"
#include "simwin/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    simwin::setProgramIs32Bit(true);
    // The launcher's own failure; a machine that cannot be used, at the
    // start or later (a full disk), is one.
    constexpr simwin::DWORD kFailureExitCode = static_cast<simwin::DWORD>(-1);
    // Known to the machine as running, so that a restart ends us too.
    simwin::registerOwnProgram();
    simwin::endProgramWhenMachineUnusable("zavolauncher", kFailureExitCode);
    try {
        const int code = zavolauncher::RunLauncher(simwin::getCommandLine(argc, argv));
        if (code == -1 && errno != 0) {
            std::fprintf(stderr, "zavolauncher: cannot run runVoridadAdar.bat: %s\n",
                         errno == E2BIG ? "the command line is too long." : std::strerror(errno));
        }
        simwin::exitProcess(static_cast<simwin::DWORD>(code));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zavolauncher: %s\n", error.what());
        simwin::exitProcess(kFailureExitCode);
    }
}
