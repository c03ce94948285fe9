// WaitWithEvents: a worker thread for the blocking wait, window events on
// the caller's thread.
#include "wait_with_events.h"

#include "shared_state.h"

#include <chrono>
#include <future>

namespace zarbpatch {

void WaitWithEvents(const std::function<void()>& work) {
    std::future<void> done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) DoEvents();
    done.get();
}

}  // namespace zarbpatch
