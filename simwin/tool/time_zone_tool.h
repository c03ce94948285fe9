// `simwin tz`: shows or sets the machine's daylight-saving-time rule.
#pragma once

#include <string>
#include <vector>

// args: the words after "tz". Returns the process exit code.
int runTzCommand(const std::vector<std::string>& args);
