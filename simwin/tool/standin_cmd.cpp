// cmd.exe: `/c COMMAND` (and `/k`, taken as `/c`). Batch files run as sh
// scripts; other programs start through the process layer.
//
// What it does with the text after /c:
// - cmd's quote rule: when the text begins with a quote, the quotes are kept
//   only if there is no /s, the text holds exactly two quotes, nothing of
//   &<>()@^| stands between them, there is a blank between them and they
//   enclose the name of an existing program file; otherwise the first quote
//   and the last quote of the text are removed.
// - Operators, as cmd reads them outside quotes: "a & b" runs both, "a && b"
//   runs b when a succeeded (exit code 0), "a || b" when it failed, "a | b"
//   feeds a's output to b; "< file", "> file", ">> file", "2> file", "2>&1"
//   redirect. "^" takes the next character literally (and goes). A quote
//   opens or closes a quoted part (a "^"-escaped one does neither), inside
//   which all of these are plain text.
// - Each command is its first word (quotes group blanks into it). "exit N",
//   "exit /b N" and "echo TEXT" are understood; anything else is looked for
//   as cmd looks for it: the current folder, then PATH (then the Windows
//   folders, which a Windows PATH always holds), trying the PATHEXT
//   extensions; a name that has an extension is tried as it is first, one
//   without is tried bare last (a host program with its run bit runs as a
//   program).
// - A .bat or .cmd file runs with /bin/sh; its arguments are the rest of the
//   command split by the command-line rules of commandLineToArgv (so a
//   quoted argument arrives without its quotes), given to the script as
//   "$@". The script's exit status is cmd's exit code; `simwin exit N` in
//   the script gives the full 32-bit code.
// - Any other file starts through createProcess with the command text as its
//   command line; its exit code is passed on.
// - The command after /c (from its first non-blank character to the end of
//   the line, quotes included) holds at most 8,191 characters (UTF-16 code
//   units); a longer one is refused with "The command line is too long."
//   and exit code 1, and nothing runs.
// %NAME% references are not expanded, and other built-in commands are not
// known.
#include "standins_internal.h"

#include "../src/process_internal.h"

#include "simwin/environment.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace standins {

