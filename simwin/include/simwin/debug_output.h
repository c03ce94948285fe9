// The debugger's output and the system's error texts (OutputDebugStringA,
// FormatMessageA with FORMAT_MESSAGE_FROM_SYSTEM).
#pragma once

#include "simwin/process.h"

#include <string>

namespace simwin {

// OutputDebugStringA: what a debugger attached to the program would show.
// Appended to the host file SIMWIN_DEBUG_LOG names when it is set (a test,
// or a person following a windowed program), else written to standard
// error. The text goes out as given, in one write.
void outputDebugStringA(const char* text);

// FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM) for an error code: the system's
// text, ending in CR LF as the system's own texts do ("The system cannot
// find the file specified.\r\n"); empty when the system has no text for it.
std::string formatSystemMessage(DWORD code);

}  // namespace simwin
