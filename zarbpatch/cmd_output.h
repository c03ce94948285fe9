// The unit that runs a console command hidden and returns what it wrote.
#pragma once

#include <string>

namespace zarbpatch {

// The text the command wrote to standard output, to standard error, or both
// (in the order written: both go into one pipe); with oem, its bytes are read in the OEM code page
// and come back as their ANSI characters. The window's pending events keep
// running while the command runs; the text ends when every writer of the
// pipe is done (a program the command left running with its output counts). A command that cannot be started gives
// "Failed to create process, check the path of the command line."; asking
// for neither stream raises "Invalid procedure call or argument" (5).
std::string GetCommandOutput(const std::string& commandLine, bool standardOutput, bool standardError, bool oem);

}  // namespace zarbpatch