namespace {

using simwin::DWORD;
namespace detail = simwin::detail;

constexpr int kNotRecognized = 9009;
constexpr size_t kMaxCommandChars = 8191;
// What "< FILE" feeds a command at most: the file is read whole before the
// command starts (cmd hands over a handle instead, but no command of the
// machine's programs is fed more than a few lines).
constexpr size_t kMaxInputFileBytes = size_t(16) << 20;

std::vector<std::string> pathExtensions() {
    const std::string text =
        simwin::getEnv("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
    std::vector<std::string> exts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string ext = text.substr(start, end - start);
        if (!ext.empty()) exts.push_back(ext);
        start = end + 1;
    }
    return exts;
}

bool hasFolderPart(const std::string& name) {
    return name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

// The file cmd would run for a command name, in Windows form; empty when none.
std::string findCommand(const std::string& name) {
    if (name.empty()) return "";
    const std::string fileName = detail::windowsFileNameOf(name);
    const bool hasExtension = fileName.find('.') != std::string::npos;
    std::vector<std::string> tries;
    if (hasExtension) tries.push_back(name);
    for (const auto& ext : pathExtensions()) tries.push_back(name + ext);
    if (!hasExtension) tries.push_back(name);

    std::vector<std::string> folders;
    if (hasFolderPart(name)) {
        folders.push_back("");
    } else {
        folders.push_back(simwin::getCurrentDirectory());
        for (const auto& folder : detail::pathFolders()) folders.push_back(folder);
        const std::string windir = simwin::getEnv("windir").value_or("C:\\Windows");
        folders.push_back(detail::joinWindowsPath(windir, "System32"));
        folders.push_back(windir);
        folders.push_back(detail::joinWindowsPath(windir, "System32\\WindowsPowerShell\\v1.0"));
    }
    for (const auto& folder : folders) {
        for (const auto& name1 : tries) {
            const std::string candidate =
                simwin::getFullPathName(folder.empty() ? name1 : detail::joinWindowsPath(folder, name1));
            if (detail::classifyPath(candidate) == detail::PathKind::File) return candidate;
        }
    }
    return "";
}

bool isBatchFile(const std::string& path) {
    const std::string lower = simwin::toLowerAscii(path);
    auto endsWith = [&](const char* ext) {
        const std::string e = ext;
        return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    return endsWith(".bat") || endsWith(".cmd");
}

// Applies cmd's quote rule to the text after /c.
std::string stripCommandQuotes(const std::string& text, bool sSwitch) {
    if (text.empty() || text[0] != '"') return text;
    size_t quotes = 0;
    for (const char c : text) quotes += c == '"' ? 1 : 0;
    if (!sSwitch && quotes == 2) {
        const size_t close = text.find('"', 1);
        const std::string inner = text.substr(1, close - 1);
        const bool special = inner.find_first_of("&<>()@^|") != std::string::npos;
        const bool blank = inner.find_first_of(" \t") != std::string::npos;
        if (!special && blank && !findCommand(inner).empty()) return text;
    }
    std::string stripped = text.substr(1);
    const size_t last = stripped.rfind('"');
    if (last != std::string::npos) stripped.erase(last, 1);
    return stripped;
}

// The first word of a command: blanks inside quotes belong to it, quotes go.
std::string firstWord(const std::string& text, size_t* end) {
    std::string word;
    bool quoted = false;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && detail::isBlank(c)) break;
        word += c;
    }
    *end = i;
    return word;
}

// "exit [/b] [N]": N read as cmd reads a number (decimal, sign allowed,
// anything else 0).
int exitBuiltin(const std::string& rest) {
    std::vector<std::string> words;
    for (auto& t : detail::readArguments(rest, 0)) words.push_back(t.value);
    size_t i = 0;
    if (i < words.size() && simwin::iequals(words[i], "/b")) ++i;
    if (i >= words.size()) return 0;
    char* endp = nullptr;
    const long long value = std::strtoll(words[i].c_str(), &endp, 10);
    if (endp == words[i].c_str()) return 0;
    return static_cast<int>(static_cast<DWORD>(value));
}

// --- operators -------------------------------------------------------------

// Where a stream of one command goes.
struct Redirect {
    std::string file;  // Windows path; empty: not redirected
    bool append = false;
};

// One command of a pipeline, with its redirections.
struct SimpleCommand {
    std::string text;  // carets removed, quotes kept
    Redirect input;
    Redirect output;
    Redirect error;
    bool errorToOutput = false;  // 2>&1
};

enum class Joint { First, Always, IfSucceeded, IfFailed };

struct Step {
    Joint joint = Joint::First;
    std::vector<SimpleCommand> pipeline;
};

struct SyntaxError {
    std::string message;
    DWORD code;
};

// Reads the file name after a redirection operator: blanks skipped, quotes
// group, carets escape; pos ends after it.
std::string readRedirectTarget(const std::string& text, size_t& pos) {
    while (pos < text.size() && detail::isBlank(text[pos])) ++pos;
    std::string target;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (detail::isBlank(c) || c == '&' || c == '|' || c == '<' || c == '>')) break;
        if (!quoted && c == '^' && pos + 1 < text.size()) {
            target += text[++pos];
            continue;
        }
        target += c;
    }
    return target;
}

// A lone 1 or 2 just before '>' names the stream; it leaves the command text.
int takeStreamNumber(std::string& text) {
    if (text.empty() || (text.back() != '1' && text.back() != '2')) return 1;
    if (text.size() >= 2 && !detail::isBlank(text[text.size() - 2])) return 1;
    const int stream = text.back() - '0';
    text.pop_back();
    return stream;
}

