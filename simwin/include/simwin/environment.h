// The Windows environment: names case-insensitive, the machine's defaults
// (windir, SystemRoot, SystemDrive, ProgramFiles, CommonProgramFiles,
// COMPUTERNAME, USERNAME, TEMP ...) present where the host has none.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simwin {

std::optional<std::string> getEnv(const std::string& name);   // GetEnvironmentVariable
void setEnv(const std::string& name, const std::string& value); // SetEnvironmentVariable
void unsetEnv(const std::string& name);

// ExpandEnvironmentStrings: %NAME% replaced where defined, kept otherwise.
std::string expandEnvironmentStrings(const std::string& text);

// The whole environment as NAME=VALUE lines with the machine's defaults added,
// ready for a child process.
std::vector<std::string> environmentBlock();

}  // namespace simwin
