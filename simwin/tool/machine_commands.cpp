// `simwin service add|list` and `simwin com add`.
//
// service list prints one service a line, fields separated by tabs: name,
// state (sc.exe's names: RUNNING, STOP_PENDING, ...), start type
// (AUTO_START, DEMAND_START, DISABLED, ...), delay in milliseconds, stuck
// (0/1), display name.
// com add prints the class's CLSID.
#include "machine_commands.h"

#include "../src/process_internal.h"

#include "simwin/com.h"
#include "simwin/files.h"
#include "simwin/services.h"
#include "simwin/text.h"

#include <cstdio>

namespace {

const char* const kServiceUsage =
    "usage: simwin service add NAME [--display TEXT] [--state running|stopped] [--delay MS] [--stuck]\n"
    "       simwin service list\n";
const char* const kComUsage = "usage: simwin com add PROGID [--clsid {...}] [--server WINPATH] [NAME=VALUE ...]\n";

int usageError(const std::string& message, const char* usage) {
    std::fprintf(stderr, "ERROR: %s\n%s", message.c_str(), usage);
    return 1;
}

int windowsError(const std::string& what, uint32_t error) {
    std::fprintf(stderr, "ERROR: %s: %s (%u)\n", what.c_str(), simwin::detail::windowsErrorText(error).c_str(), error);
    return 1;
}

// A delay in milliseconds: digits only, at most a day.
bool parseDelay(const std::string& text, uint32_t* ms) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 86400000) return false;
    *ms = value;
    return true;
}

int serviceAdd(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty() || args[0][0] == '-')
        return usageError("service add needs a NAME.", kServiceUsage);
    simwin::ServiceDefinition d;
    d.name = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool hasValue = i + 1 < args.size();
        if (option == "--display" && hasValue) {
            d.displayName = args[++i];
        } else if (option == "--state" && hasValue) {
            const std::string state = simwin::toLowerAscii(args[++i]);
            if (state != "running" && state != "stopped") {
                return usageError("--state must be running or stopped, not \"" + args[i] + "\".", kServiceUsage);
            }
            d.running = state == "running";
        } else if (option == "--delay" && hasValue) {
            if (!parseDelay(args[++i], &d.delayMs)) {
                return usageError("--delay must be milliseconds from 0 to 86400000, not \"" + args[i] + "\".",
                                  kServiceUsage);
            }
        } else if (option == "--stuck") {
            d.stuck = true;
        } else if (option == "--display" || option == "--state" || option == "--delay") {
            return usageError(option + " needs a value.", kServiceUsage);
        } else {
            return usageError("unknown argument \"" + option + "\".", kServiceUsage);
        }
    }
    const uint32_t error = simwin::installService(d);
    if (error == simwin::ERROR_INVALID_NAME) {
        return usageError("\"" + d.name + "\" is not a service name (no \\ or /, at most 256 characters).",
                          kServiceUsage);
    }
    if (error != 0) return windowsError("cannot add the service \"" + d.name + "\"", error);
    return 0;
}

int serviceList(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("service list takes no arguments.", kServiceUsage);
    for (const auto& s : simwin::listServices()) {
        std::printf("%s\t%s\t%s\t%u\t%d\t%s\n", s.name.c_str(), simwin::serviceStateName(s.state).c_str(),
                    simwin::serviceStartTypeName(s.startType).c_str(), s.delayMs, s.stuck ? 1 : 0,
                    s.displayName.c_str());
    }
    return 0;
}

}  // namespace

int runServiceCommand(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("service needs add or list.", kServiceUsage);
    const std::string verb = simwin::toLowerAscii(args[0]);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (verb == "add") return serviceAdd(rest);
    if (verb == "list") return serviceList(rest);
    return usageError("unknown service command \"" + args[0] + "\".", kServiceUsage);
}

int runComCommand(const std::vector<std::string>& args) {
    if (args.empty() || simwin::toLowerAscii(args[0]) != "add") return usageError("com needs add.", kComUsage);
    if (args.size() < 2 || args[1].empty() || args[1][0] == '-')
        return usageError("com add needs a PROGID.", kComUsage);
    simwin::ComClassRegistration r;
    r.progId = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "--clsid" || arg == "--server") && i + 1 < args.size()) {
            (arg == "--clsid" ? r.clsid : r.server) = args[++i];
            continue;
        }
        if (arg == "--clsid" || arg == "--server") return usageError(arg + " needs a value.", kComUsage);
        const size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 || eq == std::string::npos || eq == 0) {
            return usageError("unknown argument \"" + arg + "\" (properties are NAME=VALUE).", kComUsage);
        }
        r.properties[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    if (!r.clsid.empty()) {
        simwin::Clsid parsed;
        if (simwin::clsidFromString(r.clsid, &parsed) != simwin::S_OK) {
            return usageError("\"" + r.clsid + "\" is not a CLSID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}).",
                              kComUsage);
        }
    }
    if (r.progId.find('\\') != std::string::npos) {
        return usageError("\"" + r.progId + "\" is not a ProgID (no backslash).", kComUsage);
    }
    std::string clsid;
    const uint32_t error = simwin::registerComClass(r, &clsid);
    if (error != 0) return windowsError("cannot register \"" + r.progId + "\"", error);
    std::printf("%s\n", clsid.c_str());
    return 0;
}
