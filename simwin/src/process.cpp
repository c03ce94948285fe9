// Starting programs on the simulated machine: CreateProcess's lookup, a real
// host child (never a shell), 32-bit exit codes and the process journal.
#include "handles_internal.h"
#include "process_internal.h"
#include "sql_statement.h"

#include "simwin/environment.h"
#include "simwin/files.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

extern char** environ;

namespace simwin {
namespace detail {

namespace {

std::string tempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

// What a child wrote to its exit-code file (a number and a line end).
std::optional<std::string> readExitCodeFile(const std::string& path) {
    std::string text;
    if (!readWholeFile(path, &text, nullptr, 4096)) return std::nullopt;
    return text;
}

// An unlinked temporary file holding the input: the child reads it at its own
// pace, so feeding input can never deadlock against its output.
int makeInputFile(const std::string& content) {
    std::string pattern = tempFolder() + "/simwin-input-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::unlink(pattern.c_str());
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Private copies of the descriptors a child gets as 0, 1 and 2 (/dev/null
// for -1), numbered above 2 so that putting them in place cannot overwrite
// one still to be copied. Returns 0 or an errno.
int prepareStandardFds(const std::array<int, 3>& wanted, std::array<int, 3>* copies) {
    for (int i = 0; i < 3; ++i) {
        int fd = wanted[i] >= 0 ? ::fcntl(wanted[i], F_DUPFD_CLOEXEC, 3)
                                : ::open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (fd >= 0 && fd < 3) {
            const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            fd = high;
        }
        if (fd < 0) {
            const int err = errno ? errno : EBADF;
            for (int& copy : *copies) closeFd(copy);
            return err;
        }
        (*copies)[i] = fd;
    }
    return 0;
}

bool startsWithFolder(const std::string& host, const std::string& folder) {
    return host.size() > folder.size() && host[folder.size()] == '/' &&
           iequals(std::string_view(host).substr(0, folder.size()), folder);
}

// Bitness of a program by where it lies: SysWOW64 holds 32-bit programs and
// System32 64-bit ones on a 64-bit machine; anything else keeps what the
// environment says.
std::optional<std::string> programBitsFor(const std::string& host) {
    if (!is64BitMachine()) return std::nullopt;
    const std::string windows = machineRoot() + "/drive_c/Windows";
    if (startsWithFolder(host, windows + "/SysWOW64")) return std::string("32");
    if (startsWithFolder(host, windows + "/System32")) return std::string();
    return std::nullopt;
}

// --- journal ---------------------------------------------------------------

std::string ownView() { return (!is64BitMachine() || programIs32Bit()) ? "32" : "64"; }

int64_t journalStart(const StartInfo& info, const std::string& program, const std::string& workingDir, bool started,
                     DWORD error) {
    Statement insert(
        machineDb(),
        "INSERT INTO processes(time, parent, command_line, program, working_dir, view, redirection,"
        " started, exit_code, error, console_hidden) VALUES(?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?) RETURNING id");
    insert.bind(1, machineTime())
        .bind(2, getModuleFileName())
        .bind(3, info.commandLine)
        .bind(4, program)
        .bind(5, workingDir)
        .bind(6, ownView())
        .bind(7, (isWow64Process() && fsRedirectionEnabled()) ? 1 : 0)
        .bind(8, started ? 1 : 0)
        .bind(9, error)
        .bind(10, info.hideConsole ? 1 : 0);
    // The row's own id: another thread's insert on the shared connection may
    // come between this one and a look at the connection's last row.
    if (!insert.step()) throw std::runtime_error("machine database: the process journal gave no row");
    return insert.columnInt(0);
}

// A start journaled beforehand that did not happen after all.
void journalFailedStart(int64_t row, DWORD error) {
    Statement update(machineDb(), "UPDATE processes SET started = 0, error = ? WHERE id = ?");
    update.bind(1, error).bind(2, row);
    update.run();
}

void journalExit(int64_t row, DWORD exitCode) {
    Statement update(machineDb(), "UPDATE processes SET exit_code = ? WHERE id = ?");
    update.bind(1, exitCode).bind(2, row);
    update.run();
    Statement forget(machineDb(), "DELETE FROM running_programs WHERE journal_id = ?");
    forget.bind(1, row).run();
}

// Children started without waiting, until waitForProcess collects them.
struct Pending {
    HostChild child;
    int64_t journalRow = 0;
};
std::mutex pendingMutex;
std::map<int, Pending> pendingChildren;

}  // namespace

std::optional<DWORD> parseExitCodeText(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (negative) {
        if (value > 0x80000000ULL) return std::nullopt;
        return static_cast<DWORD>(0x100000000ULL - value);
    }
    if (value > 0xFFFFFFFFULL) return std::nullopt;
    return static_cast<DWORD>(value);
}

DWORD combineExitCode(int waitStatus, const std::optional<std::string>& fileText) {
    if (WIFSIGNALED(waitStatus)) return EXIT_CODE_KILLED;
    const DWORD status = WIFEXITED(waitStatus) ? static_cast<DWORD>(WEXITSTATUS(waitStatus)) : 1;
    if (fileText) {
        if (const auto written = parseExitCodeText(*fileText); written && (*written & 0xFF) == status) {
            return *written;
        }
    }
    return status;
}

std::vector<std::string> childEnvironment(const std::string& commandLine, const std::string& modulePath,
                                          const std::optional<std::string>& programBits) {
    auto isOurs = [](const std::string& entry) {
        static const char* const names[] = {"SIMWIN_ROOT=",        "SIMWIN_CMDLINE=",        "SIMWIN_CMDLINE_FILE=",
                                            "SIMWIN_MODULE_PATH=", "SIMWIN_EXIT_CODE_FILE=", "SIMWIN_PROGRAM_BITS="};
        for (const char* name : names) {
            if (entry.compare(0, std::strlen(name), name) == 0) return true;
        }
        return false;
    };
    // The child's bitness as it will read it: given by where it lies, else
    // what the environment hands down.
    const char* inherited = std::getenv("SIMWIN_PROGRAM_BITS");
    const bool child32 = programBits ? *programBits == "32" : (inherited && std::strcmp(inherited, "32") == 0);
    std::vector<std::string> env;
    for (auto& entry : environmentBlock(child32)) {
        if (isOurs(entry)) {
            if (!programBits && entry.rfind("SIMWIN_PROGRAM_BITS=", 0) == 0) env.push_back(entry);
            continue;
        }
        env.push_back(std::move(entry));
    }
    env.push_back("SIMWIN_ROOT=" + machineRoot());
    env.push_back("SIMWIN_CMDLINE=" + commandLine);
    env.push_back("SIMWIN_MODULE_PATH=" + modulePath);
    if (programBits && !programBits->empty()) env.push_back("SIMWIN_PROGRAM_BITS=" + *programBits);
    return env;
}

int startHostProgram(const HostStart& start, HostChild* child) {
    *child = HostChild{};
    child->exitCodeFile = makeProcessFile("exit", "");
    if (child->exitCodeFile.empty()) return errno ? errno : EIO;

    // The raw command line goes to the child in a file, not in its
    // environment: a script installer passes its whole environment on to
    // what it starts, and the line may carry a password.
    std::vector<std::string> env;
    for (const auto& entry : start.environment) {
        if (entry.rfind("SIMWIN_CMDLINE=", 0) != 0) {
            env.push_back(entry);
            continue;
        }
        child->commandLineFile = makeProcessFile("cmdline", entry.substr(std::strlen("SIMWIN_CMDLINE=")));
        if (child->commandLineFile.empty()) {
            const int error = errno ? errno : EIO;
            ::unlink(child->exitCodeFile.c_str());
            child->exitCodeFile.clear();
            return error;
        }
        env.push_back("SIMWIN_CMDLINE_FILE=" + child->commandLineFile);
    }
    env.push_back("SIMWIN_EXIT_CODE_FILE=" + child->exitCodeFile);

    int inputFd = -1;
    int failure = 0;
    const bool capture = start.captureOutput && !start.standardFds;
    std::array<int, 3> givenFds = {-1, -1, -1};
    if (start.standardFds) {
        failure = prepareStandardFds(*start.standardFds, &givenFds);
    } else if (start.standardInput) {
        inputFd = makeInputFile(*start.standardInput);
        if (inputFd < 0) failure = errno ? errno : EIO;
    } else if (!start.inheritInput) {
        inputFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (inputFd < 0) failure = errno ? errno : EIO;
    }
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (!failure && capture) {
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) failure = errno;
    }

    if (!failure) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (start.standardFds) {
            for (int i = 0; i < 3; ++i) posix_spawn_file_actions_adddup2(&actions, givenFds[i], i);
        }
        if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
        if (capture) {
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
            posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        }
        if (!start.workingDirectory.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, start.workingDirectory.c_str());
        }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv;
        for (const auto& a : start.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        pid_t pid = -1;
        failure = posix_spawn(&pid, start.program.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (!failure) child->pid = pid;
    }

    for (int& fd : givenFds) closeFd(fd);
    closeFd(inputFd);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (failure) {
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        ::unlink(child->exitCodeFile.c_str());
        child->exitCodeFile.clear();
        if (!child->commandLineFile.empty()) ::unlink(child->commandLineFile.c_str());
        child->commandLineFile.clear();
        return failure;
    }
    if (capture) {
        child->outFd = outPipe[0];
        child->errFd = errPipe[0];
        ::fcntl(child->outFd, F_SETFL, ::fcntl(child->outFd, F_GETFL) | O_NONBLOCK);
        ::fcntl(child->errFd, F_SETFL, ::fcntl(child->errFd, F_GETFL) | O_NONBLOCK);
    }
    return 0;
}

DWORD finishHostProgram(HostChild& child, std::string* out, std::string* err) {
    int status = 0;
    bool reaped = false;
    auto drain = [](int& fd, std::string* sink) {
        // Reads what is there now; false once the pipe has ended.
        char buf[8192];
        while (fd >= 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                if (sink) sink->append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            closeFd(fd);
        }
        return false;
    };
    while (child.outFd >= 0 || child.errFd >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (child.outFd >= 0) fds[count++] = {child.outFd, POLLIN, 0};
        if (child.errFd >= 0) fds[count++] = {child.errFd, POLLIN, 0};
        const int ready = ::poll(fds, count, 100);
        if (ready < 0 && errno != EINTR) break;
        drain(child.outFd, out);
        drain(child.errFd, err);
        if (child.outFd < 0 && child.errFd < 0) break;
        // A grandchild may keep the pipes open after the child has ended:
        // the child's end is what counts.
        const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid) {
            reaped = true;
            drain(child.outFd, out);
            drain(child.errFd, err);
            break;
        }
    }
    closeFd(child.outFd);
    closeFd(child.errFd);
    bool lost = false;
    if (!reaped) {
        while (::waitpid(child.pid, &status, 0) < 0) {
            if (errno != EINTR) {
                lost = true;  // reaped by someone else: only the exit-code file can tell
                break;
            }
        }
    }
    return concludeHostProgram(child, status, lost);
}

DWORD concludeHostProgram(HostChild& child, int waitStatus, bool lost) {
    const auto written = readExitCodeFile(child.exitCodeFile);
    DWORD code = 0;
    if (lost) {
        const auto parsed = written ? parseExitCodeText(*written) : std::nullopt;
        code = parsed.value_or(0xFFFFFFFF);
    } else {
        code = combineExitCode(waitStatus, written);
    }
    ::unlink(child.exitCodeFile.c_str());
    child.exitCodeFile.clear();
    if (!child.commandLineFile.empty()) ::unlink(child.commandLineFile.c_str());
    child.commandLineFile.clear();
    child.pid = -1;
    return code;
}

DWORD windowsErrorFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        case ENOEXEC:
        case ELOOP:
            return 193;
        case ENOMEM:
            return 8;
        case E2BIG:
            return 87;
        default:
            return 31;  // ERROR_GEN_FAILURE
    }
}

