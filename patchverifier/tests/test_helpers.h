// Small helpers the core's tests share: the number of the error a call
// raises, and a service of the simulated machine.
#pragma once

#include "zarbpatch_error.h"

#include <simwin/services.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zarbpatch::test_support {

// The number of the ZarbPatchError the call raises; 0 when it raises none.
inline long RaisedNumber(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZarbPatchError& e) {
        return e.number();
    }
    return 0;
}

// Installs (or redefines) a service: running or stopped, with a delay in
// its pending states, or stuck in them.
inline void AddService(const std::string& name, bool running, simwin::DWORD delayMs = 0, bool stuck = false) {
    simwin::ServiceDefinition d;
    d.name = name;
    d.running = running;
    d.delayMs = delayMs;
    d.stuck = stuck;
    ASSERT_EQ(simwin::installService(d), 0u);
}

}  // namespace zarbpatch::test_support
