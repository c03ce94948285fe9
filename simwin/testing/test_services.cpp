// Test helper for the services of a test machine.
#include "simwin/test_services.h"

#include "simwin/services.h"

#include <stdexcept>

namespace simwin::testing {

void addService(const std::string& name, bool running, uint32_t delayMs, bool stuck) {
    ServiceDefinition d;
    d.name = name;
    d.running = running;
    d.delayMs = delayMs;
    d.stuck = stuck;
    if (const DWORD rc = installService(d)) {
        throw std::runtime_error("cannot install service " + name + ": error " + std::to_string(rc));
    }
}

}  // namespace simwin::testing
