// The machine's Windows folders, as GetWindowsDirectory and
// GetSystemDirectory give them: fixed by the machine's layout, whatever the
// environment says.
#pragma once

#include <string>

namespace simwin {

std::string getWindowsDirectory();  // "C:\Windows"
// "C:\Windows\system32". A 32-bit program on a 64-bit machine is given the
// same path; its files there land in SysWOW64 while redirection is on.
std::string getSystemDirectory();

}  // namespace simwin
