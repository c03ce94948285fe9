// GetCommandOutput over the simulated machine's process layer.
#include "cmd_output.h"

#include "wait_with_events.h"
#include "zarbpatch_error.h"

#include <simwin/oem.h>
#include <simwin/process.h>
#include <simwin/text.h>

namespace zarbpatch {

std::string GetCommandOutput(const std::string& commandLine, bool standardOutput, bool standardError, bool oem) {
    if (!standardOutput && !standardError) RaiseError(kErrInvalidCall);
    simwin::StartInfo start;
    start.commandLine = commandLine;
    start.hideConsole = true;
    start.captureOutput = true;
    simwin::ProcessResult result;
    WaitWithEvents([&] { result = simwin::createProcess(start); });
    if (!result.started) return "Failed to create process, check the path of the command line.";

    // A stream that was not asked for is dropped, as if it went nowhere.
    std::string bytes;
    if (standardOutput) bytes += result.standardOutput;
    if (standardError) bytes += result.standardError;
    return simwin::ansiToUtf8(oem ? simwin::oemToChar(bytes) : bytes);
}

}  // namespace zarbpatch
