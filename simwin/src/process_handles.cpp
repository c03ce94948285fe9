// CreateProcessA with standard handles, GetExitCodeProcess and
// WaitForSingleObject on process handles.
#include "handles_internal.h"

#include "simwin/console.h"
#include "simwin/registry.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace simwin {
namespace {

// Whether the child has ended, without collecting it (that stays with the
// process layer, which reads its exit-code file and journals it).
bool hasEnded(int pid) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0) {
            return info.si_pid != 0;
        }
        if (errno != EINTR) return true;  // not our child any more: collected already
    }
}

// Waits up to milliseconds (INFINITE: no limit) for the child to end.
bool waitForEnd(int pid, DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
            if (errno != EINTR) break;
        }
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
#ifdef SYS_pidfd_open
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        bool ended = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd fd{pidfd, POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (ready < 0 && errno == EINTR) continue;
            ended = ready > 0 || (ready < 0 && hasEnded(pid));
            break;
        }
        ::close(pidfd);
        return ended;
    }
#endif
    // Kernels without process descriptors: look every 2 ms.
    while (!hasEnded(pid)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

bool createProcessA(const char* applicationName, const std::string& commandLine, bool inheritHandles,
                    DWORD creationFlags, const char* currentDirectory, const STARTUPINFOA& startup,
                    PROCESS_INFORMATION* information) {
    if (!information) {
        setLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return false;
    }
    StartInfo info;
    info.commandLine = commandLine;
    if (applicationName) info.applicationName = applicationName;
    if (currentDirectory) info.currentDirectory = currentDirectory;
    info.hideConsole = (creationFlags & CREATE_NO_WINDOW) != 0 ||
                       ((startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE);
    info.wait = false;

    // The streams stay referenced until the child has its copies.
    std::array<std::shared_ptr<detail::Stream>, 3> streams;
    if (startup.dwFlags & STARTF_USESTDHANDLES) {
        // Handles reach a child only through inheritance.
        if (inheritHandles) {
            const HANDLE given[3] = {startup.hStdInput, startup.hStdOutput, startup.hStdError};
            for (int i = 0; i < 3; ++i) streams[i] = detail::lookupHandleAs<detail::Stream>(given[i]);
        }
    } else {
        streams = {detail::standardStream(STD_INPUT_HANDLE), detail::standardStream(STD_OUTPUT_HANDLE),
                   detail::standardStream(STD_ERROR_HANDLE)};
    }
    std::array<int, 3> fds = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) fds[i] = streams[i] ? streams[i]->fd() : -1;

    const ProcessResult result = detail::startProcess(info, fds);
    if (!result.started) {
        setLastError(result.error);
        return false;
    }
    information->hProcess = detail::addHandle(std::make_shared<detail::ProcessObject>(result.pid));
    information->hThread = detail::addHandle(std::make_shared<detail::ThreadObject>());
    information->dwProcessId = static_cast<DWORD>(result.pid);
    information->dwThreadId = static_cast<DWORD>(result.pid);
    return true;
}

bool getExitCodeProcess(HANDLE process, DWORD* exitCode) {
    const auto object = detail::lookupHandleAs<detail::ProcessObject>(process);
    if (!object || !exitCode) {
        setLastError(static_cast<DWORD>(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE));
        return false;
    }
    std::lock_guard lock(object->mutex);
    if (!object->exitCode) object->exitCode = tryWaitForProcess(object->pid);
    *exitCode = object->exitCode.value_or(STILL_ACTIVE);
    return true;
}

DWORD waitForSingleObject(HANDLE process, DWORD milliseconds) {
    const auto object = detail::lookupHandleAs<detail::ProcessObject>(process);
    if (!object) {
        setLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
        return WAIT_FAILED;
    }
    {
        std::lock_guard lock(object->mutex);
        if (object->exitCode) return WAIT_OBJECT_0;
    }
    if (!waitForEnd(object->pid, milliseconds)) return WAIT_TIMEOUT;
    std::lock_guard lock(object->mutex);
    if (!object->exitCode) object->exitCode = tryWaitForProcess(object->pid);
    return WAIT_OBJECT_0;
}

}  // namespace simwin
