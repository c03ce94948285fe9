// Values on installer command lines, quoted for the interpreter that reads
// them, so that each arrives as one argument and none starts a command.
//
// A batch file, a file without a known kind and an interpreter's file run
// through "cmd /c", a PowerShell script through "cmd /c powershell": a value
// such as "x & other.exe" or "x; other.exe" would end the command there and
// start another. Values without such characters stay exactly as they are.
#pragma once

#include <vector>

#include <wx/string.h>

#include "execution_entry.h"

namespace quorvane {

// For an argument that cmd hands on (and the program splits by Windows'
// rules): a value holding blanks, quotes or any of & | < > ^ ( ) goes in
// double quotes, with backslashes and quotes escaped as CommandLineToArgvW
// reads them; any other value as it is.
wxString QuoteForCmdArgument(const wxString& value);

// For an argument of a PowerShell command inside the double-quoted text
// that powershell.exe receives: a value holding blanks or any character
// PowerShell reads specially goes in single quotes, its single quotes
// (the typographic ones too) doubled; quotes and the backslashes before
// them escaped for the double-quoted text around it. Any other value as it
// is.
wxString QuoteForPowerShellArgument(const wxString& value);

// Joins the parts of the text that cmd parses (after /c, without the outer
// quotes it removes). In value parts, each of & | < > ^ ( ) that stands
// outside cmd's quotes gets cmd's escape "^"; cmd's quote state is followed
// through every part, as cmd toggles it at every quote.
wxString JoinForCmd(const std::vector<ArgumentPart>& parts);

}  // namespace quorvane
