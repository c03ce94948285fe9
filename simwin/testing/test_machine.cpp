// A fresh simulated machine per test, and running host programs from tests.
#include "simwin/test_machine.h"

#include "../src/process_internal.h"
#include "simwin/machine.h"
#include "simwin/paths.h"

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace simwin::testing {
namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string selfDir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void mkdirs(const std::string& path) {
    size_t pos = 0;
    while ((pos = path.find('/', pos + 1)) != std::string::npos) mkdir(path.substr(0, pos).c_str(), 0777);
    mkdir(path.c_str(), 0777);
}

// Removes a tree without following links; folders a test made read-only are
// opened up first.
void removeTree(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") removeTree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void restoreEnv(const char* name, bool had, const std::string& value) {
    if (had) {
        setenv(name, value.c_str(), 1);
    } else {
        unsetenv(name);
    }
}

std::optional<std::string> getenvOpt(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// The environment of a program a test starts: ours, with the additions
// replacing same-named entries, and the file its exit code goes to.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnv, const std::string& codeFile) {
    std::vector<std::string> env;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> additions = extraEnv;
    additions.push_back("SIMWIN_EXIT_CODE_FILE=" + codeFile);
    // A toolkit assertion in a program a test starts fails that test
    // (simwin/assert_handler.h), unless the test itself says otherwise.
    const bool assertSwitchGiven = std::any_of(
        additions.begin(), additions.end(), [&](const std::string& a) { return nameOf(a) == "SIMWIN_FAIL_ON_ASSERT"; });
    if (!assertSwitchGiven) additions.push_back("SIMWIN_FAIL_ON_ASSERT=1");
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& a : additions) replaced = replaced || nameOf(a) == nameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), additions.begin(), additions.end());
    return env;
}

// The null-ended array of C strings that exec takes; it points into strings.
std::vector<char*> cStringArray(std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (std::string& s : strings) array.push_back(s.data());
    array.push_back(nullptr);
    return array;
}

// A fresh, empty file for a child's exit code; empty when none can be made.
std::string makeExitCodeFile() {
    std::string codeFile = envOr("TMPDIR", "/tmp") + "/simwin-exit-XXXXXX";
    const int codeFd = mkstemp(codeFile.data());
    if (codeFd < 0) return {};
    close(codeFd);
    return codeFile;
}

// A host file's bytes; nothing when it cannot be read.
std::optional<std::string> hostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string hostFileText(const std::string& path) { return hostFile(path).value_or(""); }

// The same reading as createProcess's, so a test sees the code the
// machine's own starter would see. The file goes.
uint32_t collectExitCode(int waitStatus, const std::string& codeFile) {
    const std::optional<std::string> text = hostFile(codeFile);
    unlink(codeFile.c_str());
    return detail::combineExitCode(waitStatus, text);
}

}  // namespace

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string binDir() { return envOr("QVN_BIN_DIR", selfDir() + "/../bin"); }

std::string sourceDir() {
    const char* env = std::getenv("QVN_SOURCE_DIR");
    if (env && *env) return env;
    // Build folders live inside the source tree: walk up to it.
    std::string dir = selfDir();
    while (!dir.empty() && dir != "/") {
        if (isFile(dir + "/simwin/include/simwin/machine.h")) return dir;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return ".";
}

TempMachine::TempMachine() {
    std::string tmpl = envOr("TMPDIR", "/tmp") + "/simwin-test-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a temporary machine: " + std::string(std::strerror(errno)));
    char real[PATH_MAX];
    root_ = realpath(tmpl.c_str(), real) ? std::string(real) : tmpl;

    char cwd[PATH_MAX];
    previousCwd_ = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/");
    const auto previous = getenvOpt("SIMWIN_ROOT");
    hadPreviousRoot_ = previous.has_value();
    previousRoot_ = previous.value_or("");
    const auto previousBin = getenvOpt("SIMWIN_BIN");
    hadPreviousBin_ = previousBin.has_value();
    previousBin_ = previousBin.value_or("");

    setenv("SIMWIN_ROOT", root_.c_str(), 1);
    const std::string bin = binDir() + "/simwin";
    if (isFile(bin)) {
        char realBin[PATH_MAX];
        setenv("SIMWIN_BIN", realpath(bin.c_str(), realBin) ? realBin : bin.c_str(), 1);
    }
    try {
        resetMachineCache();
        initMachine();
        if (!setCurrentDirectory("C:\\")) throw std::runtime_error("cannot enter C:\\ of " + root_);
    } catch (...) {
        // The destructor does not run for a half-made machine: undo here.
        if (chdir(previousCwd_.c_str()) != 0) {
        }
        restoreEnv("SIMWIN_ROOT", hadPreviousRoot_, previousRoot_);
        restoreEnv("SIMWIN_BIN", hadPreviousBin_, previousBin_);
        resetMachineCache();
        removeTree(root_);
        throw;
    }
}

