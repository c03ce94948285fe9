// The debugger's output and the system's error texts (OutputDebugStringA,
// FormatMessageA with FORMAT_MESSAGE_FROM_SYSTEM).
#pragma once

#include "simwin/process.h"

#include <string>

namespace simwin {

// OutputDebugStringA: what a debugger attached to the program would show.
// No one sees it unless they look: it is appended to the machine's debug
// log, never shown on the program's terminal. The text goes out as given
// (no line end added), in one write, so that several processes appending at
// once never split or overwrite one another's reports. The log is the host
// file SIMWIN_DEBUG_LOG names when it is set, else debug.log in the machine
// folder (made when missing); `simwin debuglog` prints it. With
// SIMWIN_DEBUG_STDERR=1 the text goes to standard error as well (a person
// following a windowed program at its terminal).
void outputDebugStringA(const char* text);

// Host path of the debug log (see above).
std::string debugLogPath();

// FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM) for an error code: the system's
// text, ending in CR LF as the system's own texts do ("The system cannot
// find the file specified.\r\n"); empty when the system has no text for it.
std::string formatSystemMessage(DWORD code);

}  // namespace simwin
