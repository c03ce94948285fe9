// The simwin tool: `simwin <command> ...`, and under another name one of the
// stand-in system programs (cmd.exe, msiexec.exe, ...).
#include "file_commands.h"
#include "machine_commands.h"
#include "process_commands.h"
#include "ras_command.h"
#include "reg_command.h"
#include "standins.h"
#include "time_zone_tool.h"

#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: simwin <command> [arguments]\n"
    "\n"
    "Machine (SIMWIN_ROOT, default ~/.local/share/simwin):\n"
    "  init                         create the machine with its defaults\n"
    "  set NAME VALUE               change a setting (is64bit, elevated, ansi_codepage,\n"
    "                               oem_codepage, computer_name, user_name, clock, ticks)\n"
    "  get NAME                     print a setting\n"
    "  path tohost|towin PATH       map a Windows path to the host or back\n"
    "Registry:\n"
    "  reg query KEY [/v NAME | /ve] [/s] [/reg:32|/reg:64]\n"
    "  reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f] [/reg:32|/reg:64]\n"
    "  reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32|/reg:64]\n"
    "  reg import FILE [/reg:32|/reg:64]\n"
    "  reg export KEY FILE [/y] [/reg:32|/reg:64]\n"
    "Files and drives:\n"
    "  drive                        list the drives (letter, type, free bytes)\n"
    "  drive add L: fixed|removable|cdrom|remote|ramdisk [--free BYTES]\n"
    "  drive set L: --free BYTES|host   free space reported (host: the host's own)\n"
    "  drive remove L:              take a drive out (its files stay in drive_<l>/)\n"
    "  dir [/a] PATTERN             list as find-first does (/a: hidden and system too)\n"
    "  attrib [+h|-h] [+s|-s] [+r|-r] WINPATH   show or change attributes\n"
    "  mkpe WINPATH VERSION         write a small program file with that file version\n"
    "  filever WINPATH              print a program file's version\n"
    "  now                          print the local date and time (regional form)\n"
    "  ticks                        print GetTickCount\n"
    "Processes:\n"
    "  run [--cwd WINPATH] [--capture] -- \"COMMAND LINE\"\n"
    "  exit CODE                    end with a 32-bit exit code (for scripts)\n"
    "  eventlog | journal | uilog   list the event log, process journal, UI journal\n"
    "  debuglog [--clear]           print (or empty) the programs' debugger output\n"
    "  shutdowns                    list the restart and shutdown requests since the last reboot\n"
    "  reboot                       play a restart and the next logon (RunOnce)\n"
    "Services and COM classes:\n"
    "  service add NAME [--display TEXT] [--state running|stopped] [--delay MS] [--stuck]\n"
    "  service list\n"
    "  com add PROGID [--clsid {...}] [--server WINPATH] [NAME=VALUE ...]\n"
    "  console                      list the console windows of console programs\n"
    "Time zone:\n"
    "  tz [BEGIN END]               show or set the daylight saving time rule (HH:D:W:MM)\n"
    "RAS (dial-up):\n"
    "  ras add ENTRY [--result CODE] [--delay MS]\n"
    "  ras list | connections       the phonebook; the connections dialled\n";

std::string programName(const char* argv0) {
    std::string name = argv0 ? argv0 : "";
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = simwin::toLowerAscii(name);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n%s", message.c_str(), kUsage);
    return 1;
}

