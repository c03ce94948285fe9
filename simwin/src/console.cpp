// Consoles: standard handles, console input and console windows.
#include "handles_internal.h"
#include "process_internal.h"
#include "sql_statement.h"

#include "simwin/console.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/registry.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace simwin {
namespace {

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

std::atomic<bool> g_windowed{false};

std::mutex g_standardMutex;
HANDLE g_standard[3] = {nullptr, nullptr, nullptr};

std::mutex g_windowMutex;
int64_t g_consoleWindow = 0;
std::string g_consoleWindowRoot;  // the machine it was recorded in

int standardIndex(DWORD which) {
    if (which == STD_INPUT_HANDLE) return 0;
    if (which == STD_OUTPUT_HANDLE) return 1;
    if (which == STD_ERROR_HANDLE) return 2;
    return -1;
}

}  // namespace

std::shared_ptr<detail::Stream> detail::standardStream(DWORD which) {
    return lookupHandleAs<Stream>(getStdHandle(which));
}

void setWindowedProgram(bool windowed) { g_windowed = windowed; }

HANDLE getStdHandle(DWORD which) {
    const int index = standardIndex(which);
    if (index < 0) {
        setLastError(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        return INVALID_HANDLE_VALUE;
    }
    if (index == 0 && g_windowed) return nullptr;
    std::lock_guard lock(g_standardMutex);
    if (g_standard[index] && detail::lookupHandle(g_standard[index])) return g_standard[index];
    auto stream = std::make_shared<detail::Stream>(index, false, index == 0, index != 0);
    if (index == 0) {
        stream->console = ::isatty(0) == 1;
        stream->makeInterruptible();
    }
    g_standard[index] = detail::addHandle(std::move(stream));
    return g_standard[index];
}

bool readConsoleA(HANDLE console, void* buffer, DWORD toRead, DWORD* read) {
    if (read) *read = 0;
    const auto stream = detail::lookupHandleAs<detail::Stream>(console);
    if (!stream || !stream->console) {
        setLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
        return false;
    }
    if (toRead == 0) return true;
    DWORD error = 0;
    if (!stream->waitReadable(&error)) {
        setLastError(error);
        return false;
    }
    ssize_t n = 0;
    do {
        n = ::read(stream->fd(), buffer, toRead);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // End of input (the terminal hung up, or end-of-file was typed).
        setLastError(ERROR_HANDLE_EOF);
        return false;
    }
    if (read) *read = static_cast<DWORD>(n);
    return true;
}

HWND getConsoleWindow() {
    if (g_windowed) return nullptr;
    std::lock_guard lock(g_windowMutex);
    if (g_consoleWindow == 0 || g_consoleWindowRoot != machineRoot()) {
        const std::string commandLine = detail::commandLineFromStarter().value_or("");
        detail::Statement insert(machineDb(),
                                 "INSERT INTO console_windows(time, program, command_line, visible)"
                                 " VALUES(?, ?, ?, 1) RETURNING id");
        insert.bind(1, machineTime()).bind(2, getModuleFileName()).bind(3, commandLine);
        // The row's own id, whatever other threads insert meanwhile.
        if (!insert.step()) throw std::runtime_error("machine database: the console window gave no row");
        g_consoleWindow = insert.columnInt(0);
        g_consoleWindowRoot = machineRoot();
    }
    return reinterpret_cast<HWND>(static_cast<intptr_t>(g_consoleWindow));
}

bool showWindow(HWND window, int command) {
    const int64_t id = static_cast<int64_t>(reinterpret_cast<intptr_t>(window));
    bool wasVisible = false;
    {
        detail::Statement select(machineDb(), "SELECT visible FROM console_windows WHERE id = ?");
        select.bind(1, id);
        if (id <= 0 || !select.step()) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        wasVisible = select.columnInt(0) != 0;
    }
    detail::Statement update(machineDb(), "UPDATE console_windows SET visible = ?, changed = ? WHERE id = ?");
    update.bind(1, command == SW_HIDE ? 0 : 1).bind(2, machineTime()).bind(3, id).run();
    return wasVisible;
}

std::vector<ConsoleWindowEntry> readConsoleWindows() {
    detail::Statement select(machineDb(),
                             "SELECT id, time, program, command_line, visible, changed FROM console_windows"
                             " ORDER BY id");
    std::vector<ConsoleWindowEntry> entries;
    while (select.step()) {
        ConsoleWindowEntry e;
        e.id = select.columnInt(0);
        e.time = select.columnText(1);
        e.program = select.columnText(2);
        e.commandLine = select.columnText(3);
        e.visible = select.columnInt(4) != 0;
        e.changed = select.columnIsNull(5) ? "" : select.columnText(5);
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace simwin
