// The unit that starts a program and waits for it, keeping the window alive.
#pragma once

#include <cstdint>
#include <string>

namespace zarbpatch {

// Starts the command line (found as CreateProcess finds its program, never
// through a shell) in workingFolder (empty: the current folder) and waits
// for it, letting the window's pending events through every 100 ms. Returns
// the program's full 32-bit exit code, -1 when it cannot be started.
int32_t ExecCmd(const std::string& commandLine, const std::string& workingFolder);

}  // namespace zarbpatch
