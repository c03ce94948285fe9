// Test helper for the services of a test machine.
#pragma once

#include <cstdint>
#include <string>

namespace simwin::testing {

// Installs (or redefines) a service, running or stopped, with a delay (ms)
// in its pending states, or stuck in them; raises std::runtime_error when
// the machine refuses.
void addService(const std::string& name, bool running, uint32_t delayMs = 0, bool stuck = false);

}  // namespace simwin::testing
