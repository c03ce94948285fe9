// Restart requests and the next logon.
#pragma once

#include <optional>
#include <string>

namespace simwin {

// ExitWindowsEx or an installer's own restart: recorded, nothing stops.
// kind: "restart" or "shutdown".
void requestRestart(const std::string& kind, const std::string& requestedBy);
std::optional<std::string> pendingRestart();  // the kind, when one is recorded

// What `simwin reboot` does: clears the request, resets services to their
// start types, then plays the next logon: runs the RunOnce values of HKLM
// then HKCU (64-bit view), in value order, each deleted before it runs
// ("!" prefix: after), through createProcess, waiting for each.
// Returns the number of commands run.
int rebootMachine();

}  // namespace simwin