TempMachine::~TempMachine() {
    if (chdir(previousCwd_.c_str()) != 0) {
        // The folder we came from is gone; stay wherever we are.
    }
    restoreEnv("SIMWIN_ROOT", hadPreviousRoot_, previousRoot_);
    restoreEnv("SIMWIN_BIN", hadPreviousBin_, previousBin_);
    resetMachineCache();
    removeTree(root_);
}

SmallDisk::SmallDisk() {
    std::string folder = envOr("TMPDIR", "/tmp") + "/simwin-small-disk-XXXXXX";
    if (!mkdtemp(folder.data())) {
        why_ = "cannot make a folder: " + std::string(std::strerror(errno));
        return;
    }
    folder_ = folder;
    if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=8m") != 0) {
        why_ = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    empty();
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    if (!folder_.empty()) rmdir(folder_.c_str());
}

void SmallDisk::makeMachine(std::optional<TempMachine>& machine) const {
    if (!mounted_) throw std::runtime_error("no small disk to make a machine on: " + why_);
    // TempMachine makes its folder under TMPDIR.
    const auto previous = getenvOpt("TMPDIR");
    setenv("TMPDIR", folder_.c_str(), 1);
    try {
        machine.emplace();
    } catch (...) {
        restoreEnv("TMPDIR", previous.has_value(), previous.value_or(""));
        throw;
    }
    restoreEnv("TMPDIR", previous.has_value(), previous.value_or(""));
}

void SmallDisk::fill() const {
    std::ofstream filler(folder_ + "/filler", std::ios::binary);
    const std::string block(64 << 10, '\0');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
}

void SmallDisk::empty() const {
    if (!folder_.empty()) unlink((folder_ + "/filler").c_str());
}

std::string TempMachine::host(const std::string& windowsPath) const { return toHostPath(windowsPath); }

void TempMachine::writeFile(const std::string& windowsPath, const std::string& content, bool executable) const {
    const std::string path = host(windowsPath);
    if (path.empty()) throw std::runtime_error("no host form for " + windowsPath);
    mkdirs(path.substr(0, path.rfind('/')));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    chmod(path.c_str(), executable ? 0755 : 0644);
}

