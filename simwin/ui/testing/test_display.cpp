#include "simwin/test_display.h"

#include "harness.h"
#include "simwin/gui_testing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace simwin::testing {

TestDisplay::TestDisplay(int width, int height) {
    if (!haveTool("Xvfb")) {
        error_ = "Xvfb is not installed (scripts/setup installs it)";
        return;
    }
    // Xvfb writes the number of the display it took into the pipe once it
    // takes clients.
    int ready[2] = {-1, -1};
    if (pipe(ready) != 0) {
        error_ = "cannot make a pipe";
        return;
    }
    const std::string log = detail::harnessDir() + "/xvfb.log";
    std::vector<std::string> argv = {
        "Xvfb",      "-displayfd", std::to_string(ready[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (rc != 0) {
        close(ready[0]);
        error_ = "cannot start Xvfb";
        return;
    }
    pid_ = pid;
    // No time limit: a busy machine only makes it later, and one that never
    // comes is ended by the watchdog. An Xvfb that fails closes the pipe.
    std::string number;
    char c = 0;
    ssize_t n = 0;
    while ((n = read(ready[0], &c, 1)) > 0 || (n < 0 && errno == EINTR)) {
        if (n <= 0) continue;
        if (c == '\n') break;
        number.push_back(c);
    }
    close(ready[0]);
    if (number.empty()) {
        error_ = "Xvfb ended at its start (see " + log + ")";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    name_ = ":" + number;
    if (const char* previous = std::getenv("DISPLAY")) previousDisplay_ = previous;
    setenv("DISPLAY", name_.c_str(), 1);
}

TestDisplay::~TestDisplay() {
    if (pid_ <= 0) return;
    if (previousDisplay_) {
        setenv("DISPLAY", previousDisplay_->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace simwin::testing
