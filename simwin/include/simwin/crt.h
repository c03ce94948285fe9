// The C run-time's way of running a command (system()).
#pragma once

#include <string>

namespace simwin {

// system(command): runs "%ComSpec% /c command" (cmd.exe from the search path
// when ComSpec is not set) with this program's standard handles, waits for
// it and returns the command interpreter's exit code, all 32 bits of it
// (never a raw wait status). -1 when the interpreter cannot be started, with
// errno set as the C run-time sets it: E2BIG for a command line beyond
// CreateProcess's limit, ENOEXEC, ENOMEM, else ENOENT; errno is left alone
// otherwise, so a caller that cleared it tells a failed start from an
// interpreter that ended with -1.
int crtSystem(const std::string& command);

}  // namespace simwin
