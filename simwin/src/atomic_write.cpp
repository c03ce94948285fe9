// Replacing a file atomically: a temporary beside it, flushed, renamed over
// it. A writer that is killed leaves its temporary behind; the next write of
// the same file clears it, and never one that a live writer still fills.
//
// How a temporary's writer is told from a dead one: each writer holds an
// exclusive flock on its temporary from before it writes a byte until the
// temporary has become the file. The kernel drops the lock when its holder
// ends however it ends, so an unlocked temporary belongs to no live writer.
// A cleaner removes a temporary only while it holds that lock itself, and a
// writer, once it has the lock, checks that its temporary still has its name
// (a cleaner may have removed it between its creation and the lock) and
// starts over with a new one if not. The temporaries take a few fixed names
// per file (".NAME.tmp000" ... ".NAME.tmp007"), so finding those of a file
// costs a handful of lookups, not a listing of its folder; a writer reuses
// the first free one, a dead writer's included. Only when all are held by
// live writers (or are not ours to use) does a writer take a random name
// (".NAME.XXXXXX"), which removeAtomicWriteLeftovers clears later.
#include "simwin/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace simwin {
namespace {

constexpr int kNamedTemporaries = 8;
constexpr int kAttempts = 8;

// "/dir/.name.XXXXXX" temporaries of a file, split into folder and the
// name's fixed beginning.
std::pair<std::string, std::string> temporaryPattern(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
    const std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    return {dir, "." + base + "."};
}

std::string inFolder(const std::string& dir, const std::string& name) { return (dir == "/" ? "" : dir) + "/" + name; }

// A temporary's name is the prefix and six letters or digits: "tmp000" to
// "tmp007" for the fixed names, mkostemp's "XXXXXX" for the random ones.
constexpr size_t kTemporaryTail = 6;
constexpr char kRandomTail[] = "XXXXXX";
static_assert(sizeof kRandomTail - 1 == kTemporaryTail);

std::string namedTemporary(const std::string& dir, const std::string& prefix, int slot) {
    char tail[kTemporaryTail + 1];
    std::snprintf(tail, sizeof tail, "tmp%03d", slot);
    return inFolder(dir, prefix + tail);
}

// Whether name is one of the names a writer gives the temporaries of the
// file whose prefix it is (either kind).
bool isTemporaryName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTemporaryTail || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// The process umask without changing it (umask() itself always sets one).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// Whether the open file fd is still the regular file at path, with that one
// name and of this user.
enum class Binding { Ours, Gone, Foreign };
Binding bindingOf(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return Binding::Gone;
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return Binding::Gone;
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1 || held.st_uid != ::geteuid()) return Binding::Foreign;
    return Binding::Ours;
}

// Removes the temporary at path when no live writer holds it; true when it
// went.
bool removeIfAbandoned(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && bindingOf(fd, path) != Binding::Gone) {
        removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

// Errors of creating a file that every name in the folder would meet.
bool folderRefuses(int err) {
    return err == ENOENT || err == ENOTDIR || err == EROFS || err == ENOSPC || err == EDQUOT || err == ENAMETOOLONG;
}

struct Temporary {
    int fd = -1;
    std::string path;
};

// The named temporary of that slot, locked and emptied; false with errno set
// when it is taken or not ours (*fatal when the folder refuses any file).
bool takeNamedTemporary(const std::string& path, Temporary* temporary, bool* fatal) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            // A folder without write access refuses every name; a file of
            // another user refuses only this one.
            *fatal = folderRefuses(err) || ((err == EACCES || err == EPERM) && ::lstat(path.c_str(), &st) != 0);
            errno = err;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        const Binding binding = bindingOf(fd, path);
        if (binding == Binding::Ours && ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0) {
            temporary->fd = fd;
            temporary->path = path;
            return true;
        }
        const int err = errno;
        ::close(fd);
        if (binding == Binding::Foreign) {
            errno = EEXIST;
            return false;
        }
        if (binding == Binding::Ours) {  // it could not be emptied
            errno = err;
            *fatal = true;
            return false;
        }
        // Removed by a cleaner before we held it: a new one of that name.
    }
    errno = EAGAIN;
    return false;
}

// A random name when every fixed one is taken: created, then locked; one
// that a cleaner removed before the lock is given up for another.
bool takeRandomTemporary(const std::string& dir, const std::string& prefix, Temporary* temporary) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string path = inFolder(dir, prefix + kRandomTail);
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX) == 0 && bindingOf(fd, path) == Binding::Ours) {
            temporary->fd = fd;
            temporary->path = path;
            return true;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return false;
}

