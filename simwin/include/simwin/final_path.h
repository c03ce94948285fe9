// The path a file really lies at (GetFinalPathNameByHandle).
#pragma once

#include <string>

namespace simwin {

// The Windows path of the file or folder that windowsPath names once every
// link on the way is followed (a program started through a link lies in the
// link's target folder). Empty when the path names nothing.
std::string getFinalPathName(const std::string& windowsPath);

}  // namespace simwin
