// ExecCmd over the simulated machine's process layer.
#include "shell_exe.h"

#include "wait_with_events.h"

#include "simwin/process.h"

namespace zarbpatch {

int32_t ExecCmd(const std::string& commandLine, const std::string& workingFolder) {
    simwin::StartInfo start;
    start.commandLine = commandLine;
    start.currentDirectory = workingFolder;
    start.hideConsole = false;
    start.wait = false;
    const simwin::ProcessResult started = simwin::createProcess(start);
    if (!started.started) return -1;
    simwin::DWORD code = 0;
    WaitWithEvents([&] { code = simwin::waitForProcess(started.pid); });
    return static_cast<int32_t>(code);
}

}  // namespace zarbpatch
