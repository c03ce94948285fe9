#include "console_runner.h"

#include "simwin/console.h"
#include "simwin/debug_output.h"

#include <cstdio>
#include <system_error>
#include <thread>

namespace zarbdst {

namespace {

using simwin::DWORD;
using simwin::HANDLE;

// How long the exit-code wait waits at a time before it looks again.
constexpr DWORD kExitCodePollMs = 200;
// Output is read in pieces of this size.
constexpr DWORD kReadChunk = 256;

void closeReported(HANDLE& handle) {
    if (!simwin::closeHandle(handle)) CConsoleRunner::ReportApiError("CloseHandle");
    handle = nullptr;
}

}  // namespace

CConsoleRunner::~CConsoleRunner() {
    if (process != nullptr) simwin::closeHandle(process);
}

void CConsoleRunner::ReportApiError(const char* api) {
    const std::string message = simwin::formatSystemMessage(simwin::getLastError());
    // Bounded as the system's own 512-byte buffer: a longer report is cut.
    char report[512];
    std::snprintf(report, sizeof report, "ERROR: API    = %s.\n   error code = %d.\n   message    = %s.\n", api,
                  static_cast<int>(simwin::getLastError()), message.c_str());
    simwin::outputDebugStringA(report);
}

int32_t CConsoleRunner::Run(const std::string& commandLine, std::string* callerOutput, const char* workingFolder) {
    // The child's ends are inheritable; ours are made non-inheritable copies,
    // so the child holds nothing but its own ends.
    HANDLE outRead = nullptr, outWrite = nullptr, errWrite = nullptr;
    HANDLE inRead = nullptr, inWrite = nullptr;
    HANDLE outReadOwn = nullptr;
    if (!simwin::createPipe(&outRead, &outWrite, true)) ReportApiError("CreatePipe");
    if (!simwin::duplicateHandle(outWrite, &errWrite, true)) ReportApiError("DuplicateHandle");
    if (!simwin::createPipe(&inRead, &inWrite, true)) ReportApiError("CreatePipe");
    if (!simwin::duplicateHandle(outRead, &outReadOwn, false)) ReportApiError("DupliateHandle");
    if (!simwin::duplicateHandle(inWrite, &childInput, false)) ReportApiError("DupliateHandle");
    closeReported(outRead);
    closeReported(inWrite);

    consoleInput = simwin::getStdHandle(simwin::STD_INPUT_HANDLE);
    if (consoleInput == simwin::INVALID_HANDLE_VALUE) ReportApiError("GetStdHandle");

    if (LaunchChild(commandLine, outWrite, inRead, errWrite, workingFolder) == nullptr) {
        // Nothing ran: every handle of the run goes, the output stays.
        for (HANDLE* handle : {&outWrite, &inRead, &errWrite, &outReadOwn, &childInput}) {
            if (*handle != nullptr) simwin::closeHandle(*handle);
            *handle = nullptr;
        }
        return -1;
    }
    // Only the child holds its ends now, so the output pipe breaks when it
    // and whatever it started have closed theirs.
    closeReported(outWrite);
    closeReported(inRead);
    closeReported(errWrite);

    std::thread inputThread;
    try {
        inputThread = std::thread(InputThreadProc, this);
    } catch (const std::system_error&) {
        simwin::setLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
        ReportApiError("CreateThread");
    }

    output.clear();
    ReadChildOutput(outReadOwn);
    if (callerOutput != nullptr) *callerOutput = output;

    // Closing the console handle ends a console read the thread is waiting
    // in (the program's own standard input stays open).
    closeReported(consoleInput);
    runInput = false;
    if (inputThread.joinable()) inputThread.join();

    closeReported(outReadOwn);
    if (childInput != nullptr) closeReported(childInput);  // the thread did not run
    return WaitForExitCode();
}

HANDLE CConsoleRunner::LaunchChild(const std::string& commandLine, HANDLE standardOutput, HANDLE standardInput,
                                   HANDLE standardError, const char* workingFolder) {
    simwin::STARTUPINFOA startup;
    startup.dwFlags = simwin::STARTF_USESTDHANDLES | simwin::STARTF_USESHOWWINDOW;
    startup.wShowWindow = simwin::SW_HIDE;
    startup.hStdInput = standardInput;
    startup.hStdOutput = standardOutput;
    startup.hStdError = standardError;
    const char* folder = (workingFolder != nullptr && *workingFolder != '\0') ? workingFolder : nullptr;
    simwin::PROCESS_INFORMATION information;
    if (!simwin::createProcessA(nullptr, commandLine, true, 0, folder, startup, &information)) {
        char text[64];
        std::snprintf(text, sizeof text, "Shell CreateProc: %u", simwin::getLastError());
        simwin::outputDebugStringA(text);
        ReportApiError("CreateProcess");
        return nullptr;
    }
    process = information.hProcess;
    closeReported(information.hThread);
    return process;
}

void CConsoleRunner::ReadChildOutput(HANDLE readPipe) {
    // A read that keeps failing for another reason than the end of the
    // pipe is given up after a few tries, so reading always ends.
    int failures = 0;
    for (;;) {
        char buffer[kReadChunk];
        DWORD read = 0;
        if (!simwin::readFile(readPipe, buffer, sizeof buffer, &read)) {
            if (simwin::getLastError() == simwin::ERROR_BROKEN_PIPE) return;
            ReportApiError("ReadFile");
            if (++failures >= 3) return;
            continue;
        }
        failures = 0;
        output.append(buffer, read);
    }
}

uint32_t CConsoleRunner::InputThreadProc(CConsoleRunner* runner) {
    while (runner->runInput) {
        char character = 0;
        DWORD read = 0;
        if (!simwin::readConsoleA(runner->consoleInput, &character, 1, &read)) break;
        DWORD written = 0;
        if (!simwin::writeFile(runner->childInput, &character, read, &written)) {
            // The child no longer reads its input.
            if (simwin::getLastError() == simwin::ERROR_NO_DATA) break;
            ReportApiError("WriteFile");
        }
    }
    // No more input will come (no console, or it has ended): a child that
    // reads its input sees the end of it instead of waiting for ever.
    closeReported(runner->childInput);
    return 1;
}

int32_t CConsoleRunner::WaitForExitCode() {
    // The code is looked at every 200 ms while the child runs. A child whose
    // own code is STILL_ACTIVE is told apart by the wait, and a code that
    // cannot be read ends the wait too.
    DWORD code = simwin::STILL_ACTIVE;
    for (;;) {
        const DWORD waited = simwin::waitForSingleObject(process, kExitCodePollMs);
        if (waited == simwin::WAIT_FAILED) ReportApiError("WaitForSingleObject");
        if (!simwin::getExitCodeProcess(process, &code)) {
            ReportApiError("GetExitCodeProcess");
            return -1;
        }
        if (code != simwin::STILL_ACTIVE || waited != simwin::WAIT_TIMEOUT) break;
    }
    return static_cast<int32_t>(code);
}

}  // namespace zarbdst