// Splits the text after /c into steps as cmd's parser does.
std::vector<Step> parseCommandLine(const std::string& text) {
    std::vector<Step> steps(1);
    steps.back().pipeline.emplace_back();
    auto current = [&]() -> SimpleCommand& { return steps.back().pipeline.back(); };
    auto isEmpty = [](const SimpleCommand& c) {
        return c.text.find_first_not_of(" \t") == std::string::npos && c.input.file.empty() && c.output.file.empty() &&
               c.error.file.empty();
    };
    auto unexpected = [](const std::string& op) { return SyntaxError{op + " was unexpected at this time.", 255}; };
    bool quoted = false;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            quoted = !quoted;
            current().text += c;
            continue;
        }
        if (quoted) {
            current().text += c;
            continue;
        }
        if (c == '^') {
            if (pos + 1 < text.size()) current().text += text[++pos];
            continue;
        }
        if (c == '&' || c == '|') {
            const bool doubled = pos + 1 < text.size() && text[pos + 1] == c;
            const std::string op = doubled ? std::string(2, c) : std::string(1, c);
            if (isEmpty(current())) throw unexpected(op);
            if (doubled) ++pos;
            if (c == '|' && !doubled) {
                steps.back().pipeline.emplace_back();
                continue;
            }
            Step next;
            next.joint = c == '|' ? Joint::IfFailed : (doubled ? Joint::IfSucceeded : Joint::Always);
            next.pipeline.emplace_back();
            steps.push_back(std::move(next));
            continue;
        }
        if (c == '<' || c == '>') {
            const int stream = c == '>' ? takeStreamNumber(current().text) : 0;
            const bool append = c == '>' && pos + 1 < text.size() && text[pos + 1] == '>';
            pos += append ? 2 : 1;
            if (c == '>' && stream == 2 && text.compare(pos, 2, "&1") == 0) {
                current().errorToOutput = true;
                ++pos;
                continue;
            }
            const std::string target = readRedirectTarget(text, pos);
            --pos;
            if (target.empty()) throw SyntaxError{"The syntax of the command is incorrect.", 1};
            Redirect& r = c == '<' ? current().input : (stream == 2 ? current().error : current().output);
            r.file = target;
            r.append = append;
            continue;
        }
        current().text += c;
    }
    // A command line may end with "&" (nothing follows); any other operator
    // needs a command after it.
    if (isEmpty(current())) {
        if (steps.back().pipeline.size() > 1) throw unexpected("|");
        if (steps.size() > 1 && steps.back().joint == Joint::Always) {
            steps.pop_back();
        } else if (steps.size() > 1) {
            throw unexpected(steps.back().joint == Joint::IfSucceeded ? "&&" : "||");
        }
    }
    return steps;
}

bool readWindowsFile(const std::string& windowsPath, std::string* content) {
    return simwin::readWholeFile(simwin::toHostPath(windowsPath), content, nullptr, kMaxInputFileBytes);
}

bool writeWindowsFile(const Redirect& target, const std::string& content) {
    const std::string host = simwin::toHostPath(target.file);
    if (host.empty()) return false;
    std::FILE* f = std::fopen(host.c_str(), target.append ? "ab" : "wb");
    if (!f) return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && written;
}

// What one command gave: its code and, when it was captured, its output.
struct Outcome {
    DWORD code = 0;
    std::string out;
    std::string err;
    bool exit = false;  // "exit": cmd ends here
};

Outcome runBatch(const std::string& script, const std::string& commandText, const std::string& rest,
                 const std::optional<std::string>& input, bool capture) {
    detail::HostStart start;
    start.program = "/bin/sh";
    start.argv = {"sh", simwin::toHostPath(script)};
    for (auto& t : detail::readArguments(rest, 0)) start.argv.push_back(t.value);
    start.workingDirectory = simwin::toHostPath(simwin::getCurrentDirectory());
    start.environment = detail::childEnvironment(commandText, simwin::getModuleFileName(), std::nullopt);
    start.standardInput = input;
    start.inheritInput = !input;
    start.captureOutput = capture;
    std::fflush(nullptr);
    detail::HostChild child;
    Outcome outcome;
    if (const int failure = detail::startHostProgram(start, &child)) {
        const DWORD error = detail::windowsErrorFromErrno(failure);
        outcome.err = detail::windowsErrorText(error) + "\n";
        outcome.code = error;
        return outcome;
    }
    outcome.code = detail::finishHostProgram(child, &outcome.out, &outcome.err);
    return outcome;
}

// Runs one command; its output is captured when capture is set (a pipe or a
// redirection takes it), else it goes to ours.
Outcome runSimple(const std::string& command, const std::optional<std::string>& input, bool capture) {
    Outcome outcome;
    // The blanks around a command belong to the operators.
    const size_t first = command.find_first_not_of(" \t");
    if (first == std::string::npos) return outcome;
    const std::string text = command.substr(first, command.find_last_not_of(" \t") + 1 - first);
    size_t end = 0;
    const std::string word = firstWord(text, &end);
    const std::string rest = text.substr(end);
    if (word.empty()) return outcome;
    if (simwin::iequals(word, "exit")) {
        outcome.code = static_cast<DWORD>(exitBuiltin(rest));
        outcome.exit = true;
        return outcome;
    }
    if (simwin::iequals(word, "echo")) {
        outcome.out = (rest.empty() ? std::string() : rest.substr(1)) + "\r\n";
        return outcome;
    }
    const std::string program = findCommand(word);
    if (program.empty()) {
        outcome.err =
            "'" + word + "' is not recognized as an internal or external command,\noperable program or batch file.\n";
        outcome.code = kNotRecognized;
        return outcome;
    }
    if (isBatchFile(program)) return runBatch(program, text, rest, input, capture);

    simwin::StartInfo info;
    info.applicationName = program;
    info.commandLine = text;
    info.standardInput = input;
    info.captureOutput = capture;
    std::fflush(nullptr);
    const auto result = simwin::createProcess(info);
    if (!result.started) {
        outcome.err = detail::windowsErrorText(result.error) + "\n";
        outcome.code = result.error;
        return outcome;
    }
    outcome.code = result.exitCode;
    outcome.out = result.standardOutput;
    outcome.err = result.standardError;
    return outcome;
}

