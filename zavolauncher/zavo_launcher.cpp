#include "zavo_launcher.h"

#include "simwin/console.h"
#include "simwin/crt.h"
#include "simwin/final_path.h"
#include "simwin/paths.h"

#include <cerrno>

namespace zavolauncher {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string ArgumentText(const std::string& commandLine) {
    size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        const size_t close = commandLine.find('"', 1);
        i = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
    }
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    return commandLine.substr(i);
}

std::string BuildCommand(const std::string& argumentText) { return "runVoridadAdar.bat " + argumentText; }

bool WantsHiddenConsole(const std::string& command) {
    return command.find(" -l ") != std::string::npos || command.find(" --log ") != std::string::npos;
}

std::string RemoveFileSpec(const std::string& path) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return path;
    // The root keeps its backslash.
    if (slash == 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

int RunLauncher(const std::string& commandLine) {
    // The folder the program file really lies in, also when it was started
    // through a link or from another drive.
    const std::string module = simwin::getModuleFileName();
    const std::string real = simwin::getFinalPathName(module);
    simwin::setCurrentDirectory(RemoveFileSpec(real.empty() ? module : real));

    const std::string command = BuildCommand(ArgumentText(commandLine));
    if (WantsHiddenConsole(command)) simwin::showWindow(simwin::getConsoleWindow(), simwin::SW_HIDE);
    // system() tells a command interpreter that could not be started from
    // one that ended with -1 only through errno.
    errno = 0;
    return simwin::crtSystem(command);
}

}  // namespace zavolauncher
