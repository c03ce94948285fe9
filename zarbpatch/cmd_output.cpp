// GetCommandOutput over the simulated machine's pipes and standard handles.
#include "cmd_output.h"

#include "wait_with_events.h"
#include "zarbpatch_error.h"

#include "simwin/handles.h"
#include "simwin/oem.h"
#include "simwin/text.h"

namespace zarbpatch {
namespace {

// Every handle of one run, closed on every way out.
struct RunHandles {
    simwin::HANDLE read = nullptr;
    simwin::HANDLE write = nullptr;
    simwin::HANDLE secondWrite = nullptr;
    simwin::HANDLE process = nullptr;
    simwin::HANDLE thread = nullptr;

    RunHandles() = default;
    RunHandles(const RunHandles&) = delete;
    RunHandles& operator=(const RunHandles&) = delete;
    ~RunHandles() {
        for (simwin::HANDLE* h : {&read, &write, &secondWrite, &process, &thread}) close(*h);
    }
    static void close(simwin::HANDLE& h) {
        if (h) simwin::closeHandle(h);
        h = nullptr;
    }
};

}  // namespace

std::string GetCommandOutput(const std::string& commandLine, bool standardOutput, bool standardError, bool oem) {
    if (!standardOutput && !standardError) RaiseError(kErrInvalidCall);
    constexpr simwin::DWORD kBufferSize = 1024;

    RunHandles h;
    if (!simwin::createPipe(&h.read, &h.write, true, kBufferSize)) return {};
    // The child must not hold the read end, or the pipe never breaks.
    simwin::HANDLE privateRead = nullptr;
    if (!simwin::duplicateHandle(h.read, &privateRead, false,
                                 simwin::DUPLICATE_CLOSE_SOURCE | simwin::DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    h.read = privateRead;
    // Both streams into one pipe: the text comes back in the order written.
    if (standardOutput && standardError &&
        !simwin::duplicateHandle(h.write, &h.secondWrite, true, simwin::DUPLICATE_SAME_ACCESS)) {
        return {};
    }

    simwin::STARTUPINFOA startup;
    startup.dwFlags = simwin::STARTF_USESTDHANDLES | simwin::STARTF_USESHOWWINDOW;
    startup.wShowWindow = simwin::SW_HIDE;
    if (standardOutput && standardError) {
        startup.hStdOutput = h.write;
        startup.hStdError = h.secondWrite;
    } else if (standardOutput) {
        startup.hStdOutput = h.write;
    } else {
        startup.hStdError = h.write;
    }
    simwin::PROCESS_INFORMATION info;
    if (!simwin::createProcessA(nullptr, commandLine, true, 0, nullptr, startup, &info)) {
        return "Failed to create process, check the path of the command line.";
    }
    h.process = info.hProcess;
    h.thread = info.hThread;
    RunHandles::close(h.thread);
    // Our write ends go at once, so the pipe breaks when the child (and
    // whatever it passed its output to) is done writing.
    RunHandles::close(h.write);
    RunHandles::close(h.secondWrite);

    std::string bytes;
    WaitWithEvents([&] {
        char buffer[kBufferSize];
        simwin::DWORD read = 0;
        while (simwin::readFile(h.read, buffer, sizeof buffer, &read)) bytes.append(buffer, read);
    });
    // The program's end is not waited for; one that has ended is collected
    // so that it leaves nothing behind.
    simwin::DWORD code = 0;
    simwin::getExitCodeProcess(h.process, &code);
    return simwin::ansiToUtf8(oem ? simwin::oemToChar(bytes) : bytes);
}

}  // namespace zarbpatch
