// Pieces of the process layer shared between its source files and the
// stand-in system programs. Internal to simwin (and the simwin tool).
#pragma once

#include "simwin/process.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simwin::detail {

// --- command-line tokens ---------------------------------------------------
// One argument as CommandLineToArgvW reads it, with where its text lies in
// the command line ([begin, end), end just past its last character).
struct ArgToken {
    std::string value;
    size_t begin = 0;
    size_t end = 0;
};

// Reads argv[0] by its own rules (up to the first blank, or between quotes
// without escapes) and returns it, with *rest set to where the arguments
// begin (blanks after argv[0] skipped).
ArgToken readProgramToken(std::string_view commandLine, size_t* rest);
// Reads the arguments (not argv[0]) from position start to the end.
std::vector<ArgToken> readArguments(std::string_view commandLine, size_t start);

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// --- program lookup ---------------------------------------------------------
// Folders of PATH in Windows form: Windows entries as they are, host entries
// (those beginning with '/', possibly ':'-separated) turned into Z:\ form.
std::vector<std::string> pathFolders();

// Joins a Windows folder and a name with one backslash.
std::string joinWindowsPath(const std::string& folder, const std::string& name);

// Windows form of the folder part of a path ("" when it has none).
std::string windowsFolderOf(const std::string& path);
// File-name part of a Windows path.
std::string windowsFileNameOf(const std::string& path);

// What a Windows path names on the host.
enum class PathKind { Missing, NoFolder, File, Folder, Other, Denied };
PathKind classifyPath(const std::string& windowsPath, std::string* hostPath = nullptr);

// --- child processes --------------------------------------------------------

// The full exit code from the 8-bit wait status and the code the child wrote
// to its exit-code file: the file counts when its low 8 bits agree with the
// status (a shell script may have run `simwin exit 1641` or some other simwin
// command earlier and then ended differently).
DWORD combineExitCode(int waitStatus, const std::optional<std::string>& exitCodeFileText);
// Parses "1641", "-1", "4294967295" (blanks around allowed).
std::optional<DWORD> parseExitCodeText(std::string_view text);

// Environment for a child: the machine's environment block with the simwin
// variables set for this child (SIMWIN_ROOT, SIMWIN_CMDLINE,
// SIMWIN_MODULE_PATH, SIMWIN_PROGRAM_BITS as given: empty removes it).
// startHostProgram hands SIMWIN_CMDLINE over in a file (SIMWIN_CMDLINE_FILE)
// and adds SIMWIN_EXIT_CODE_FILE.
std::vector<std::string> childEnvironment(const std::string& commandLine, const std::string& modulePath,
                                          const std::optional<std::string>& programBits);

struct HostChild {
    int pid = -1;
    std::string exitCodeFile;
    std::string commandLineFile;
    int outFd = -1;
    int errFd = -1;
};

struct HostStart {
    std::string program;            // host path
    std::vector<std::string> argv;  // argv[0] included
    std::string workingDirectory;   // host path
    std::vector<std::string> environment;
    std::optional<std::string> standardInput;
    bool inheritInput = false;  // no standardInput: our stdin instead of /dev/null
    bool captureOutput = false;
    // The child's descriptors 0, 1, 2 as given (-1: /dev/null); when set,
    // standardInput, inheritInput and captureOutput are not looked at.
    std::optional<std::array<int, 3>> standardFds;
};

// Starts a host program (never through a shell). Returns 0 or the errno of
// the failed start.
int startHostProgram(const HostStart& start, HostChild* child);
// Waits for the child, collects its output when captured, reads and removes
// its exit-code file, and returns its full exit code.
DWORD finishHostProgram(HostChild& child, std::string* out, std::string* err);

// The same for a child already reaped with waitStatus (lost: reaped by
// someone else, status unknown).
DWORD concludeHostProgram(HostChild& child, int waitStatus, bool lost);

// --- files handed to a child (process_files.cpp) ------------------------------
// The owner-only folder of the machine that holds them ("" when it cannot be
// made).
std::string processFilesFolder();
// A new file "<kind>-<our pid>-XXXXXX" there holding content; "" on failure.
std::string makeProcessFile(const std::string& kind, const std::string& content);
// Removes the files whose creating process no longer runs; how many went.
int removeStaleProcessFiles();
// The raw command line our starter handed over (SIMWIN_CMDLINE_FILE), if any.
std::optional<std::string> commandLineFromStarter();

// --- programs running on the machine (running_programs.cpp) ------------------
// What tells a host process from any later one given the same pid (the
// host's boot and the process's start time); nothing when pid does not run.
std::optional<std::string> processIdentity(int pid);
// Records pid as a program running on the machine, with the journal row of
// its start (0: none, a program of ours that started itself).
void recordRunningProgram(int pid, int64_t journalRow);
// Ends every program running on the machine, and what they started, as a
// restart does: asks each to close (SIGTERM), ends those still running after
// the grace (HKCU\Control Panel\Desktop\WaitToKillAppTimeout in ms, else
// 5000) with SIGKILL, and marks their journal rows as ended by the restart.
// Never this process or those above it. Returns how many it ended.
int endRunningPrograms();

// --- test hooks (start_hook.cpp) -----------------------------------------------
// SIMWIN_TEST_CRASH_AT_START="before:TEXT" kills the starting program with
// SIGKILL just before it starts a command line holding TEXT; "after:TEXT"
// lets that child run to its end and then kills the starter before it has
// done anything more. Tests use it to crash a program at an exact step.
void crashHookBeforeStart(const std::string& commandLine);
void crashHookAfterStart(const std::string& commandLine, int pid);
// SIMWIN_TEST_CRASH_AT_DELETE="PATH" kills the program with SIGKILL when it
// is about to delete PATH (deleteFile; case and kind of slash do not count),
// before the file goes; "N:PATH" at its Nth deletion of PATH, counted in
// this process whether the file was there or not.
void crashHookBeforeDelete(const std::string& path);

// Windows error for an errno of a failed start.
DWORD windowsErrorFromErrno(int err);
// The system's text for a few Windows errors ("The system cannot find the
// file specified."), or "Error N".
std::string windowsErrorText(DWORD error);
// The same text, or nothing when the system has none (debug_output.cpp).
std::optional<std::string> systemMessage(DWORD error);

}  // namespace simwin::detail
