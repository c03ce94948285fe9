// ZavoLauncher: runs "runVoridadAdar.bat" from the launcher's own folder
// through the command interpreter, with the launcher's command line as it
// was typed, hiding the console first for the log options.
#pragma once

#include <string>

namespace zavolauncher {

// The command line after the program's own name and the blanks that follow
// it, otherwise exactly as the process received it. The name ends at its
// closing quote when it begins with one, else at the first blank.
std::string ArgumentText(const std::string& commandLine);

// "runVoridadAdar.bat " followed by the argument text, unchanged.
std::string BuildCommand(const std::string& argumentText);

// Whether the command holds " -l " or " --log " (a word with a blank on each
// side: the last word of the command never counts).
bool WantsHiddenConsole(const std::string& command);

// The folder part of a path, as PathRemoveFileSpecA leaves it ("C:\a\b.exe"
// gives "C:\a", "C:\b.exe" gives "C:\").
std::string RemoveFileSpec(const std::string& path);

// The whole run: the program's real folder (links followed) becomes the
// current folder, the console is hidden when asked for, the command runs,
// and its exit code comes back (-1 with errno set when the command
// interpreter could not be started).
int RunLauncher(const std::string& commandLine);

}  // namespace zavolauncher