std::string TempMachine::readFile(const std::string& windowsPath) const {
    std::ifstream in(host(windowsPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempMachine::rewriteDatabase(const std::string& sql) const {
    resetMachineCache();
    sqlite3* db = nullptr;
    if (sqlite3_open((root_ + "/machine.db").c_str(), &db) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open the machine database: " + message);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot rewrite the machine database: " + message);
}

void TempMachine::emptyDatabase() const {
    resetMachineCache();
    for (const char* suffix : {"-wal", "-shm"}) unlink((root_ + "/machine.db" + suffix).c_str());
    if (truncate((root_ + "/machine.db").c_str(), 0) != 0) {
        throw std::runtime_error("cannot empty the machine database: " + std::string(std::strerror(errno)));
    }
}

std::string TempMachine::emptyDatabaseError() const {
    return "the machine database " + root_ +
           "/machine.db is empty: it holds no machine (`simwin init` makes a new machine there)";
}

long long TempMachine::databaseSize() const {
    struct stat st {};
    return stat((root_ + "/machine.db").c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

uint32_t runHost(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, std::string* out,
                 std::string* err, const std::string& input, ChildUsage* usage) {
    if (argv.empty()) return 0xFFFFFFFF;
    const std::string codeFile = makeExitCodeFile();
    if (codeFile.empty()) return 0xFFFFFFFF;

    std::vector<std::string> env = childEnvironment(extraEnv, codeFile);
    std::vector<char*> envp = cStringArray(env);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = cStringArray(args);

    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    if ((!input.empty() && pipe2(inPipe, O_CLOEXEC) != 0) || (out && pipe2(outPipe, O_CLOEXEC) != 0) ||
        (err && pipe2(errPipe, O_CLOEXEC) != 0)) {
        unlink(codeFile.c_str());
        return 0xFFFFFFFF;
    }
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (inPipe[0] >= 0) {
            dup2(inPipe[0], 0);
        } else {
            const int nul = open("/dev/null", O_RDONLY);
            if (nul >= 0) dup2(nul, 0);
        }
        if (outPipe[1] >= 0) dup2(outPipe[1], 1);
        if (errPipe[1] >= 0) dup2(errPipe[1], 2);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    for (int fd : {inPipe[0], outPipe[1], errPipe[1]}) {
        if (fd >= 0) close(fd);
    }
    if (pid < 0) {
        for (int fd : {inPipe[1], outPipe[0], errPipe[0]}) {
            if (fd >= 0) close(fd);
        }
        unlink(codeFile.c_str());
        return 0xFFFFFFFF;
    }

    // Feed and drain together, so a child that writes much before reading
    // its input never blocks us both.
    size_t fed = 0;
    int inFd = inPipe[1], outFd = outPipe[0], errFd = errPipe[0];
    if (inFd >= 0) fcntl(inFd, F_SETFL, O_NONBLOCK);
    while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = write(inFd, input.data() + fed, input.size() - fed);
                if (w > 0) fed += static_cast<size_t>(w);
                if (w < 0 && errno != EAGAIN && errno != EINTR) fed = input.size();
                if (fed >= input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buf[4096];
            const ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                (fds[i].fd == outFd ? *out : *err).append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fds[i].fd);
                (fds[i].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    int status = 0;
    rusage used{};
    while (wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
    }
    if (usage) {
        usage->wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        usage->cpuSeconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                            static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        usage->peakKilobytes = used.ru_maxrss;
    }

    return collectExitCode(status, codeFile);
}

HostProgram::HostProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    if (argv.empty()) return;
    std::string folder = envOr("TMPDIR", "/tmp") + "/simwin-program-XXXXXX";
    if (!mkdtemp(folder.data())) return;
    folder_ = folder;
    codeFile_ = makeExitCodeFile();
    if (codeFile_.empty()) return;

    std::vector<std::string> env = childEnvironment(extraEnv, codeFile_);
    std::vector<char*> envp = cStringArray(env);
    std::vector<std::string> args = argv;
    std::vector<char*> argp = cStringArray(args);
    const std::string out = folder_ + "/stdout", err = folder_ + "/stderr";

    const pid_t pid = fork();
    if (pid == 0) {
        const int nul = open("/dev/null", O_RDONLY);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (nul < 0 || outFd < 0 || errFd < 0) _exit(127);
        dup2(nul, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) pid_ = pid;
}

HostProgram::~HostProgram() {
    kill();
    if (!codeFile_.empty()) unlink(codeFile_.c_str());
    if (!folder_.empty()) removeTree(folder_);
}

void HostProgram::collect(int waitStatus) {
    code_ = collectExitCode(waitStatus, codeFile_);
    codeFile_.clear();
}

bool HostProgram::running() {
    if (!started() || code_) return false;
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == 0) return true;
    collect(status);
    return false;
}

uint32_t HostProgram::wait() {
    if (!started()) return 0xFFFFFFFF;
    if (!code_) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        collect(status);
    }
    return *code_;
}

void HostProgram::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    wait();
}

std::string HostProgram::standardOutput() const { return hostFileText(folder_ + "/stdout"); }

std::string HostProgram::standardError() const { return hostFileText(folder_ + "/stderr"); }

}  // namespace simwin::testing
