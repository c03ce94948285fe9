// Waiting for a program while the window stays alive: the way ExecCmd and
// GetCommandOutput wait.
#pragma once

#include <functional>

namespace zarbpatch {

// Runs work (a program start that waits for its end) on a thread of its own
// and returns when it is done, letting the window's pending events through
// every 100 ms meanwhile. An exception of work is raised here.
void WaitWithEvents(const std::function<void()>& work);

}  // namespace zarbpatch
