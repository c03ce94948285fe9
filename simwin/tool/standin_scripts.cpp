// msiexec.exe, cscript.exe and powershell.exe: each runs the package or
// script it is given as a program (a test package is a script with its run
// bit) and passes that program's exit code on.
#include "standins_internal.h"

#include "../src/process_internal.h"

#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace standins {

namespace {

using simwin::DWORD;
namespace detail = simwin::detail;

std::vector<detail::ArgToken> argumentTokens(const std::string& commandLine) {
    size_t rest = 0;
    detail::readProgramToken(commandLine, &rest);
    return detail::readArguments(commandLine, rest);
}

// Starts a file found by full path as a program, with the raw argument text
// that followed its name. Returns the result of createProcess.
simwin::ProcessResult runFile(const std::string& fullPath, const std::string& rawArguments) {
    simwin::StartInfo info;
    info.applicationName = fullPath;
    info.commandLine = "\"" + fullPath + "\"" + rawArguments;
    std::fflush(nullptr);
    return simwin::createProcess(info);
}

std::string lowerSwitch(const std::string& arg) {
    size_t skip = 0;
    while (skip < arg.size() && (arg[skip] == '/' || arg[skip] == '-')) ++skip;
    return simwin::toLowerAscii(arg.substr(skip));
}

// --- msiexec -------------------------------------------------------------

constexpr int kMsiPackageOpenFailed = 1619;  // ERROR_INSTALL_PACKAGE_OPEN_FAILED
constexpr int kMsiPackageInvalid = 1620;     // ERROR_INSTALL_PACKAGE_INVALID
constexpr int kMsiUnknownProduct = 1605;     // ERROR_UNKNOWN_PRODUCT
constexpr int kMsiBadCommandLine = 1639;     // ERROR_INVALID_COMMAND_LINE

const char* const kMsiUsage =
    "Usage: msiexec /i | /x | /p | /update PACKAGE [options] [PROPERTY=VALUE ...]\n"
    "  /i PACKAGE        install        /x PACKAGE   remove\n"
    "  /p PATCH          apply a patch  /update PATCHES\n"
    "  /q[n|b|r|f], /quiet, /passive    user interface level\n"
    "  /norestart, /forcerestart, /promptrestart\n"
    "  /l[*][v...] LOGFILE, /log LOGFILE\n";

int msiUsageError(const std::string& what) {
    std::fprintf(stderr, "msiexec: %s\n%s", what.c_str(), kMsiUsage);
    return kMsiBadCommandLine;
}

bool isUiLevel(const std::string& s) {
    if (s == "quiet" || s == "passive") return true;
    if (s.empty() || s[0] != 'q' || s.size() > 3) return false;
    for (size_t i = 1; i < s.size(); ++i) {
        if (std::string("nbrf+-").find(s[i]) == std::string::npos) return false;
    }
    return true;
}

bool isLogSwitch(const std::string& s) {
    if (s == "log") return true;
    if (s.empty() || s[0] != 'l') return false;
    for (size_t i = 1; i < s.size(); ++i) {
        if (std::string("iwearucmopvx+!*").find(s[i]) == std::string::npos) return false;
    }
    return true;
}

// --- powershell ----------------------------------------------------------

// -File with a missing script ends PowerShell with this code.
constexpr DWORD kPowershellNoFile = 0xFFFD0000;

struct PsParameter {
    const char* name;
    bool takesValue;
};
const PsParameter kPsParameters[] = {
    {"file", true},        {"command", true},         {"executionpolicy", true},
    {"noprofile", false},  {"noninteractive", false}, {"nologo", false},
    {"noexit", false},     {"inputformat", true},     {"outputformat", true},
    {"windowstyle", true}, {"version", true},         {"sta", false},
    {"mta", false},        {"encodedcommand", true},  {"configurationname", true},
};

// The parameter a switch names: its usual short forms, or an unambiguous
// beginning of a name. Null when it names none.
const PsParameter* findPsParameter(const std::string& name) {
    static const struct {
        const char* alias;
        const char* name;
    } aliases[] = {{"ep", "executionpolicy"},  {"ex", "executionpolicy"}, {"nop", "noprofile"},
                   {"noni", "noninteractive"}, {"c", "command"},          {"f", "file"},
                   {"w", "windowstyle"},       {"e", "encodedcommand"},   {"ec", "encodedcommand"}};
    std::string wanted = name;
    for (const auto& a : aliases) {
        if (wanted == a.alias) wanted = a.name;
    }
    const PsParameter* found = nullptr;
    for (const auto& p : kPsParameters) {
        const std::string full = p.name;
        if (full == wanted) return &p;
        if (full.compare(0, wanted.size(), wanted) == 0) {
            if (found) return nullptr;  // ambiguous
            found = &p;
        }
    }
    return found;
}

}  // namespace

