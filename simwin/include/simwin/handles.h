// Kernel handles of the simulated machine: anonymous pipes, the standard
// handles a program starts with, processes started with given standard
// handles, and reading, writing, closing and waiting on them, in the shape
// of the Windows calls (CreatePipe, DuplicateHandle, ReadFile, WriteFile,
// CloseHandle, CreateProcessA, GetExitCodeProcess, WaitForSingleObject).
// Each call sets the thread's last error (getLastError) when it fails.
//
// What differs from Windows, and why:
// - A handle is a number in this process's own table; a child gets only its
//   three standard handles (the others cannot be named by it anyway), so
//   "handle inheritance" decides nothing beyond them.
// - Writing into a pipe whose reader has gone fails with ERROR_NO_DATA and
//   never raises SIGPIPE (the signal is held back for the writing thread).
#pragma once

#include "simwin/process.h"

#include <cstdint>
#include <string>

namespace simwin {

using HANDLE = void*;
using WORD = uint16_t;

// INVALID_HANDLE_VALUE, ((HANDLE)-1).
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});

// Error codes of these calls (besides 2, 3, 5, 6, 87 ... of registry.h).
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_BROKEN_PIPE = 109;  // reading a pipe whose writers are all closed
constexpr DWORD ERROR_NO_DATA = 232;      // writing a pipe whose reader is closed
constexpr DWORD ERROR_OPERATION_ABORTED = 995;

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD STARTF_USESTDHANDLES = 0x100;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr WORD SW_HIDE = 0;
constexpr WORD SW_SHOWNORMAL = 1;
constexpr WORD SW_SHOWMINIMIZED = 2;
constexpr WORD SW_SHOW = 5;

// GetLastError / SetLastError: per thread.
DWORD getLastError();
void setLastError(DWORD error);

// CreatePipe: a read end and a write end; inheritable as the security
// attributes' bInheritHandle would make them. The size is a hint only.
bool createPipe(HANDLE* readPipe, HANDLE* writePipe, bool inheritable, DWORD size = 0);

// DuplicateHandle within this process: a second handle on the same object
// (a pipe end stays open until its last handle is closed). options:
// DUPLICATE_SAME_ACCESS (the access is always the same here),
// DUPLICATE_CLOSE_SOURCE.
bool duplicateHandle(HANDLE source, HANDLE* target, bool inheritable, DWORD options = DUPLICATE_SAME_ACCESS);

// CloseHandle: false with ERROR_INVALID_HANDLE for a handle that is not open
// (null, INVALID_HANDLE_VALUE, closed already).
bool closeHandle(HANDLE handle);

// ReadFile on a pipe's read end or a standard handle: blocks until some bytes
// are there and gives at most toRead of them. A pipe whose writers are all
// closed fails with ERROR_BROKEN_PIPE; a standard input at its end with
// ERROR_HANDLE_EOF.
bool readFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read);

// WriteFile: writes everything or fails (ERROR_NO_DATA when the reader is
// gone).
bool writeFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written);

// STARTUPINFOA, the part the process layer reads.
struct STARTUPINFOA {
    DWORD cb = sizeof(STARTUPINFOA);
    DWORD dwFlags = 0;
    WORD wShowWindow = 0;
    HANDLE hStdInput = nullptr;
    HANDLE hStdOutput = nullptr;
    HANDLE hStdError = nullptr;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// CreateProcessA: finds and starts the program as createProcess does (same
// lookup, journal and exit codes) and returns at once with a process handle
// and a thread handle, both to be closed by the caller.
// - applicationName null: the program comes from the command line.
// - currentDirectory null or empty: the caller's current folder.
// - STARTF_USESTDHANDLES: the child's standard input, output and error are
//   the three handles (pipe ends or standard handles; a null or unusable one
//   gives the child an empty input or a discarded output). Without it the
//   child shares this program's standard handles (its console input only
//   when this program has one, see console.h).
// - CREATE_NO_WINDOW, or STARTF_USESHOWWINDOW with SW_HIDE: the child's
//   console is hidden; the journal records it (JournalEntry::consoleHidden).
// On failure: false, last error 2, 3, 5, 193, 267 ... as createProcess.
bool createProcessA(const char* applicationName, const std::string& commandLine, bool inheritHandles,
                    DWORD creationFlags, const char* currentDirectory, const STARTUPINFOA& startup,
                    PROCESS_INFORMATION* information);

// GetExitCodeProcess: STILL_ACTIVE while the child runs, then its full
// 32-bit exit code (a child whose own code is 259 cannot be told from a
// running one here: waitForSingleObject tells them apart).
bool getExitCodeProcess(HANDLE process, DWORD* exitCode);

// WaitForSingleObject on a process handle: WAIT_OBJECT_0 once it has ended,
// WAIT_TIMEOUT after milliseconds (INFINITE: no limit), WAIT_FAILED with
// ERROR_INVALID_HANDLE for anything else.
DWORD waitForSingleObject(HANDLE process, DWORD milliseconds);

}  // namespace simwin