std::string windowsErrorText(DWORD error) {
    return systemMessage(error).value_or("Error " + std::to_string(error) + ".");
}

}  // namespace detail

ProcessResult createProcess(const StartInfo& info) { return detail::startProcess(info, std::nullopt); }

ProcessResult detail::startProcess(const StartInfo& info, const std::optional<std::array<int, 3>>& standardFds) {
    using namespace detail;
    ProcessResult result;
    const std::string parentDirectory = getCurrentDirectory();
    const std::string workingDir =
        info.currentDirectory.empty() ? parentDirectory : getFullPathName(info.currentDirectory);

    DWORD error = 0;
    std::string program;
    if (utf16Length(info.commandLine) > MAX_COMMAND_LINE_CHARS) {
        error = ERROR_FILENAME_EXCED_RANGE;
    } else if (!info.applicationName.empty()) {
        // lpApplicationName: the current folder completes a partial name; no
        // search and no implied extension.
        const std::string name = info.applicationName;
        std::string full;
        if (name.size() >= 2 &&
            (name[1] == ':' || ((name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/')))) {
            full = getFullPathName(name);
        } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
            full = getFullPathName(parentDirectory.substr(0, 2) + name);
        } else {
            full = getFullPathName(joinWindowsPath(parentDirectory, name));
        }
        switch (classifyPath(full)) {
            case PathKind::File:
                program = full;
                break;
            case PathKind::NoFolder:
                error = 3;
                break;
            case PathKind::Folder:
            case PathKind::Denied:
                error = 5;
                break;
            default:
                error = 2;
                break;
        }
    } else {
        program = findProgram(info.commandLine, parentDirectory, &error);
    }

    std::string hostProgram;
    if (!program.empty()) {
        hostProgram = toHostPath(program);
        // The path the child will see as its own, in the case it has on disk
        // (and in SysWOW64 when redirection took the lookup there).
        const std::string actual = toWindowsPath(hostProgram);
        if (!actual.empty()) program = actual;
        if (::access(hostProgram.c_str(), X_OK) != 0) error = errno == ENOENT ? 2 : 193;
    }

    std::string hostWorkingDir;
    if (error == 0) {
        hostWorkingDir = toHostPath(workingDir);
        struct stat st {};
        if (hostWorkingDir.empty() || ::stat(hostWorkingDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            ::access(hostWorkingDir.c_str(), X_OK) != 0) {
            error = 267;  // ERROR_DIRECTORY
        }
    }

    if (error != 0) {
        result.error = error;
        journalStart(info, "", workingDir, false, error);
        return result;
    }
    crashHookBeforeStart(info.commandLine);

    HostStart start;
    start.program = hostProgram;
    start.argv.push_back(hostProgram);
    const auto args = commandLineToArgv(info.commandLine);
    if (args.size() > 1) start.argv.insert(start.argv.end(), args.begin() + 1, args.end());
    start.workingDirectory = hostWorkingDir;
    start.environment = childEnvironment(info.commandLine, program, programBitsFor(hostProgram));
    start.standardInput = info.standardInput;
    start.captureOutput = info.captureOutput && info.wait;
    start.standardFds = standardFds;

    // Journaled before the child runs: whatever it starts in turn (cmd /c
    // program) is journaled by the child itself, and has to come after it.
    const int64_t row = journalStart(info, program, workingDir, true, 0);
    HostChild child;
    const int failure = startHostProgram(start, &child);
    if (failure) {
        result.error = windowsErrorFromErrno(failure);
        journalFailedStart(row, result.error);
        return result;
    }
    result.started = true;
    result.pid = child.pid;
    result.programPath = program;
    // Recorded while the child cannot yet have been collected, so its pid
    // still names it.
    recordRunningProgram(child.pid, row);
    crashHookAfterStart(info.commandLine, child.pid);

    if (!info.wait) {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingChildren[child.pid] = Pending{child, row};
        return result;
    }
    result.exitCode = finishHostProgram(child, &result.standardOutput, &result.standardError);
    journalExit(row, result.exitCode);
    return result;
}

DWORD waitForProcess(int pid) {
    using namespace detail;
    Pending pending;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        const auto it = pendingChildren.find(pid);
        if (it == pendingChildren.end()) return 0xFFFFFFFF;
        pending = it->second;
        pendingChildren.erase(it);
    }
    const DWORD code = finishHostProgram(pending.child, nullptr, nullptr);
    journalExit(pending.journalRow, code);
    return code;
}

std::optional<DWORD> tryWaitForProcess(int pid) {
    using namespace detail;
    std::lock_guard<std::mutex> lock(pendingMutex);
    const auto it = pendingChildren.find(pid);
    if (it == pendingChildren.end()) return 0xFFFFFFFF;
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return std::nullopt;
    Pending pending = it->second;
    pendingChildren.erase(it);
    const DWORD code = concludeHostProgram(pending.child, status, done < 0);
    journalExit(pending.journalRow, code);
    return code;
}

std::vector<JournalEntry> readProcessJournal() {
    detail::Statement select(machineDb(),
                             "SELECT id, time, parent, command_line, program, working_dir, view, redirection,"
                             " started, exit_code, error, console_hidden, ended_by_restart FROM processes"
                             " ORDER BY id");
    std::vector<JournalEntry> entries;
    while (select.step()) {
        JournalEntry e;
        e.id = select.columnInt(0);
        e.time = select.columnText(1);
        e.parent = select.columnText(2);
        e.commandLine = select.columnText(3);
        e.programPath = select.columnText(4);
        e.workingDirectory = select.columnText(5);
        e.view = select.columnText(6);
        e.redirection = select.columnInt(7) != 0;
        e.started = select.columnInt(8) != 0;
        e.exitCode = select.columnIsNull(9) ? -1 : select.columnInt(9);
        e.error = static_cast<DWORD>(select.columnInt(10));
        e.consoleHidden = !select.columnIsNull(11) && select.columnInt(11) != 0;
        e.endedByRestart = !select.columnIsNull(12) && select.columnInt(12) != 0;
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace simwin