int runMsiexec(const std::string& commandLine) {
    const auto tokens = argumentTokens(commandLine);
    std::string action;
    std::string package;
    std::vector<std::string> passOn;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& arg = tokens[i].value;
        const bool isSwitch = !arg.empty() && (arg[0] == '/' || arg[0] == '-');
        if (!isSwitch) {
            if (arg.find('=') != std::string::npos) {
                passOn.push_back(arg);  // PROPERTY=VALUE
                continue;
            }
            return msiUsageError("unexpected argument \"" + arg + "\".");
        }
        const std::string s = lowerSwitch(arg);
        if (s == "?" || s == "h" || s == "help") {
            std::fputs(kMsiUsage, stdout);
            return 0;
        }
        if (s == "i" || s == "package" || s == "x" || s == "uninstall" || s == "p" || s == "update" || s == "a") {
            if (!action.empty()) return msiUsageError("only one of /i, /x, /p, /update may be given.");
            if (i + 1 >= tokens.size()) return msiUsageError("\"" + arg + "\" needs a package.");
            action = s;
            package = tokens[++i].value;
            continue;
        }
        if (isUiLevel(s) || s == "norestart" || s == "forcerestart" || s == "promptrestart") {
            passOn.push_back(arg);
            continue;
        }
        if (isLogSwitch(s)) {
            if (i + 1 >= tokens.size()) return msiUsageError("\"" + arg + "\" needs a log file.");
            passOn.push_back(arg);
            passOn.push_back(tokens[++i].value);
            continue;
        }
        return msiUsageError("unknown option \"" + arg + "\".");
    }
    if (action.empty()) return msiUsageError("no package given.");
    if ((action == "x" || action == "uninstall") && !package.empty() && package[0] == '{') {
        std::fprintf(stderr, "This action is only valid for products that are currently installed.\n");
        return kMsiUnknownProduct;
    }

    const std::string full = simwin::getFullPathName(package);
    if (detail::classifyPath(full) != detail::PathKind::File) {
        std::fprintf(stderr,
                     "This installation package could not be opened. Verify that the package exists and that you "
                     "can access it.\n");
        return kMsiPackageOpenFailed;
    }
    std::string arguments;
    for (const auto& p : passOn) arguments += " " + simwin::quoteArgument(p);
    const auto result = runFile(full, arguments);
    if (!result.started) {
        std::fprintf(stderr, "This installation package could not be opened: %s\n",
                     detail::windowsErrorText(result.error).c_str());
        return result.error == simwin::ERROR_BAD_EXE_FORMAT ? kMsiPackageInvalid : kMsiPackageOpenFailed;
    }
    return static_cast<int>(result.exitCode);
}

int runCscript(const std::string& commandLine) {
    const auto tokens = argumentTokens(commandLine);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& arg = tokens[i].value;
        if (arg.rfind("//", 0) == 0) {
            if (arg == "//?") {
                std::puts("Usage: cscript [//nologo] [//B] [//T:nn] ... SCRIPT [arguments]");
                return 0;
            }
            continue;  // host options (//nologo, //B, //T:nn, //E:engine ...) change nothing here
        }
        const std::string full = simwin::getFullPathName(arg);
        if (detail::classifyPath(full) != detail::PathKind::File) {
            std::printf("Input Error: Can not find script file \"%s\".\n", full.c_str());
            return 1;
        }
        const auto result = runFile(full, commandLine.substr(tokens[i].end));
        if (!result.started) {
            std::fprintf(stderr, "CScript Error: cannot run \"%s\": %s\n", full.c_str(),
                         detail::windowsErrorText(result.error).c_str());
            return 1;
        }
        return static_cast<int>(result.exitCode);
    }
    std::fprintf(stderr, "Usage: cscript [//nologo] [//B] SCRIPT [arguments]\n");
    return 1;
}

int runPowershell(const std::string& commandLine) {
    const auto tokens = argumentTokens(commandLine);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& arg = tokens[i].value;
        const bool isSwitch = arg.size() > 1 && (arg[0] == '-' || arg[0] == '/');
        if (!isSwitch) {
            // Bare words are the command, as -Command takes them.
            std::string text;
            for (size_t k = i; k < tokens.size(); ++k) text += (k > i ? " " : "") + tokens[k].value;
            return runPowershellCommand(text);
        }
        const PsParameter* p = findPsParameter(lowerSwitch(arg));
        if (!p) {
            std::fprintf(stderr, "The command-line parameter '%s' is not recognized.\n", arg.c_str());
            return 1;
        }
        const std::string name = p->name;
        if (name == "command") {
            std::string text;
            for (size_t k = i + 1; k < tokens.size(); ++k) text += (k > i + 1 ? " " : "") + tokens[k].value;
            return runPowershellCommand(text);
        }
        if (name == "file") {
            if (i + 1 >= tokens.size()) {
                std::fprintf(stderr, "Missing the argument to the -File parameter.\n");
                return static_cast<int>(kPowershellNoFile);
            }
            const std::string full = simwin::getFullPathName(tokens[i + 1].value);
            if (detail::classifyPath(full) != detail::PathKind::File) {
                std::fprintf(stderr,
                             "The argument '%s' to the -File parameter does not exist. Provide the path to an "
                             "existing '.ps1' file as an argument to the -File parameter.\n",
                             tokens[i + 1].value.c_str());
                return static_cast<int>(kPowershellNoFile);
            }
            const auto result = runFile(full, commandLine.substr(tokens[i + 1].end));
            if (!result.started) {
                std::fprintf(stderr, "Cannot run \"%s\": %s\n", full.c_str(),
                             detail::windowsErrorText(result.error).c_str());
                return 1;
            }
            return static_cast<int>(result.exitCode);
        }
        if (name == "encodedcommand") {
            std::fprintf(stderr, "-EncodedCommand is not available on this machine.\n");
            return 1;
        }
        if (p->takesValue) ++i;
    }
    std::fprintf(stderr, "This powershell.exe runs -File SCRIPT or -Command TEXT only.\n");
    return 1;
}

}  // namespace standins
