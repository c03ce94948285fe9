// The stand-in system programs: the simwin binary started under another name.
#include "standins.h"

#include "standins_internal.h"

#include "simwin/process.h"

#include <cstdio>

int runStandin(const std::string& lowerName, int argc, char** argv) {
    // Windows programs read their raw command line, not an argv.
    const std::string commandLine = simwin::getCommandLine(argc, argv);
    if (lowerName == "cmd") return standins::runCmd(commandLine);
    if (lowerName == "msiexec") return standins::runMsiexec(commandLine);
    if (lowerName == "cscript") return standins::runCscript(commandLine);
    if (lowerName == "powershell") return standins::runPowershell(commandLine);
    if (lowerName == "eventcreate") return standins::runEventcreate(commandLine);
    if (lowerName == "shutdown") return standins::runShutdown(commandLine);
    if (lowerName == "dxdiag") return standins::runDxdiag(commandLine);
    if (lowerName == "timezone") return standins::runTimezone(commandLine);
    std::fprintf(stderr, "'%s' is not a program of this machine.\n", lowerName.c_str());
    return 1;
}
