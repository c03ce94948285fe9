// `simwin ras add|list|connections`: the phonebook of the RAS stand-in.
#pragma once

#include <string>
#include <vector>

// args: the words after "ras". Returns the process exit code (0 or 1).
int runRasCommand(const std::vector<std::string>& args);
