// The handle table, pipes, reading, writing and closing.
#include "handles_internal.h"

#include "simwin/registry.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <unordered_map>

namespace simwin {
namespace detail {

namespace {

thread_local DWORD t_lastError = 0;

DWORD errorFromErrno(int err) {
    switch (err) {
        case EBADF:
            return static_cast<DWORD>(ERROR_INVALID_HANDLE);
        case EPIPE:
            return ERROR_NO_DATA;
        case EACCES:
        case EPERM:
            return static_cast<DWORD>(ERROR_ACCESS_DENIED);
        case ENOMEM:
            return 8;  // ERROR_NOT_ENOUGH_MEMORY
        case EMFILE:
        case ENFILE:
            return 4;  // ERROR_TOO_MANY_OPEN_FILES
        default:
            return 31;  // ERROR_GEN_FAILURE
    }
}

bool fail(DWORD error) {
    t_lastError = error;
    return false;
}

}  // namespace

Stream::Stream(int fd, bool owned, bool readable, bool writable)
    : fd_(fd), owned_(owned), readable_(readable), writable_(writable) {}

Stream::~Stream() {
    if (owned_ && fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Stream::makeInterruptible() {
    if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void Stream::lastHandleClosed() {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

bool Stream::waitReadable(DWORD* error) const {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            *error = errorFromErrno(errno);
            return false;
        }
        // The wake-up wins: a closed handle reads nothing more, even when
        // input is waiting.
        if (count == 2 && fds[1].revents) {
            *error = ERROR_OPERATION_ABORTED;
            return false;
        }
        if (fds[0].revents & POLLNVAL) {
            *error = static_cast<DWORD>(ERROR_INVALID_HANDLE);
            return false;
        }
        if (fds[0].revents) return true;  // data, its end (POLLHUP) or an error for read to report
    }
}

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 4;

    static HandleTable& get() {
        // Never destroyed: handles may be closed from static destructors.
        static HandleTable* table = new HandleTable;
        return *table;
    }

    HANDLE add(std::shared_ptr<KernelObject> object) {
        std::lock_guard lock(mutex);
        // Multiples of 4 as Windows hands them out: never null, never -1.
        uintptr_t value = next;
        while (objects.count(value) || value == 0 || value == ~uintptr_t{0}) value += 4;
        next = value + 4;
        ++object->handles_;
        objects.emplace(value, std::move(object));
        return reinterpret_cast<HANDLE>(value);
    }

    std::shared_ptr<KernelObject> find(HANDLE handle) {
        std::lock_guard lock(mutex);
        const auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
        return it == objects.end() ? nullptr : it->second;
    }

    // The object, when this was its last handle.
    bool remove(HANDLE handle, std::shared_ptr<KernelObject>* last) {
        std::lock_guard lock(mutex);
        const auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == objects.end()) return false;
        std::shared_ptr<KernelObject> object = std::move(it->second);
        objects.erase(it);
        if (--object->handles_ == 0) *last = std::move(object);
        return true;
    }
};

HANDLE addHandle(std::shared_ptr<KernelObject> object) { return HandleTable::get().add(std::move(object)); }

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) { return HandleTable::get().find(handle); }

}  // namespace detail

using detail::fail;

DWORD getLastError() { return detail::t_lastError; }
void setLastError(DWORD error) { detail::t_lastError = error; }

bool createPipe(HANDLE* readPipe, HANDLE* writePipe, bool /*inheritable*/, DWORD /*size*/) {
    if (!readPipe || !writePipe) return fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(detail::errorFromErrno(errno));
    *readPipe = detail::addHandle(std::make_shared<detail::Stream>(fds[0], true, true, false));
    *writePipe = detail::addHandle(std::make_shared<detail::Stream>(fds[1], true, false, true));
    return true;
}

bool duplicateHandle(HANDLE source, HANDLE* target, bool /*inheritable*/, DWORD options) {
    if (!target) return fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    auto object = detail::lookupHandle(source);
    if (!object) return fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    *target = detail::addHandle(std::move(object));
    if (options & DUPLICATE_CLOSE_SOURCE) closeHandle(source);
    return true;
}

bool closeHandle(HANDLE handle) {
    std::shared_ptr<detail::KernelObject> last;
    if (!detail::HandleTable::get().remove(handle, &last)) return fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    if (last) last->lastHandleClosed();
    return true;
}

bool readFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read) {
    if (read) *read = 0;
    const auto stream = detail::lookupHandleAs<detail::Stream>(handle);
    if (!stream) return fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    if (!stream->readable()) return fail(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    if (toRead == 0) return true;
    DWORD error = 0;
    if (!stream->waitReadable(&error)) return fail(error);
    ssize_t n = 0;
    do {
        n = ::read(stream->fd(), buffer, toRead);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail(errno == EIO ? ERROR_HANDLE_EOF : detail::errorFromErrno(errno));
    if (n == 0) {
        // Every writer has closed its end: a pipe is broken, a standard
        // input has ended.
        return fail(stream->isPipe() ? ERROR_BROKEN_PIPE : ERROR_HANDLE_EOF);
    }
    if (read) *read = static_cast<DWORD>(n);
    return true;
}

bool writeFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written) {
    if (written) *written = 0;
    const auto stream = detail::lookupHandleAs<detail::Stream>(handle);
    if (!stream) return fail(static_cast<DWORD>(ERROR_INVALID_HANDLE));
    if (!stream->writable()) return fail(static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // A reader that has gone must give an error, not end the program: hold
    // SIGPIPE back for this thread while writing and take away the one the
    // write raised (one that was pending before is left alone).
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    int error = 0;
    while (done < toWrite) {
        const ssize_t n = ::write(stream->fd(), bytes + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<DWORD>(n);
    }
    if (error == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    if (written) *written = done;
    if (error) return fail(detail::errorFromErrno(error));
    return true;
}

}  // namespace simwin
