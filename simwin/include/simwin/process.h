// Processes on the simulated machine: Windows command lines, program lookup,
// 32-bit exit codes, file-system redirection and the process journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simwin {

using DWORD = uint32_t;

// --- command lines -------------------------------------------------------
// CommandLineToArgvW's rules (argv[0] ends at the first blank or the closing
// quote; backslashes before a quote; "" inside quotes).
std::vector<std::string> commandLineToArgv(const std::string& commandLine);
// The inverse: quote one argument so commandLineToArgv gives it back.
std::string quoteArgument(const std::string& arg);
std::string argvToCommandLine(const std::vector<std::string>& args);

// --- starting programs ---------------------------------------------------
struct StartInfo {
    std::string commandLine;        // the whole Windows command line
    std::string applicationName;    // lpApplicationName; empty: taken from the command line
    std::string currentDirectory;   // Windows path; empty: the caller's current folder
    bool hideConsole = true;        // CREATE_NO_WINDOW / SW_HIDE (recorded only)
    bool captureOutput = false;     // collect stdout and stderr into the result
    std::optional<std::string> standardInput;  // fed to the child, then closed
    bool wait = true;               // false: return once started (see waitForProcess)
};

struct ProcessResult {
    bool started = false;
    DWORD error = 0;        // Windows error when not started: 2, 3, 5, 193 ...
    DWORD exitCode = 0;     // full 32-bit code when waited for
    std::string standardOutput;
    std::string standardError;
    int pid = 0;
    std::string programPath;  // the program found, Windows form
};

// CreateProcess + WaitForSingleObject + GetExitCodeProcess. The program is
// found as CreateProcess finds it (quoted or first token, ".exe" implied,
// the program's folder, the current folder, %windir%\System32, %windir%,
// PATH), through the path mapping and redirection. A host file with its run
// bit runs as it is. The child gets SIMWIN_ROOT, SIMWIN_CMDLINE (the raw
// command line) and SIMWIN_EXIT_CODE_FILE. Never goes through a shell.
ProcessResult createProcess(const StartInfo& info);
// For wait=false starts: waits and returns the full exit code.
DWORD waitForProcess(int pid);

// Where createProcess would find the program of a command line: the Windows
// path, or empty with *error set (2 file not found, 3 path not found).
std::string findProgram(const std::string& commandLine, const std::string& currentDirectory,
                        DWORD* error = nullptr);

// --- own exit code ---------------------------------------------------------
// Writes code to SIMWIN_EXIT_CODE_FILE when that is set (our own programs
// call this before they end), so whoever started us sees all 32 bits.
void setExitCode(DWORD code);
[[noreturn]] void exitProcess(DWORD code);  // setExitCode, then exit(code & 0xFF)

// The raw Windows command line this process was started with (SIMWIN_CMDLINE),
// or one built from argv when started from a host shell.
std::string getCommandLine(int argc, char** argv);

// --- bitness and file-system redirection ------------------------------------
// Our Windows programs are 32-bit programs: they call setProgramIs32Bit(true)
// at start. On a 64-bit machine a 32-bit program sees C:\Windows\System32 as
// SysWOW64 while redirection is on (the default) and opens registry keys in
// the 32-bit view when no view flag is given.
void setProgramIs32Bit(bool is32);
bool programIs32Bit();
bool isWow64Process();  // a 32-bit program on a 64-bit machine
// Wow64DisableWow64FsRedirection / Wow64RevertWow64FsRedirection: false (and
// nothing changed) when the process is not a WOW64 process.
bool wow64DisableWow64FsRedirection(void** oldValue);
bool wow64RevertWow64FsRedirection(void* oldValue);
bool fsRedirectionEnabled();

// --- process journal -------------------------------------------------------
struct JournalEntry {
    int64_t id = 0;
    std::string time;          // ISO 8601
    std::string parent;        // Windows path of the starting program
    std::string commandLine;
    std::string programPath;   // Windows path found, empty when not started
    std::string workingDirectory;
    std::string view;          // "64" or "32": the starting program's view
    bool redirection = false;  // System32 redirection in force at the start
    bool started = false;
    int64_t exitCode = -1;     // -1 while running or when not started
    DWORD error = 0;
};
std::vector<JournalEntry> readProcessJournal();

}  // namespace simwin
