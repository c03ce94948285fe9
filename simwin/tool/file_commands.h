// The simwin tool's file and drive commands: drive, dir, attrib, mkpe,
// filever, now, ticks.
#pragma once

#include <string>
#include <vector>

bool isFileCommand(const std::string& command);
// args: the words after the command. Returns the process exit code.
int runFileCommand(const std::string& command, const std::vector<std::string>& args);