bool allOf(const std::string& s, bool (*ok)(char)) {
    for (const char c : s) {
        if (!ok(c)) return false;
    }
    return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Why VALUE cannot be the setting NAME ("" when it can). A value the
// machine would misread (is64bit "false" still reads as 64-bit, an unknown
// code page as 1252) is refused rather than taken silently.
std::string badSettingValue(const std::string& name, const std::string& value) {
    if (name == "is64bit" || name == "elevated") {
        return value == "0" || value == "1" ? "" : "must be 0 or 1";
    }
    if (name == "ansi_codepage" || name == "oem_codepage") {
        return value == "1252" || value == "437" ? "" : "must be 1252 or 437 (the code pages this machine knows)";
    }
    if (name == "clock") {
        // Empty: the host clock; else the ISO 8601 local time the log shows.
        const bool iso = value.size() == 19 && value[4] == '-' && value[7] == '-' && value[10] == 'T' &&
                         value[13] == ':' && value[16] == ':' &&
                         allOf(value.substr(0, 4) + value.substr(5, 2) + value.substr(8, 2) + value.substr(11, 2) +
                                   value.substr(14, 2) + value.substr(17, 2),
                               isDigit);
        return value.empty() || iso ? "" : "must be empty (the host clock) or YYYY-MM-DDTHH:MM:SS";
    }
    if (name == "ticks") {
        // Empty: the host's uptime; else the fixed GetTickCount value.
        const bool fits = value.size() <= 10 && allOf(value, isDigit) && (value.size() < 10 || value <= "4294967295");
        return fits ? "" : "must be empty (the host's uptime) or a number from 0 to 4294967295";
    }
    if (name == "computer_name" || name == "user_name") {
        // The user name is a folder name under C:\Users.
        const bool usable = !value.empty() && value != "." && value != ".." &&
                            value.find_first_of("\\/:*?\"<>|") == std::string::npos &&
                            allOf(value, [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
        return usable ? "" : "must be a name without \\ / : * ? \" < > | or control characters";
    }
    return "";
}

int runTool(const std::vector<std::string>& words) {
    if (words.empty()) return usageError("no command given.");
    const std::string command = simwin::toLowerAscii(words[0]);
    const std::vector<std::string> args(words.begin() + 1, words.end());

    if (command == "help" || command == "--help" || command == "-h" || command == "/?") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "init") {
        if (!args.empty()) return usageError("init takes no arguments.");
        simwin::initMachine();
        std::printf("%s\n", simwin::machineRoot().c_str());
        return 0;
    }
    // Every verb but `exit` (which scripts run often, and which needs no
    // machine) works on the machine: one that cannot be used is reported
    // before anything else happens, naming its database.
    if (command != "exit") simwin::machineDb();
    if (command == "set") {
        if (args.size() != 2) return usageError("usage: simwin set NAME VALUE");
        const std::string name = simwin::toLowerAscii(args[0]);
        // Only the machine's own settings: a misspelt name would otherwise
        // be stored, and the machine would go on as before without a word.
        if (name == "schema_version" || !simwin::getSetting(name)) {
            std::fprintf(stderr,
                         "ERROR: no setting named \"%s\" (is64bit, elevated, ansi_codepage, oem_codepage, "
                         "computer_name, user_name, clock, ticks).\n",
                         args[0].c_str());
            return 1;
        }
        const std::string why = badSettingValue(name, args[1]);
        if (!why.empty()) {
            std::fprintf(stderr, "ERROR: \"%s\" is not a value of %s: it %s.\n", args[1].c_str(), name.c_str(),
                         why.c_str());
            return 1;
        }
        simwin::setSetting(name, args[1]);
        return 0;
    }
    if (command == "get") {
        if (args.size() != 1) return usageError("usage: simwin get NAME");
        const auto value = simwin::getSetting(args[0]);
        if (!value) {
            std::fprintf(stderr, "ERROR: no setting named \"%s\".\n", args[0].c_str());
            return 1;
        }
        std::printf("%s\n", value->c_str());
        return 0;
    }
    if (command == "path") {
        if (args.size() != 2) return usageError("usage: simwin path tohost|towin PATH");
        const std::string direction = simwin::toLowerAscii(args[0]);
        std::string result;
        if (direction == "tohost") {
            result = simwin::toHostPath(args[1]);
        } else if (direction == "towin") {
            result = simwin::toWindowsPath(args[1]);
        } else {
            return usageError("path direction must be tohost or towin.");
        }
        if (result.empty()) {
            std::fprintf(stderr, "ERROR: \"%s\" has no %s form.\n", args[1].c_str(),
                         direction == "tohost" ? "host" : "Windows");
            return 1;
        }
        std::printf("%s\n", result.c_str());
        return 0;
    }
    if (command == "reg") return runRegCommand(args);
    if (command == "service") return runServiceCommand(args);
    if (command == "com") return runComCommand(args);
    if (command == "tz") return runTzCommand(args);
    if (isFileCommand(command)) return runFileCommand(command, args);
    if (command == "ras") return runRasCommand(args);
    if (command == "run" || command == "exit" || command == "eventlog" || command == "journal" || command == "reboot" ||
        command == "uilog" || command == "console" || command == "shutdowns" || command == "debuglog") {
        return runProcessCommand(command, args);
    }
    return usageError("unknown command \"" + words[0] + "\".");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = programName(argc > 0 ? argv[0] : nullptr);
    try {
        // Any name but our own is a stand-in system program (cmd.exe ...).
        if (name.rfind("simwin", 0) != 0) simwin::exitProcess(static_cast<simwin::DWORD>(runStandin(name, argc, argv)));
        std::vector<std::string> words(argv + 1, argv + argc);
        simwin::exitProcess(static_cast<simwin::DWORD>(runTool(words)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        simwin::exitProcess(1);
    }
}
