// Consoles: which programs have one, their standard handles and console
// input, and the console window (GetStdHandle, ReadConsoleA,
// GetConsoleWindow, ShowWindow).
//
// A program is a console program unless it says at start that it is a
// windowed one (setWindowedProgram), as the subsystem in a Windows program
// file says it.
// - A console program started from a terminal has that terminal as its
//   console: its standard input is the console input, and readConsoleA reads
//   what is typed there. Started with its input redirected (a file, a pipe,
//   /dev/null), it has no console input: readConsoleA fails on that handle,
//   as it does on Windows for anything that is not a console.
// - A windowed program has no console: getStdHandle(STD_INPUT_HANDLE) gives
//   null and getConsoleWindow gives null. Its standard output and error are
//   whatever it was started with.
// - The console window of a console program is recorded in the machine
//   (table console_windows) when the program first asks for it, shown; a
//   showWindow call hides or shows it again. `simwin console` lists them.
#pragma once

#include "simwin/handles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simwin {

using HWND = void*;

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// Our windowed programs call setWindowedProgram(true) before anything else.
void setWindowedProgram(bool windowed);

// GetStdHandle. The same handle comes back until someone closes it; closing
// it ends reads that wait on it (readFile, readConsoleA fail with
// ERROR_OPERATION_ABORTED) and leaves the program's real standard input
// open, so the next getStdHandle gives a fresh handle on it. Null for the
// input of a windowed program; INVALID_HANDLE_VALUE (ERROR_INVALID_PARAMETER)
// for an unknown number.
HANDLE getStdHandle(DWORD which);

// ReadConsoleA: waits for typed characters and gives at most toRead of them.
// Fails with ERROR_INVALID_HANDLE on anything but console input, with
// ERROR_OPERATION_ABORTED when the handle is closed meanwhile, and with
// ERROR_HANDLE_EOF when the console input has ended.
bool readConsoleA(HANDLE console, void* buffer, DWORD toRead, DWORD* read);

// GetConsoleWindow: this console program's console window (recorded in the
// machine, shown, on the first call); null for a windowed program.
HWND getConsoleWindow();

// ShowWindow for a console window: SW_HIDE hides it, any other command
// shows it; the machine records the change. Returns whether it was visible
// before (false also for a window that is not a console window).
bool showWindow(HWND window, int command);

struct ConsoleWindowEntry {
    int64_t id = 0;
    std::string time;         // when the program first asked for it
    std::string program;      // the program's Windows path
    std::string commandLine;  // the program's raw command line
    bool visible = true;
    std::string changed;  // time of the last showWindow, empty when none
};
std::vector<ConsoleWindowEntry> readConsoleWindows();

}  // namespace simwin
