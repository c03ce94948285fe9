// The simwin tool's commands that set up the machine's services and COM
// classes: `simwin service add|list`, `simwin com add`.
#pragma once

#include <string>
#include <vector>

// args: the words after "service" / "com". Return the process exit code.
int runServiceCommand(const std::vector<std::string>& args);
int runComCommand(const std::vector<std::string>& args);
