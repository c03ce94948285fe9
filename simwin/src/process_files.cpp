// The small files a start hands to its child: the exit-code file and the raw
// command line. They live in the machine folder, never in the host's shared
// temporary folder, and a logon or `simwin init` removes the ones whose
// creator has ended without removing them (killed, or never waited).
#include "process_internal.h"

#include "simwin/machine.h"
#include "simwin/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace simwin::detail {

namespace {

// A Windows command line is at most 32,767 characters; anything far longer
// in the file is not one of ours.
constexpr size_t kCommandLineFileLimit = size_t(1) << 20;

bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The creating process's id from "<kind>-<pid>-XXXXXX"; 0 when the name has
// another shape.
pid_t creatorOf(const std::string& name) {
    const size_t first = name.find('-');
    const size_t second = first == std::string::npos ? std::string::npos : name.find('-', first + 1);
    if (second == std::string::npos || second == first + 1) return 0;
    pid_t pid = 0;
    for (size_t i = first + 1; i < second; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

}  // namespace

std::string processFilesFolder() {
    const std::string folder = machineRoot() + "/proc";
    // Owner-only: a command line may carry a password.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return folder;
}

std::string makeProcessFile(const std::string& kind, const std::string& content) {
    const std::string folder = processFilesFolder();
    if (folder.empty()) return {};
    std::string pattern = folder + "/" + kind + "-" + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return {};
    const bool written = writeAll(fd, content);
    if (::close(fd) != 0 || !written) {
        ::unlink(pattern.c_str());
        return {};
    }
    return pattern;
}

int removeStaleProcessFiles() {
    const std::string folder = machineRoot() + "/proc";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const pid_t creator = creatorOf(name);
        // A creator that still runs may still wait for its child.
        if (creator > 0 && ::kill(creator, 0) == 0) continue;
        if (creator > 0 && errno == EPERM) continue;
        stale.push_back(name);
    }
    ::closedir(d);
    int removed = 0;
    for (const auto& name : stale) removed += ::unlink((folder + "/" + name).c_str()) == 0 ? 1 : 0;
    return removed;
}

std::optional<std::string> commandLineFromStarter() {
    const char* file = std::getenv("SIMWIN_CMDLINE_FILE");
    if (!file || !*file) return std::nullopt;
    std::string line;
    if (!readWholeFile(file, &line, nullptr, kCommandLineFileLimit)) return std::nullopt;
    return line;
}

}  // namespace simwin::detail
