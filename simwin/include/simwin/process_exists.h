// Whether a process is still there (OpenProcess succeeding for its id).
#pragma once

#include <cstdint>

namespace simwin {

// True when a process with that id exists now, this user's or another's.
// Ids 0 and those beyond the system's range name none.
bool processExists(uint64_t pid);

}  // namespace simwin
