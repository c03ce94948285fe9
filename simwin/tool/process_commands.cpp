// The simwin tool's process commands: run, exit, eventlog, journal, reboot,
// uilog, console, shutdowns, debuglog.
//
// `run` prints the child's exit code (signed decimal, as %ERRORLEVEL% shows
// it) as the last line of its output and ends with that full code; a program
// that cannot be started gives "cannot start: error N (text)" on stderr, "-1"
// on stdout and the exit code -1.
//
// Listings print one entry a line, fields separated by tabs:
//   eventlog: time, source, type, event id, text
//   journal:  id, time, parent, view, redirection (0/1), exit code (or
//             "running", or "error N" for a start that failed, or "ended by
//             restart" for one that `simwin reboot` ended), program,
//             working folder, command line, console ("hidden" when started
//             with CREATE_NO_WINDOW or SW_HIDE, else "shown")
//   uilog:    id, time, program, class, title, answer, message, controls
//   console:  id, time, program, shown or hidden, time of the last change
//             (empty when none), command line
//   shutdowns: time, kind (restart, shutdown, logoff), requested by; the
//             requests since the last reboot, oldest first
// debuglog prints the debugger output of the machine's programs as they
// wrote it (simwin/debug_output.h: SIMWIN_DEBUG_LOG, else debug.log in the
// machine folder), nothing when there is none; --clear empties it.
// Inside a field a line feed is written "\n", a carriage return "\r", a tab
// "\t", and a backslash that would otherwise read as one of these (or as
// another backslash pair) is doubled; every other backslash stays as it is,
// so Windows paths read naturally ("C:\QVN\x" stays, "C:\new" becomes
// "C:\\new").
#include "process_commands.h"

#include "../src/process_internal.h"

#include "simwin/console.h"
#include "simwin/debug_output.h"
#include "simwin/eventlog.h"
#include "simwin/logon.h"
#include "simwin/process.h"
#include "simwin/shutdown.h"
#include "simwin/text.h"
#include "simwin/uijournal.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using simwin::DWORD;
namespace detail = simwin::detail;

const char* const kRunUsage = "usage: simwin run [--cwd WINPATH] [--capture] -- \"COMMAND LINE\"\n";

int usageError(const std::string& message, const char* usage) {
    std::fprintf(stderr, "ERROR: %s\n%s", message.c_str(), usage);
    return 1;
}

std::string field(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            out += (next == 'n' || next == 'r' || next == 't' || next == '\\') ? "\\\\" : "\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string signedCode(DWORD code) { return std::to_string(static_cast<int32_t>(code)); }

// The command line after "--" exactly as our starter wrote it, when we were
// started through createProcess; otherwise the words joined by blanks.
std::string commandLineAfterSeparator(const std::vector<std::string>& args, size_t separator) {
    if (const auto raw = detail::commandLineFromStarter()) {
        const std::string& line = *raw;
        size_t rest = 0;
        detail::readProgramToken(line, &rest);
        const auto tokens = detail::readArguments(line, rest);
        bool ours = tokens.size() == args.size() + 1 && simwin::iequals(tokens[0].value, "run");
        for (size_t i = 0; ours && i < args.size(); ++i) ours = tokens[i + 1].value == args[i];
        if (ours) {
            size_t begin = tokens[separator + 1].end;
            while (begin < line.size() && detail::isBlank(line[begin])) ++begin;
            return line.substr(begin);
        }
    }
    std::string joined;
    for (size_t i = separator + 1; i < args.size(); ++i) joined += (joined.empty() ? "" : " ") + args[i];
    return joined;
}

int runCommand(const std::vector<std::string>& args) {
    simwin::StartInfo info;
    size_t separator = args.size();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            separator = i;
            break;
        }
        if (args[i] == "--cwd") {
            if (i + 1 >= args.size()) return usageError("--cwd needs a folder.", kRunUsage);
            info.currentDirectory = args[++i];
        } else if (args[i] == "--capture") {
            info.captureOutput = true;
        } else {
            return usageError("unknown option \"" + args[i] + "\" (the command line follows \"--\").", kRunUsage);
        }
    }
    if (separator >= args.size()) return usageError("no \"--\" before the command line.", kRunUsage);
    info.commandLine = commandLineAfterSeparator(args, separator);
    if (info.commandLine.empty()) return usageError("empty command line.", kRunUsage);

    std::fflush(nullptr);
    const auto result = simwin::createProcess(info);
    if (!result.started) {
        std::fprintf(stderr, "cannot start: error %u (%s)\n", result.error,
                     detail::windowsErrorText(result.error).c_str());
        std::printf("-1\n");
        return -1;
    }
    if (info.captureOutput) {
        std::fwrite(result.standardOutput.data(), 1, result.standardOutput.size(), stdout);
        if (!result.standardOutput.empty() && result.standardOutput.back() != '\n') std::fputc('\n', stdout);
        std::fwrite(result.standardError.data(), 1, result.standardError.size(), stderr);
    }
    std::printf("%s\n", signedCode(result.exitCode).c_str());
    return static_cast<int>(result.exitCode);
}

int exitCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("usage: simwin exit CODE", "");
    const std::string& text = args[0];
    std::optional<DWORD> code;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text.size() <= 10) {
        DWORD value = 0;
        bool ok = true;
        for (size_t i = 2; i < text.size() && ok; ++i) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            ok = digit >= 0;
            value = value * 16 + static_cast<DWORD>(ok ? digit : 0);
        }
        if (ok) code = value;
    } else {
        code = detail::parseExitCodeText(text);
    }
    if (!code) {
        std::fprintf(stderr, "ERROR: \"%s\" is not an exit code (decimal, negative, or 0x hexadecimal).\n",
                     text.c_str());
        return 1;
    }
    return static_cast<int>(*code);
}

int eventlogCommand(const std::vector<std::string>& args) {
    const char* usage = "usage: simwin eventlog [/so SOURCE] | --clear\n";
    std::optional<std::string> source;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string a = simwin::toLowerAscii(args[i]);
        if (a == "/so" || a == "--source") {
            if (i + 1 >= args.size()) return usageError("/so needs a source.", usage);
            source = args[++i];
        } else if (a == "--clear" && args.size() == 1) {
            simwin::clearEventLog();
            return 0;
        } else {
            return usageError("unknown argument \"" + args[i] + "\".", usage);
        }
    }
    for (const auto& e : simwin::readEventLog(source)) {
        std::printf("%s\t%s\t%s\t%d\t%s\n", field(e.time).c_str(), field(e.source).c_str(), field(e.type).c_str(),
                    e.eventId, field(e.text).c_str());
    }
    return 0;
}

int journalCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("journal takes no arguments.", "");
    for (const auto& e : simwin::readProcessJournal()) {
        std::string outcome;
        if (!e.started) {
            outcome = "error " + std::to_string(e.error);
        } else if (e.endedByRestart) {
            outcome = "ended by restart";
        } else if (e.exitCode < 0) {
            outcome = "running";
        } else {
            outcome = signedCode(static_cast<DWORD>(e.exitCode));
        }
        std::printf("%lld\t%s\t%s\t%s\t%d\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(e.id), field(e.time).c_str(),
                    field(e.parent).c_str(), field(e.view).c_str(), e.redirection ? 1 : 0, outcome.c_str(),
                    field(e.programPath).c_str(), field(e.workingDirectory).c_str(), field(e.commandLine).c_str(),
                    e.consoleHidden ? "hidden" : "shown");
    }
    return 0;
}

int uilogCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("uilog takes no arguments.", "");
    for (const auto& e : simwin::readUiJournal()) {
        std::printf("%lld\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(e.id), field(e.time).c_str(),
                    field(e.program).c_str(), field(e.dialogClass).c_str(), field(e.title).c_str(),
                    field(e.answer).c_str(), field(e.message).c_str(), field(e.controls).c_str());
    }
    return 0;
}

int debuglogCommand(const std::vector<std::string>& args) {
    const char* usage = "usage: simwin debuglog [--clear]\n";
    const std::string path = simwin::debugLogPath();
    if (args.size() == 1 && simwin::toLowerAscii(args[0]) == "--clear") {
        if (::truncate(path.c_str(), 0) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "ERROR: cannot empty %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (!args.empty()) return usageError("unknown argument \"" + args[0] + "\".", usage);
    std::FILE* log = std::fopen(path.c_str(), "rb");
    if (!log) {
        if (errno == ENOENT) return 0;  // nothing was ever reported
        std::fprintf(stderr, "ERROR: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0) std::fwrite(buffer, 1, n, stdout);
    std::fclose(log);
    return 0;
}

int consoleCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("console takes no arguments.", "");
    for (const auto& e : simwin::readConsoleWindows()) {
        std::printf("%lld\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(e.id), field(e.time).c_str(),
                    field(e.program).c_str(), e.visible ? "shown" : "hidden", field(e.changed).c_str(),
                    field(e.commandLine).c_str());
    }
    return 0;
}

int shutdownsCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("shutdowns takes no arguments.", "");
    for (const auto& r : simwin::shutdownRequests()) {
        std::printf("%s\t%s\t%s\n", field(r.time).c_str(), field(r.kind).c_str(), field(r.requestedBy).c_str());
    }
    return 0;
}

int rebootCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("reboot takes no arguments.", "");
    std::vector<simwin::LogonCommand> ran;
    std::fflush(nullptr);
    simwin::rebootMachine(&ran);
    for (const auto& c : ran) {
        if (c.result.started) {
            std::printf("%s\\%s: %s -> exit code %s\n", c.key.c_str(), c.valueName.c_str(), c.commandLine.c_str(),
                        signedCode(c.result.exitCode).c_str());
        } else {
            std::printf("%s\\%s: %s -> cannot start: error %u (%s)\n", c.key.c_str(), c.valueName.c_str(),
                        c.commandLine.c_str(), c.result.error, detail::windowsErrorText(c.result.error).c_str());
        }
    }
    std::printf("Logon ran %zu command%s.\n", ran.size(), ran.size() == 1 ? "" : "s");
    return 0;
}

}  // namespace

int runProcessCommand(const std::string& command, const std::vector<std::string>& args) {
    if (command == "run") return runCommand(args);
    if (command == "exit") return exitCommand(args);
    if (command == "eventlog") return eventlogCommand(args);
    if (command == "journal") return journalCommand(args);
    if (command == "uilog") return uilogCommand(args);
    if (command == "reboot") return rebootCommand(args);
    if (command == "console") return consoleCommand(args);
    if (command == "debuglog") return debuglogCommand(args);
    if (command == "shutdowns") return shutdownsCommand(args);
    std::fprintf(stderr, "ERROR: unknown command \"%s\".\n", command.c_str());
    return 1;
}
