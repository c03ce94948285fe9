// ZavoLauncher's entry point: a 32-bit console program whose exit code is
// the batch file's.
#include "zavo_launcher.h"

#include <simwin/process.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    simwin::setProgramIs32Bit(true);
    try {
        simwin::exitProcess(static_cast<simwin::DWORD>(RunLauncher(simwin::getCommandLine(argc, argv))));
    } catch (const std::exception& error) {
        // The machine itself failed (its database cannot be opened).
        std::fprintf(stderr, "zavolauncher: %s\n", error.what());
        simwin::exitProcess(static_cast<simwin::DWORD>(-1));
    }
}
