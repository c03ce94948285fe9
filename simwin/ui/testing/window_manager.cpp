#include "simwin/window_manager.h"

#include "harness.h"
#include "simwin/gui_testing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

extern char** environ;

namespace simwin::testing {

namespace {
// How long openbox may take to take over the screen: it is ready in well
// under a second, but CI shares two busy cores.
constexpr int kStartMs = 15000;
}  // namespace

WindowManager::WindowManager() {
    if (!haveTool("openbox")) {
        error_ = "openbox is not installed (scripts/setup installs it)";
        return;
    }
    // openbox runs its --startup command once it manages the screen: the
    // file it makes is the sign to go on.
    static int counter = 0;
    const std::string ready = detail::harnessDir() + "/openbox-ready-" + std::to_string(++counter);
    const std::string log = detail::harnessDir() + "/openbox.log";
    std::vector<std::string> argv = {"openbox", "--sm-disable", "--startup", "touch " + ready};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "openbox", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error_ = "cannot start openbox";
        return;
    }
    pid_ = pid;
    std::error_code ec;
    const bool started = waitFor(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            return std::filesystem::exists(ready, ec);
        },
        kStartMs);
    if (pid_ < 0) {
        error_ = "openbox ended at its start (see " + log + ")";
    } else if (!started) {
        error_ = "openbox did not take over the screen";
        stop();
    } else {
        // The frames of the windows already shown arrive as events.
        pumpEvents(100);
    }
}

WindowManager::~WindowManager() { stop(); }

void WindowManager::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // The windows get back from their frames.
    pumpEvents(100);
}

}  // namespace simwin::testing
