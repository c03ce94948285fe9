// CConsoleRunner: runs one command line as a hidden child with its standard
// output and standard error captured into one byte string (in the order the
// child wrote them), its standard input fed from this program's console
// input by a thread of its own, and returns the child's exit code.
//
// Failures of the system calls are never shown: each goes to the debugger
// output as a report (ReportApiError) and the run carries on.
#pragma once

#include "simwin/handles.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zarbdst {

class CConsoleRunner {
public:
    CConsoleRunner() = default;
    // Closes the child's process handle.
    ~CConsoleRunner();
    CConsoleRunner(const CConsoleRunner&) = delete;
    CConsoleRunner& operator=(const CConsoleRunner&) = delete;

    // Runs commandLine (found as CreateProcessA finds a program) in
    // workingFolder (null or empty: ours) and waits for it and for its
    // output to end: the pipe stays open while anything the child started
    // still holds it. Returns the child's exit code, or -1 when it does not
    // start, in which case output is left as it was. One object serves one
    // run.
    int32_t Run(const std::string& commandLine, std::string* output, const char* workingFolder);

    // The debugger report of a failed system call: the API name, the
    // system's last error and its text, cut to 512 bytes.
    static void ReportApiError(const char* api);

private:
    simwin::HANDLE LaunchChild(const std::string& commandLine, simwin::HANDLE standardOutput,
                               simwin::HANDLE standardInput, simwin::HANDLE standardError, const char* workingFolder);
    void ReadChildOutput(simwin::HANDLE readPipe);
    static uint32_t InputThreadProc(CConsoleRunner* runner);
    int32_t WaitForExitCode();

    simwin::HANDLE process = nullptr;
    simwin::HANDLE consoleInput = nullptr;
    simwin::HANDLE childInput = nullptr;
    std::atomic<bool> runInput{true};
    std::string output;
};

}  // namespace zarbdst
