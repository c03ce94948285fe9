// eventcreate.exe and shutdown.exe.
#include "standins_internal.h"

#include "../src/process_internal.h"

#include "simwin/eventlog.h"
#include "simwin/logon.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace standins {

namespace {

std::vector<std::string> argumentsOf(const std::string& commandLine) {
    auto argv = simwin::commandLineToArgv(commandLine);
    if (!argv.empty()) argv.erase(argv.begin());
    return argv;
}

bool isSwitch(const std::string& arg) { return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-'); }

// --- eventcreate -----------------------------------------------------------

const char* const kEventcreateUsage =
    "EVENTCREATE [/S system [/U username [/P [password]]]] /ID eventid\n"
    "            [/L logname] [/SO srcname] /T type /D description\n"
    "\n"
    "  /T   ERROR, WARNING, INFORMATION or SUCCESS\n"
    "  /ID  event id, 1 to 1000\n"
    "  /L   APPLICATION or SYSTEM (default APPLICATION)\n"
    "  /SO  source (default EventCreate)\n"
    "  /D   description\n";

int eventcreateError(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\nType \"EVENTCREATE /?\" for usage.\n", message.c_str());
    return 1;
}

// --- shutdown --------------------------------------------------------------

constexpr int kInvalidParameter = 87;
constexpr int kNoShutdownInProgress = 1116;  // ERROR_NO_SHUTDOWN_IN_PROGRESS

const char* const kShutdownUsage =
    "Usage: shutdown [/r | /g | /s | /p | /a] [/f] [/t seconds] [/c \"comment\"] [/d [p|u:]xx:yy]\n"
    "  /r  restart          /s  shut down       /a  abort a pending restart or shutdown\n"
    "  /g  restart (and restart registered applications)   /p  shut down at once\n"
    "  /f  force programs to close   /t  delay in seconds (0-315360000)   /c  comment\n";

int shutdownUsageError(const std::string& message) {
    std::fprintf(stderr, "%s\n%s", message.c_str(), kShutdownUsage);
    return kInvalidParameter;
}

}  // namespace

bool isDigits(const std::string& text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int runEventcreate(const std::string& commandLine) {
    static const char* const kValueSwitches[] = {"T", "ID", "L", "SO", "D", "S", "U"};
    std::map<std::string, std::string> values;  // upper-case switch name -> value
    bool help = false;
    const auto args = argumentsOf(commandLine);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!isSwitch(arg)) return eventcreateError("Invalid argument/option - '" + arg + "'.");
        const std::string name = simwin::toUpperAscii(arg.substr(1));
        if (name == "?") {
            help = true;
            continue;
        }
        if (values.count(name)) {
            return eventcreateError("Invalid syntax. '/" + name + "' option is not allowed more than '1' time(s).");
        }
        if (name == "P") {
            // The password may be left out (the real tool would then ask for it).
            values[name] = (i + 1 < args.size() && !isSwitch(args[i + 1])) ? args[++i] : "";
            continue;
        }
        bool known = false;
        for (const char* s : kValueSwitches) known = known || name == s;
        if (!known) return eventcreateError("Invalid argument/option - '" + arg + "'.");
        if (i + 1 >= args.size()) return eventcreateError("Value expected for '/" + name + "'.");
        values[name] = args[++i];
    }
    if (help) {
        if (!values.empty()) return eventcreateError("Invalid syntax. '/?' cannot be combined with other options.");
        std::fputs(kEventcreateUsage, stdout);
        return 0;
    }
    for (const char* required : {"T", "ID", "D"}) {
        if (!values.count(required))
            return eventcreateError(std::string("Mandatory option '/") + required + "' is missing.");
    }

    const std::string type = simwin::toUpperAscii(values["T"]);
    if (type != "ERROR" && type != "WARNING" && type != "INFORMATION" && type != "SUCCESS") {
        return eventcreateError("Invalid value '" + values["T"] +
                                "' for option '/T'. Valid values are ERROR, WARNING, INFORMATION and SUCCESS.");
    }
    const std::string& idText = values["ID"];
    const long long id = isDigits(idText, 10) ? std::stoll(idText) : 0;
    if (id < 1 || id > 1000) {
        return eventcreateError("Invalid value '" + idText + "' for option '/ID'. Valid range is 1 - 1000.");
    }
    std::string log = "Application";
    if (values.count("L")) {
        const std::string l = simwin::toUpperAscii(values["L"]);
        if (l == "APPLICATION") {
            log = "Application";
        } else if (l == "SYSTEM") {
            log = "System";
        } else {
            return eventcreateError("Invalid value '" + values["L"] +
                                    "' for option '/L'. Valid values are APPLICATION and SYSTEM.");
        }
    }
    std::string source = "EventCreate";
    if (values.count("SO")) {
        if (values["SO"].empty()) return eventcreateError("Invalid value '' for option '/SO'.");
        source = values["SO"];
    }

    simwin::reportEvent(log, source, type, static_cast<int>(id), values["D"]);
    std::printf("SUCCESS: An event of type '%s' was created in the '%s' log with '%s' as the source.\n", type.c_str(),
                log.c_str(), source.c_str());
    return 0;
}

int runShutdown(const std::string& commandLine) {
    const auto args = argumentsOf(commandLine);
    if (args.empty()) {
        std::fputs(kShutdownUsage, stdout);
        return 0;
    }
    std::optional<std::string> action;  // "r", "g", "s", "p", "a"
    std::string comment;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!isSwitch(arg)) return shutdownUsageError("Invalid argument: " + arg);
        const std::string s = simwin::toLowerAscii(arg.substr(1));
        if (s == "?") {
            std::fputs(kShutdownUsage, stdout);
            return 0;
        }
        if (s == "r" || s == "g" || s == "s" || s == "p" || s == "a") {
            if (action) return shutdownUsageError("Only one of /r, /g, /s, /p and /a may be given.");
            action = s;
        } else if (s == "f") {
            // Forcing programs to close changes nothing here.
        } else if (s == "t" || s == "c" || s == "d" || s == "m") {
            if (i + 1 >= args.size()) return shutdownUsageError("/" + s + " needs a value.");
            const std::string& value = args[++i];
            if (s == "t" && (!isDigits(value, 10) || std::stoll(value) > 315360000)) {
                return shutdownUsageError("Invalid delay: " + value);
            }
            if (s == "c") comment = value;
        } else {
            return shutdownUsageError("Invalid argument: " + arg);
        }
    }
    if (!action) return shutdownUsageError("Give one of /r, /g, /s, /p or /a.");
    if (*action == "a") {
        if (simwin::cancelRestart()) return 0;
        std::fprintf(stderr, "Unable to abort the system shutdown because no shutdown was in progress.(%d)\n",
                     kNoShutdownInProgress);
        return kNoShutdownInProgress;
    }
    const std::string kind = (*action == "r" || *action == "g") ? "restart" : "shutdown";
    simwin::requestRestart(kind, comment.empty() ? "shutdown.exe" : "shutdown.exe: " + comment);
    return 0;
}

}  // namespace standins
