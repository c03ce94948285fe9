// Restart requests and the next logon.
#pragma once

#include "simwin/process.h"

#include <optional>
#include <string>
#include <vector>

namespace simwin {

// ExitWindowsEx or an installer's own restart: recorded, nothing stops.
// kind: "restart" or "shutdown".
void requestRestart(const std::string& kind, const std::string& requestedBy);
std::optional<std::string> pendingRestart();  // the kind of the latest request
// Forgets every request (shutdown /a); true when one was pending.
bool cancelRestart();

// One command that the logon ran.
struct LogonCommand {
    std::string key;  // full path of the RunOnce key it came from
    std::string valueName;
    std::string commandLine;  // as run (REG_EXPAND_SZ data expanded)
    ProcessResult result;
};

// What `simwin reboot` does: first ends every program still running on the
// machine (those started through createProcess and what they started, and
// our own programs: registerOwnProgram) as a restart does: each is asked to
// close (SIGTERM), and one still running after the grace
// (HKCU\Control Panel\Desktop\WaitToKillAppTimeout in ms, else 5000) is
// ended (SIGKILL); their journal entries say endedByRestart. The program that
// runs the restart and those above it are left alone. Then it clears the
// restart request and the files left by processes of the session before, puts
// every service back into the state of its start type (services.h), and plays
// the next logon: runs the RunOnce
// values of HKLM (64-bit view, then the 32-bit view under Wow6432Node on a
// 64-bit machine), then of HKCU, each key's values in enumeration order,
// through createProcess with C:\Windows\System32 as the current folder,
// waiting for each. A value is deleted before it runs (a value is run only by
// the logon whose delete took it out of the key). A value whose name begins
// with "!" is deleted after its command has run successfully (started, exit
// code 0), and only when the command did not write it again meanwhile: a
// command that failed, was killed or registered itself anew runs again at
// the next logon. Values added by the commands wait for the next logon; a key
// whose values may not be deleted (HKLM on a machine without an elevated
// user) is left alone. Returns the number of commands run, and appends each
// to *ran when given.
int rebootMachine(std::vector<LogonCommand>* ran = nullptr);

}  // namespace simwin
