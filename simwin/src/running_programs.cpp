// The programs running on the machine, and how a restart ends them.
//
// A host pid alone does not name a program: once it has ended, the host may
// give its pid to any other process. So each program is kept with its start
// time (and the host's boot), and nothing is signalled whose start time is
// not the one recorded. The signal itself goes through a pidfd opened before
// that check, so the process checked is the process signalled.
#include "process_internal.h"
#include "sql_statement.h"

#include "simwin/machine.h"
#include "simwin/registry.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace simwin {
namespace detail {

namespace {

// Windows waits this long for the programs to close before it ends them,
// unless HKCU\Control Panel\Desktop\WaitToKillAppTimeout says otherwise.
constexpr int kDefaultGraceMs = 5000;
// A program ended with SIGKILL is gone once the kernel has let go of it; this
// only bounds a process stuck in the kernel, which the restart then leaves.
constexpr int kKillWaitMs = 30000;

struct HostProcess {
    int parent = 0;
    bool ended = false;  // a zombie: ended, not yet collected by its parent
    std::string identity;
};

const std::string& bootId() {
    static const std::string id = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string line;
        std::getline(in, line);
        return line;
    }();
    return id;
}

// What /proc says of a process; nothing when it does not exist.
std::optional<HostProcess> readHostProcess(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return std::nullopt;
    // The name in parentheses may hold blanks and parentheses of its own.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> after;
    for (std::string field; fields >> field;) after.push_back(field);
    // After the name: state (field 3), parent (4), ..., start time (22).
    if (after.size() < 20) return std::nullopt;
    HostProcess process;
    process.ended = after[0] == "Z" || after[0] == "X";
    process.parent = std::atoi(after[1].c_str());
    process.identity = bootId() + "/" + after[19];
    return process;
}

int openPidFd(int pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// One program the restart ends.
struct Ending {
    int pid = 0;
    std::string identity;
    int64_t journalRow = 0;  // 0: not started on the machine, or found below one that was
    int fd = -1;             // pidfd; -1 where the host has none (then checked by pid and identity)

    // Still the same process, and not ended.
    bool running() const {
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            return ::poll(&p, 1, 0) == 0;
        }
        const auto now = readHostProcess(pid);
        return now && now->identity == identity && !now->ended;
    }
    void signal(int sig) const {
#ifdef SYS_pidfd_send_signal
        if (fd >= 0) {
            ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0);
            return;
        }
#endif
        if (running()) ::kill(pid, sig);
    }
};

// Opens what is needed to end pid, which must still be the process of that
// identity; false when it is not (ended, or its pid given to another).
bool takeHold(int pid, const std::string& identity, Ending* ending) {
    ending->pid = pid;
    ending->identity = identity;
    ending->fd = openPidFd(pid);
    if (ending->fd < 0 && errno == ESRCH) return false;
    // Checked after the pidfd is open: if the pid was given to another
    // process before that, this check sees the other one's start time.
    const auto now = readHostProcess(pid);
    if (!now || now->identity != identity || now->ended) {
        if (ending->fd >= 0) ::close(ending->fd);
        ending->fd = -1;
        return false;
    }
    return true;
}

// This process and those above it: whatever runs the restart (a test, a
// program that asked for it) is not ended by it.
std::set<int> ourselvesAndAncestors() {
    std::set<int> pids;
    for (int pid = ::getpid(); pid > 1 && pids.insert(pid).second;) {
        const auto process = readHostProcess(pid);
        if (!process) break;
        pid = process->parent;
    }
    return pids;
}

// Every process of the host by its pid (the ones /proc lists).
std::map<int, HostProcess> hostProcesses() {
    std::map<int, HostProcess> all;
    DIR* d = ::opendir("/proc");
    if (!d) return all;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const int pid = std::atoi(name.c_str());
        if (const auto process = readHostProcess(pid)) all[pid] = *process;
    }
    ::closedir(d);
    return all;
}

int graceMs() {
    HKEY key = nullptr;
    if (regOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", KEY_READ, &key) != ERROR_SUCCESS) {
        return kDefaultGraceMs;
    }
    std::string text;
    const bool found = regGetString(key, "WaitToKillAppTimeout", &text) == ERROR_SUCCESS;
    regCloseKey(key);
    const auto value = found ? parseExitCodeText(text) : std::nullopt;
    if (!value || text.find('-') != std::string::npos || *value > 3600000) return kDefaultGraceMs;
    return static_cast<int>(*value);
}

