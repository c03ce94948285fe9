#include "simwin/system_folders.h"

namespace simwin {

std::string getWindowsDirectory() { return "C:\\Windows"; }

std::string getSystemDirectory() { return getWindowsDirectory() + "\\system32"; }

}  // namespace simwin
