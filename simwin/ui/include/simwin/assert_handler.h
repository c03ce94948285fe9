// Toolkit assertions in the windowed programs.
//
// A wxWidgets assertion (wxASSERT, wxFAIL, wxCHECK, and the toolkit's checks
// of its own callers) is a fault of the program, never a question for the
// person in front of it: the toolkit's "An assertion failed!" dialog is
// never shown. Each assertion becomes one line on the error stream,
//   PROGRAM: wxWidgets assertion "COND" failed in FUNC() at FILE:LINE: MESSAGE
// and the program goes on as the toolkit's "Continue" would.
//
// SIMWIN_FAIL_ON_ASSERT=1 makes the program end right after that line with
// the exit code 0xC0000420 (STATUS_ASSERTION_FAILURE, written through
// SIMWIN_EXIT_CODE_FILE; the host status is its low byte, 32). Every program
// a test starts has it (the GUI test main and runHost set it), so no
// assertion passes a test unseen.
//
// installDialogHook() calls installAssertHandler() the first time it runs;
// a program without the hook may call it itself. Only the first call in a
// process installs the handler, so a test binary that puts its own handler
// in its place after the hook keeps it, whatever the windows it makes call.
#pragma once

#include <cstdint>

namespace simwin {

constexpr uint32_t kAssertionFailureExitCode = 0xC0000420;

void installAssertHandler();

}  // namespace simwin
