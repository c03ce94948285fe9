// How an installation run talks to the user.
#pragma once

namespace quorvane {

// The executor itself only tells RUN_MODE_QUIET apart from the others.
enum RunMode {
    RUN_MODE_INTERACTIVE = 0,  // started from the main window, with a progress window
    RUN_MODE_EXECUTE = 1,      // started from the command line, with its windows
    RUN_MODE_QUIET = 3         // no progress window, no failure question
};

}  // namespace quorvane
