// The Windows environment: names case-insensitive, the machine's defaults
// (windir, SystemRoot, SystemDrive, ProgramFiles, CommonProgramFiles,
// COMPUTERNAME, USERNAME, TEMP ...) present where the host has none.
//
// ProgramFiles, CommonProgramFiles, ProgramW6432 and CommonProgramW6432 are
// what Windows gives every process of the program's bitness, whatever the
// starter's environment says: a 32-bit program on a 64-bit machine
// "C:\Program Files (x86)" and "C:\Program Files (x86)\Common Files", with
// the 64-bit folders under the W6432 names; a 64-bit program the 64-bit
// folders under both; on a 32-bit machine "C:\Program Files" and its Common
// Files, and no W6432 names. A value the program sets itself (setEnv) counts
// until it unsets it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace simwin {

std::optional<std::string> getEnv(const std::string& name);      // GetEnvironmentVariable
void setEnv(const std::string& name, const std::string& value);  // SetEnvironmentVariable
void unsetEnv(const std::string& name);

// ExpandEnvironmentStrings: %NAME% replaced where defined, kept otherwise.
std::string expandEnvironmentStrings(const std::string& text);

// The whole environment as NAME=VALUE lines with the machine's defaults added,
// ready for a child process of that bitness (the Program Files names set
// for it).
std::vector<std::string> environmentBlock(bool for32BitProgram);

}  // namespace simwin
