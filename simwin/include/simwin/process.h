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
// CommandLineToArgvW's rules: argv[0] ends at the first blank, or at the
// closing quote when it begins with one (no escapes in it); after it, blanks
// (space, tab) separate arguments outside quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes a quoted run, 2n+1
// give n backslashes and a literal quote; "" inside a quoted run is one
// literal quote and ends the run ("a""b c" gives a"b and c); other
// backslashes are literal. An empty line gives no arguments.
std::vector<std::string> commandLineToArgv(const std::string& commandLine);
// The inverse: quote one argument so commandLineToArgv gives it back (an
// empty argument becomes "", backslashes before a quote and at the end of a
// quoted argument are doubled).
std::string quoteArgument(const std::string& arg);
// The text as it goes inside a quoted run of a command line: each quote
// escaped and the backslashes before it doubled; with beforeClosingQuote the
// backslashes at its end are doubled too, as the run's closing quote follows.
std::string escapeInsideQuotes(const std::string& text, bool beforeClosingQuote);
// argv[0] is only put in plain quotes (it knows no escapes); the rest go
// through quoteArgument.
std::string argvToCommandLine(const std::vector<std::string>& args);

// --- starting programs ---------------------------------------------------
struct StartInfo {
    std::string commandLine;                   // the whole Windows command line
    std::string applicationName;               // lpApplicationName; empty: taken from the command line
    std::string currentDirectory;              // Windows path; empty: the caller's current folder
    bool hideConsole = false;                  // CREATE_NO_WINDOW / SW_HIDE: the journal records it
    bool captureOutput = false;                // collect stdout and stderr into the result (wait=true only)
    std::optional<std::string> standardInput;  // fed to the child, then end of input
    bool wait = true;                          // false: return once started (see waitForProcess)
};

// Windows error codes a start can fail with.
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;  // found, but not a program (no run bit)
constexpr DWORD ERROR_DIRECTORY = 267;       // the working folder does not exist
// (and ERROR_FILENAME_EXCED_RANGE, 206, of files.h: the command line is too long)
// The longest command line a start takes, in UTF-16 code units as Windows
// counts them: its 32,767-character buffer holds the terminating null too.
constexpr size_t MAX_COMMAND_LINE_CHARS = 32766;
// Exit code of a child that a signal ended (STATUS_CONTROL_C_EXIT).
constexpr DWORD EXIT_CODE_KILLED = 0xC000013A;

struct ProcessResult {
    bool started = false;
    DWORD error = 0;     // Windows error when not started: 2, 3, 5, 193, 267 ...
    DWORD exitCode = 0;  // full 32-bit code when waited for
    std::string standardOutput;
    std::string standardError;
    int pid = 0;
    std::string programPath;  // the program found, Windows form
};

// CreateProcess + WaitForSingleObject + GetExitCodeProcess.
// The program: applicationName when given (completed from the current folder,
// no search, no implied extension); else the quoted first token, or for an
// unquoted line every prefix ending before a blank, shortest first
// ("C:\Program Files\x y\a.exe b" tries C:\Program, C:\Program Files\x, ...).
// ".exe" is implied when the name has no extension ("name." means none). A
// name without a folder is looked for in the running program's folder, the
// current folder, %windir%\System32 (SysWOW64 for a WOW64 caller with
// redirection on), %windir%\System, %windir%, then PATH (its Windows entries,
// and host folders for entries beginning with '/'), through the path mapping.
// A file found must have its run bit (193 otherwise); missing: 2; folder
// missing: 3; a folder or no access: 5; working folder missing: 267. A
// command line longer than MAX_COMMAND_LINE_CHARS is refused with 206 before
// anything is looked up.
// The child is the host file itself (never a shell) with the arguments that
// commandLineToArgv gives after argv[0], started in the working folder with
// the machine's environment plus SIMWIN_ROOT, SIMWIN_CMDLINE_FILE (see
// "command line of a child" below), SIMWIN_MODULE_PATH (the program's
// Windows path), SIMWIN_EXIT_CODE_FILE, and SIMWIN_PROGRAM_BITS=32 for a
// program in SysWOW64 (removed for one in System32). Without standardInput
// the child reads /dev/null; without captureOutput it writes to our
// stdout/stderr.
//
// Command line of a child: a process started here sees its own raw command
// line only, and nothing it starts inherits that line:
// - The line is never in an environment. The starter writes it to an
//   owner-only file in the machine folder and names the file in
//   SIMWIN_CMDLINE_FILE; the file goes when the starter collects the child
//   (an uncollected one at the next `simwin reboot` or `simwin init`).
// - What the child starts through createProcess gets a file of its own.
// - What it starts otherwise (a script installer running programs from
//   sh) inherits only the file's name, whose content is not its line:
//   getCommandLine takes the file only when it splits into the program's
//   own arguments, else builds the line from argv. A line that holds a
//   password (an installer's switches) thus never reaches a grandchild's
//   environment.
// Test hook: SIMWIN_TEST_CRASH_AT_START="before:TEXT" kills the starting
// program (SIGKILL) right before it starts a command line containing TEXT;
// "after:TEXT" starts it, waits until that child has ended and then kills
// the starter. Tests put crashes at exact steps with it.
// Exit code: the full code by the rules of "own exit code" below. Every
// start, failed ones too, is recorded in the process journal.
ProcessResult createProcess(const StartInfo& info);
// For wait=false starts: waits and returns the full exit code (0xFFFFFFFF for
// a pid that createProcess did not leave running).
DWORD waitForProcess(int pid);
// GetExitCodeProcess without blocking, for programs that poll: nothing while
// the child runs, else its full exit code (collected as waitForProcess does;
// 0xFFFFFFFF for a pid that createProcess did not leave running).
std::optional<DWORD> tryWaitForProcess(int pid);

