// system() of the C run-time.
#include "simwin/crt.h"

#include "simwin/environment.h"
#include "simwin/files.h"
#include "simwin/handles.h"
#include "simwin/process.h"

#include <cerrno>

namespace simwin {

int crtSystem(const std::string& command) {
    const std::string comspec = getEnv("ComSpec").value_or("");
    const bool blank = comspec.find_first_of(" \t") != std::string::npos;
    const std::string interpreter = comspec.empty() ? std::string("cmd.exe") : blank ? "\"" + comspec + "\"" : comspec;
    // The interpreter shares our standard handles (console input included)
    // and our window: the command runs as if typed at this console.
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    if (!createProcessA(comspec.empty() ? nullptr : comspec.c_str(), interpreter + " /c " + command, true, 0, nullptr,
                        startup, &process)) {
        const DWORD error = getLastError();
        errno = error == ERROR_FILENAME_EXCED_RANGE ? E2BIG
                : error == ERROR_BAD_EXE_FORMAT     ? ENOEXEC
                : error == 8                        ? ENOMEM
                                                    : ENOENT;
        return -1;
    }
    const int callersErrno = errno;
    waitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (!getExitCodeProcess(process.hProcess, &code)) code = 0xFFFFFFFF;
    closeHandle(process.hProcess);
    closeHandle(process.hThread);
    errno = callersErrno;  // set only when the interpreter could not be started
    return static_cast<int>(code);
}

}  // namespace simwin
