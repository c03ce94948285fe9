// The stand-in system programs (cmd.exe, msiexec.exe, ...): modes of the
// simwin binary chosen by the name it was started under.
#pragma once

#include <string>

// lowerName: the program's file name in lower case without ".exe"
// ("cmd", "msiexec", ...). Returns the process exit code.
int runStandin(const std::string& lowerName, int argc, char** argv);