// Waits until every one has ended or the time is up.
void waitForEndings(const std::vector<Ending>& endings, int limitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        std::vector<pollfd> fds;
        bool unwatched = false;
        for (const auto& e : endings) {
            if (!e.running()) continue;
            if (e.fd >= 0) {
                fds.push_back({e.fd, POLLIN, 0});
            } else {
                unwatched = true;
            }
        }
        if (fds.empty() && !unwatched) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        // A pidfd becomes readable as its process ends; without one, look
        // again a little later.
        const int timeout = unwatched ? static_cast<int>(std::min<int64_t>(left, 10)) : static_cast<int>(left);
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    }
}

}  // namespace

std::optional<std::string> processIdentity(int pid) {
    const auto process = readHostProcess(pid);
    if (!process) return std::nullopt;
    return process->identity;
}

void recordRunningProgram(int pid, int64_t journalRow) {
    const auto identity = processIdentity(pid);
    if (!identity) return;  // already ended and collected
    if (journalRow > 0) {
        // Our own programs record themselves as they start, perhaps before
        // their starter gets here: the starter's row, with its journal line,
        // takes the place of theirs.
        Statement insert(machineDb(),
                         "INSERT OR REPLACE INTO running_programs(pid, identity, journal_id) VALUES(?, ?, ?)");
        insert.bind(1, pid).bind(2, *identity).bind(3, journalRow).run();
    } else {
        Statement insert(machineDb(), "INSERT OR IGNORE INTO running_programs(pid, identity) VALUES(?, ?)");
        insert.bind(1, pid).bind(2, *identity).run();
    }
}

int endRunningPrograms() {
    struct Row {
        int pid = 0;
        std::string identity;
        int64_t journalRow = 0;
    };
    std::vector<Row> rows;
    {
        Statement select(machineDb(), "SELECT pid, identity, journal_id FROM running_programs");
        while (select.step()) {
            rows.push_back({static_cast<int>(select.columnInt(0)), select.columnText(1),
                            select.columnIsNull(2) ? 0 : select.columnInt(2)});
        }
    }
    const std::set<int> spared = ourselvesAndAncestors();
    std::vector<Ending> endings;
    std::set<int> taken;
    std::vector<Row> gone;
    for (const auto& row : rows) {
        Ending ending;
        if (spared.count(row.pid) || taken.count(row.pid)) continue;
        if (!takeHold(row.pid, row.identity, &ending)) {
            gone.push_back(row);
            continue;
        }
        ending.journalRow = row.journalRow;
        taken.insert(row.pid);
        endings.push_back(ending);
    }
    // What those programs started themselves (a script's own commands) runs
    // on the machine too. Found before anything is signalled: a child whose
    // parent has ended is no longer found below it.
    if (!endings.empty()) {
        const auto all = hostProcesses();
        std::multimap<int, int> children;
        for (const auto& [pid, process] : all) children.emplace(process.parent, pid);
        for (size_t i = 0; i < endings.size(); ++i) {
            const auto range = children.equal_range(endings[i].pid);
            for (auto it = range.first; it != range.second; ++it) {
                const int child = it->second;
                if (spared.count(child) || taken.count(child)) continue;
                Ending ending;
                if (!takeHold(child, all.at(child).identity, &ending)) continue;
                taken.insert(child);
                endings.push_back(ending);
            }
        }
    }

    // Asked to close first, as Windows asks every program at a restart; a
    // program that closes at once ends the wait at once.
    for (const auto& e : endings) e.signal(SIGTERM);
    waitForEndings(endings, graceMs());
    bool killed = false;
    for (const auto& e : endings) {
        if (!e.running()) continue;
        e.signal(SIGKILL);
        killed = true;
    }
    if (killed) waitForEndings(endings, kKillWaitMs);

    inTransaction([&] {
        for (const auto& e : endings) {
            if (e.journalRow > 0) {
                Statement mark(machineDb(), "UPDATE processes SET ended_by_restart = 1 WHERE id = ?");
                mark.bind(1, e.journalRow).run();
            }
            Statement forget(machineDb(), "DELETE FROM running_programs WHERE pid = ? AND identity = ?");
            forget.bind(1, e.pid).bind(2, e.identity).run();
        }
        for (const auto& row : gone) {
            Statement forget(machineDb(), "DELETE FROM running_programs WHERE pid = ? AND identity = ?");
            forget.bind(1, row.pid).bind(2, row.identity).run();
        }
    });
    for (auto& e : endings) {
        if (e.fd >= 0) ::close(e.fd);
    }
    return static_cast<int>(endings.size());
}

}  // namespace detail

void registerOwnProgram() {
    // Called before the program asks to be ended on an unusable machine:
    // a machine that cannot record us (a full disk) then only misses this
    // row, and the program goes on to report the machine as it does.
    try {
        detail::recordRunningProgram(static_cast<int>(::getpid()), 0);
    } catch (const std::exception&) {
    }
}

}  // namespace simwin