// Where createProcess would find the program of a command line: the Windows
// path, or empty with *error set (2 file not found, 3 path not found, 5).
std::string findProgram(const std::string& commandLine, const std::string& currentDirectory, DWORD* error = nullptr);

// --- own exit code ---------------------------------------------------------
// How a 32-bit Windows exit code crosses an 8-bit host status; the one place
// these rules are written down:
// - The starter (createProcess, and the tests' runHost) gives each child a
//   fresh, empty file named by SIMWIN_EXIT_CODE_FILE (createProcess's live
//   in the machine folder and go with the child, or at the next logon or
//   `simwin init` when the starter did not survive to remove them). A program the child
//   starts in turn gets a file of its own; one it runs directly from a shell
//   script (no createProcess in between) inherits the script's.
// - A program writes its full code there in decimal. setExitCode always
//   writes; exitProcess, which every simwin command and stand-in ends
//   through, writes only a code above 255, since a smaller one arrives whole
//   in the status. `simwin exit N` is exitProcess(N) for shell scripts.
// - The starter takes the written code when its low 8 bits equal the
//   child's exit status, else the status; a child ended by a signal gives
//   EXIT_CODE_KILLED.
// So a script installer that ends with `simwin exit 1641` (or saves its $?
// and ends with `exit $rc`) returns 1641, whatever commands with codes below
// 256, such as `simwin reg add`, it ran before or after; one that ran
// `simwin exit 1641` and then ends with `exit 3` returns 3. What the rule cannot tell apart: a
// code written earlier whose low 8 bits happen to equal the status the
// script ends with (`simwin exit 256`, later `exit 0`) is taken as the
// script's code.
//
// Writes code to SIMWIN_EXIT_CODE_FILE when that is set (our own programs
// call this before they end), so whoever started us sees all 32 bits.
void setExitCode(DWORD code);
// Ends the program with a 32-bit code: a code above 255 goes through
// setExitCode first; one that fits the 8-bit status leaves the file alone, so
// a simwin command run inside a script installer leaves the code that the
// script wrote with `simwin exit` in place.
[[noreturn]] void exitProcess(DWORD code);

// The raw Windows command line this process was started with (the file its
// starter named in SIMWIN_CMDLINE_FILE, when it is ours), or one built from
// argv when started from a host shell.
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
    std::string time;    // ISO 8601
    std::string parent;  // Windows path of the starting program
    std::string commandLine;
    std::string programPath;  // Windows path found, empty when not started
    std::string workingDirectory;
    std::string view;          // "64" or "32": the starting program's view
    bool redirection = false;  // System32 redirection in force at the start
    bool started = false;
    int64_t exitCode = -1;  // -1 while running or when not started
    DWORD error = 0;
    // Started with its console hidden (CREATE_NO_WINDOW, or SW_HIDE as its
    // show state); false for one shown, as a start without either is.
    bool consoleHidden = false;
    // Still running when a restart (`simwin reboot`) came, and ended by it;
    // exitCode is what its starter then saw, when it saw it.
    bool endedByRestart = false;
};
std::vector<JournalEntry> readProcessJournal();

// Our own programs call this as they start: one started from a host shell
// rather than through createProcess is then known to the machine as running,
// and a restart ends it as it ends the programs started on the machine.
// Call it before endProgramWhenMachineUnusable: a machine that cannot record
// the program (a full disk) does not end it here.
void registerOwnProgram();

}  // namespace simwin
