// `simwin reg query|add|delete|import|export`, with reg.exe's arguments.
#pragma once

#include <string>
#include <vector>

// args: the words after "reg". Returns the process exit code (0 or 1).
int runRegCommand(const std::vector<std::string>& args);