// Runs a pipeline: each command's output is the next one's input; the last
// one's code counts.
Outcome runPipeline(const std::vector<SimpleCommand>& pipeline) {
    std::optional<std::string> piped;
    Outcome last;
    for (size_t i = 0; i < pipeline.size(); ++i) {
        const SimpleCommand& command = pipeline[i];
        std::optional<std::string> input = piped;
        if (!command.input.file.empty()) {
            std::string content;
            if (!readWindowsFile(command.input.file, &content)) {
                std::fprintf(stderr, "The system cannot find the file specified.\n");
                last = Outcome{1, "", "", false};
                piped = std::string();
                continue;
            }
            input = content;
        }
        const bool toPipe = i + 1 < pipeline.size();
        const bool capture =
            toPipe || !command.output.file.empty() || !command.error.file.empty() || command.errorToOutput;
        Outcome outcome = runSimple(command.text, input, capture);
        std::string out = outcome.out;
        std::string err = outcome.err;
        if (command.errorToOutput) {
            out += err;
            err.clear();
        }
        if (!command.error.file.empty()) {
            if (!writeWindowsFile(command.error, err)) outcome.code = 1;
            err.clear();
        }
        if (!command.output.file.empty()) {
            if (!writeWindowsFile(command.output, out)) {
                std::fprintf(stderr, "The system cannot find the path specified.\n");
                outcome.code = 1;
            }
            out.clear();
        }
        std::fputs(err.c_str(), stderr);
        if (toPipe) {
            piped = out;
        } else {
            std::fputs(out.c_str(), stdout);
        }
        std::fflush(nullptr);
        last = outcome;
        if (outcome.exit) break;
    }
    return last;
}

}  // namespace

int runCmd(const std::string& commandLine) {
    size_t pos = 0;
    detail::readProgramToken(commandLine, &pos);
    bool sSwitch = false;
    bool haveCommand = false;
    while (pos < commandLine.size()) {
        while (pos < commandLine.size() && detail::isBlank(commandLine[pos])) ++pos;
        if (pos >= commandLine.size() || commandLine[pos] != '/') break;
        const char letter = pos + 1 < commandLine.size() ? static_cast<char>(std::tolower(commandLine[pos + 1])) : 0;
        if (letter == 'c' || letter == 'k') {
            pos += 2;
            haveCommand = true;
            break;
        }
        if (letter == 's') sSwitch = true;
        // Other switches (/q, /d, /a, /u, /e:on, /v:off, /t:fg ...) change nothing here.
        ++pos;
        while (pos < commandLine.size() && !detail::isBlank(commandLine[pos]) && commandLine[pos] != '/') ++pos;
    }
    if (!haveCommand) {
        std::fprintf(stderr, "This cmd.exe runs commands given with /c or /k only.\n");
        return 1;
    }
    while (pos < commandLine.size() && detail::isBlank(commandLine[pos])) ++pos;
    // cmd reads the command into a buffer of 8,192 characters, its null
    // included; the interpreter's own name and switches are not part of it.
    if (simwin::utf16Length(std::string_view(commandLine).substr(pos)) > kMaxCommandChars) {
        std::fprintf(stderr, "The command line is too long.\n");
        return 1;
    }
    std::string text = stripCommandQuotes(commandLine.substr(pos), sSwitch);
    while (!text.empty() && detail::isBlank(text.front())) text.erase(text.begin());
    while (!text.empty() && (detail::isBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    if (text.empty()) return 0;

    std::vector<Step> steps;
    try {
        steps = parseCommandLine(text);
    } catch (const SyntaxError& error) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return static_cast<int>(error.code);
    }
    DWORD code = 0;
    for (const Step& step : steps) {
        if (step.joint == Joint::IfSucceeded && code != 0) continue;
        if (step.joint == Joint::IfFailed && code == 0) continue;
        const Outcome outcome = runPipeline(step.pipeline);
        code = outcome.code;
        if (outcome.exit) break;
    }
    return static_cast<int>(code);
}

}  // namespace standins
