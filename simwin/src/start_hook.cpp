// A test hook of the process layer: the program that starts a given command
// line is killed at a chosen instant around the start, so a test can put a
// crash exactly where a timer would hit only by luck.
#include "process_internal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace simwin::detail {

namespace {

// "before:TEXT" or "after:TEXT" from SIMWIN_TEST_CRASH_AT_START, when the
// command line holds TEXT.
bool hookAsks(const char* when, const std::string& commandLine) {
    const char* hook = std::getenv("SIMWIN_TEST_CRASH_AT_START");
    if (!hook || !*hook) return false;
    const std::string text = hook;
    const std::string prefix = std::string(when) + ":";
    if (text.compare(0, prefix.size(), prefix) != 0 || text.size() == prefix.size()) return false;
    return commandLine.find(text.substr(prefix.size())) != std::string::npos;
}

[[noreturn]] void crash() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
}

}  // namespace

void crashHookBeforeStart(const std::string& commandLine) {
    if (hookAsks("before", commandLine)) crash();
}

void crashHookAfterStart(const std::string& commandLine, int pid) {
    if (!hookAsks("after", commandLine)) return;
    // The child runs its course first, so that it certainly ran: the crash
    // falls between its start and whatever its starter does next.
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    crash();
}

}  // namespace simwin::detail
