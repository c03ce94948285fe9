// The debugger's output and the system's error texts.
#include "process_internal.h"

#include "simwin/debug_output.h"
#include "simwin/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace simwin {
namespace detail {

std::optional<std::string> systemMessage(DWORD error) {
    switch (error) {
        case 0:
            return "The operation completed successfully.";
        case 2:
            return "The system cannot find the file specified.";
        case 3:
            return "The system cannot find the path specified.";
        case 4:
            return "The system cannot open the file.";
        case 5:
            return "Access is denied.";
        case 6:
            return "The handle is invalid.";
        case 8:
            return "Not enough memory resources are available to process this command.";
        case 31:
            return "A device attached to the system is not functioning.";
        case 38:
            return "Reached the end of the file.";
        case 87:
            return "The parameter is incorrect.";
        case 109:
            return "The pipe has been ended.";
        case 193:
            return "The file is not a valid application.";
        case 206:
            return "The filename or extension is too long.";
        case 232:
            return "The pipe is being closed.";
        case 267:
            return "The directory name is invalid.";
        case 995:
            return "The I/O operation has been aborted because of either a thread exit or an application request.";
        case 1400:
            return "Invalid window handle.";
        default:
            return std::nullopt;
    }
}

}  // namespace detail

std::string formatSystemMessage(DWORD code) {
    const auto text = detail::systemMessage(code);
    return text ? *text + "\r\n" : std::string();
}

namespace {

// Appends the whole text in one write: O_APPEND puts each write at the end
// as one piece, so reports of several processes never overwrite or split
// one another.
void appendAll(int fd, const char* text, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

int openDebugLog(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == ENOENT && !std::getenv("SIMWIN_DEBUG_LOG")) {
        // A machine folder not made yet: the folder alone is enough here.
        const std::string root = machineRoot();
        for (size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1))
            ::mkdir(root.substr(0, slash).c_str(), 0777);
        ::mkdir(root.c_str(), 0777);
        fd = ::open(path.c_str(), flags, 0600);
    }
    return fd;
}

}  // namespace

std::string debugLogPath() {
    const char* log = std::getenv("SIMWIN_DEBUG_LOG");
    if (log && *log) return log;
    return machineRoot() + "/debug.log";
}

void outputDebugStringA(const char* text) {
    if (!text) return;
    const size_t length = std::strlen(text);
    // One lock for the process: reports of two threads never interleave.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const int fd = openDebugLog(debugLogPath());
    if (fd >= 0) {
        appendAll(fd, text, length);
        ::close(fd);
    }
    const char* echo = std::getenv("SIMWIN_DEBUG_STDERR");
    if (echo && std::strcmp(echo, "1") == 0) appendAll(2, text, length);
}

}  // namespace simwin
