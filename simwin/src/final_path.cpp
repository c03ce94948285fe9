// The path a file really lies at.
#include "simwin/final_path.h"

#include "simwin/paths.h"

#include <climits>
#include <cstdlib>

namespace simwin {

std::string getFinalPathName(const std::string& windowsPath) {
    const std::string host = toHostPath(windowsPath);
    if (host.empty()) return {};
    char real[PATH_MAX];
    if (!::realpath(host.c_str(), real)) return {};
    return toWindowsPath(real);
}

}  // namespace simwin