// A temporary for hostPath, and on the way every fixed-name temporary of it
// that a dead writer left is cleared (the first free one becomes ours).
bool takeTemporary(const std::string& hostPath, Temporary* temporary) {
    const auto [dir, prefix] = temporaryPattern(hostPath);
    for (int slot = 0; slot < kNamedTemporaries; ++slot) {
        const std::string path = namedTemporary(dir, prefix, slot);
        if (temporary->fd >= 0) {
            removeIfAbandoned(path);
            continue;
        }
        bool fatal = false;
        if (!takeNamedTemporary(path, temporary, &fatal) && fatal) return false;
    }
    return temporary->fd >= 0 || takeRandomTemporary(dir, prefix, temporary);
}

// --- test hook ------------------------------------------------------------------

// SIMWIN_TEST_CRASH_AT_WRITE="STEP:N:TEXT": the Nth atomic write of this
// process to a host path holding TEXT is killed at STEP.
void crashHook(const char* step, const std::string& hostPath) {
    static std::atomic<long> writes{0};
    static std::atomic<long> counted{0};
    const char* hook = std::getenv("SIMWIN_TEST_CRASH_AT_WRITE");
    if (!hook || !*hook) return;
    const std::string text = hook;
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    if (second == std::string::npos) return;
    if (hostPath.find(text.substr(second + 1)) == std::string::npos) return;
    // Each write passes every step once: count it at its first.
    long n = 0;
    if (std::string(step) == "written") {
        n = ++writes;
        counted = n;
    } else {
        n = counted.load();
    }
    if (text.compare(0, first, step) != 0) return;
    if (std::strtol(text.c_str() + first + 1, nullptr, 10) != n) return;
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
}

// Writes a temporary file beside hostPath through fill (which writes to the
// descriptor it is given and returns false with errno set when it fails),
// flushes it and renames it over hostPath.
bool replaceFileAtomically(const std::string& hostPath, const std::function<bool(int)>& fill) {
    if (hostPath.empty()) {
        errno = ENOENT;
        return false;
    }
    // The temporary is owner-only: whatever it holds (an execution list names
    // installers and their encrypted passwords) no one else reads it, even
    // when a kill leaves it behind.
    Temporary temporary;
    if (!takeTemporary(hostPath, &temporary)) return false;
    const int fd = temporary.fd;

    auto fail = [&](int savedErrno) {
        ::unlink(temporary.path.c_str());
        ::close(fd);
        errno = savedErrno;
        return false;
    };
    struct stat st {};
    const mode_t mode = ::stat(hostPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (!fill(fd)) return fail(errno);
    crashHook("written", hostPath);
    if (::fsync(fd) != 0) return fail(errno);
    if (::rename(temporary.path.c_str(), hostPath.c_str()) != 0) return fail(errno);
    crashHook("renamed", hostPath);
    // The mode is given once the file has its name, through the descriptor
    // (the same file whatever happens to the name meanwhile). Should that
    // fail, the file merely stays owner-only.
    if (mode != 0600) (void)::fchmod(fd, mode);
    if (::close(fd) != 0) return false;
    // The rename itself must reach the disk too.
    const int dfd = ::open(temporaryPattern(hostPath).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool writeAllTo(int fd, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool writeFileAtomic(const std::string& hostPath, std::string_view content) {
    return replaceFileAtomically(hostPath, [&](int fd) { return writeAllTo(fd, content.data(), content.size()); });
}

bool copyFileAtomic(const std::string& fromHostPath, const std::string& toHostPath) {
    const int source = ::open(fromHostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (source < 0) return false;
    struct stat st {};
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int saved = errno ? errno : EINVAL;
        ::close(source);
        errno = S_ISDIR(st.st_mode) ? EISDIR : saved;
        return false;
    }
    const bool ok = replaceFileAtomically(toHostPath, [&](int fd) {
        char buffer[65536];
        while (true) {
            const ssize_t n = ::read(source, buffer, sizeof buffer);
            if (n == 0) return true;
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (!writeAllTo(fd, buffer, static_cast<size_t>(n))) return false;
        }
    });
    const int saved = errno;
    ::close(source);
    errno = saved;
    return ok;
}

int removeAtomicWriteLeftovers(const std::string& hostPath) {
    if (hostPath.empty()) return 0;
    const auto [dir, prefix] = temporaryPattern(hostPath);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> leftovers;
    while (const dirent* e = ::readdir(d)) {
        if (isTemporaryName(e->d_name, prefix)) leftovers.push_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const auto& name : leftovers) removed += removeIfAbandoned(inFolder(dir, name)) ? 1 : 0;
    return removed;
}

}  // namespace simwin
