// The simwin tool's process commands: run, exit, eventlog, journal, reboot, uilog.
#pragma once

#include <string>
#include <vector>

// args: the words after the command. Returns the process exit code.
int runProcessCommand(const std::string& command, const std::vector<std::string>& args);
