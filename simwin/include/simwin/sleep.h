// Waiting on the simulated machine.
#pragma once

#include <cstdint>

namespace simwin {

// Kernel32's Sleep. On a machine whose clock is set (the `clock` setting, a
// test's fixed clock) the clock moves on by the time asked, to the
// millisecond, and the call returns at once: a program that waits seconds runs
// in a test without waiting, and the test reads the waits off the clock.
// With the host clock the calling thread sleeps.
//
// The clock setting keeps whole seconds ("YYYY-MM-DDTHH:MM:SS") while the
// waits add up to whole seconds, and carries ".mmm" otherwise; machineTime()
// gives whole seconds either way.
//
// A clock that cannot be moved on (the machine's database cannot be written:
// a full disk) is a machine that cannot be used: the call throws
// MachineDatabaseError, or ends a program that asked for that (machine.h),
// rather than return as though the time had passed.
void sleepMilliseconds(uint32_t milliseconds);

}  // namespace simwin
