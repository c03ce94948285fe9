#include "simwin/process_exists.h"

#include <signal.h>

#include <cerrno>
#include <climits>

namespace simwin {

bool processExists(uint64_t pid) {
    if (pid == 0 || pid > static_cast<uint64_t>(INT_MAX)) return false;
    // Signal 0 only asks: another user's process answers "not permitted".
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace simwin
