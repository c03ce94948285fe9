// Test hooks: the program is killed at a chosen instant around the start of
// a given command line, or at a given deletion of a file, so a test can put a
// crash exactly where a timer would hit only by luck.
#include "process_internal.h"

#include "simwin/text.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

// The same path to Windows whatever its kind of slash.
std::string backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// SIMWIN_TEST_CRASH_AT_DELETE as the deletion it names ("N:PATH", or "PATH"
// for the first); false when it is unset or names none.
bool deleteHook(int* number, std::string* path) {
    const char* hook = std::getenv("SIMWIN_TEST_CRASH_AT_DELETE");
    if (!hook || !*hook) return false;
    const std::string text = hook;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    *number = 1;
    *path = text;
    if (digits > 0 && digits < text.size() && text[digits] == ':') {
        if (digits > 6) return false;
        *number = std::stoi(text.substr(0, digits));
        *path = text.substr(digits + 1);
    }
    return *number > 0 && !path->empty();
}

}  // namespace

void crashHookBeforeStart(const std::string& commandLine) {
    if (hookAsks("before", commandLine)) crash();
}

void crashHookAfterStart(const std::string& commandLine, int pid) {
    if (!hookAsks("after", commandLine)) return;
    // The child runs its course first, so that it certainly ran: the crash
    // falls between its start and whatever its starter does next.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    crash();
}

void crashHookBeforeDelete(const std::string& path) {
    int number = 0;
    std::string aimed;
    if (!deleteHook(&number, &aimed) || !iequals(backslashed(path), backslashed(aimed))) return;
    // Counted in this process: a test aims at a deletion of one run.
    static std::atomic<int> seen{0};
    if (++seen == number) crash();
}

}  // namespace simwin::detail
