// The stand-in system programs, one function each; shared by standins.cpp.
#pragma once

#include <string>

namespace standins {

// 1 to maxDigits decimal digits and nothing else.
bool isDigits(const std::string& text, size_t maxDigits);

// commandLine: the raw Windows command line the program was started with.
// Each returns the full 32-bit exit code.
int runCmd(const std::string& commandLine);
int runMsiexec(const std::string& commandLine);
int runCscript(const std::string& commandLine);
int runPowershell(const std::string& commandLine);
// The text PowerShell runs for -Command (standin_powershell_command.cpp).
int runPowershellCommand(const std::string& text);
int runEventcreate(const std::string& commandLine);
int runShutdown(const std::string& commandLine);
int runDxdiag(const std::string& commandLine);
int runTimezone(const std::string& commandLine);  // time_zone_tool.cpp

}  // namespace standins
