// cmd.exe: `/c COMMAND` (and `/k`, taken as `/c`). Batch files run as sh
// scripts; other programs start through the process layer.
//
// What it does with the text after /c:
// - cmd's quote rule: when the text begins with a quote, the quotes are kept
//   only if there is no /s, the text holds exactly two quotes, nothing of
//   &<>()@^| stands between them, there is a blank between them and they
//   enclose the name of an existing program file; otherwise the first quote
//   and the last quote of the text are removed.
// - The command is the first word (quotes group blanks into it). "exit N" and
//   "exit /b N" are understood; anything else is looked for as cmd looks for
//   it: the current folder, then PATH (then the Windows folders, which a
//   Windows PATH always holds), trying the PATHEXT extensions; a name that
//   has an extension is tried as it is first, one without is tried bare last
//   (a host program with its run bit runs as a program).
// - A .bat or .cmd file runs with /bin/sh; its arguments are the rest of the
//   line split by the command-line rules of commandLineToArgv (so a quoted
//   argument arrives without its quotes), given to the script as "$@". The
//   script's exit status is cmd's exit code; `simwin exit N` in the script
//   gives the full 32-bit code.
// - Any other file starts through createProcess with the command text as its
//   command line; its exit code is passed on.
// Operators (&, |, <, >) and the other built-in commands are not interpreted.
#include "standins_internal.h"

#include "../src/process_internal.h"

#include "simwin/environment.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace standins {

namespace {

using simwin::DWORD;
namespace detail = simwin::detail;

constexpr int kNotRecognized = 9009;

std::vector<std::string> pathExtensions() {
    const std::string text = simwin::getEnv("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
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

int runBatch(const std::string& script, const std::string& commandText, const std::string& rest) {
    detail::HostStart start;
    start.program = "/bin/sh";
    start.argv = {"sh", simwin::toHostPath(script)};
    for (auto& t : detail::readArguments(rest, 0)) start.argv.push_back(t.value);
    start.workingDirectory = simwin::toHostPath(simwin::getCurrentDirectory());
    start.environment = detail::childEnvironment(commandText, simwin::getModuleFileName(), std::nullopt);
    start.inheritInput = true;
    std::fflush(nullptr);
    detail::HostChild child;
    if (const int failure = detail::startHostProgram(start, &child)) {
        const DWORD error = detail::windowsErrorFromErrno(failure);
        std::fprintf(stderr, "%s\n", detail::windowsErrorText(error).c_str());
        return static_cast<int>(error);
    }
    return static_cast<int>(detail::finishHostProgram(child, nullptr, nullptr));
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
    std::string text = stripCommandQuotes(commandLine.substr(pos), sSwitch);
    while (!text.empty() && detail::isBlank(text.front())) text.erase(text.begin());
    while (!text.empty() && (detail::isBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    if (text.empty()) return 0;

    size_t end = 0;
    const std::string word = firstWord(text, &end);
    const std::string rest = text.substr(end);
    if (simwin::iequals(word, "exit")) return exitBuiltin(rest);

    const std::string program = findCommand(word);
    if (program.empty()) {
        std::fprintf(stderr, "'%s' is not recognized as an internal or external command,\noperable program or batch file.\n",
                     word.c_str());
        return kNotRecognized;
    }
    if (isBatchFile(program)) return runBatch(program, text, rest);

    simwin::StartInfo info;
    info.applicationName = program;
    info.commandLine = text;
    std::fflush(nullptr);
    const auto result = simwin::createProcess(info);
    if (!result.started) {
        std::fprintf(stderr, "%s\n", detail::windowsErrorText(result.error).c_str());
        return static_cast<int>(result.error);
    }
    return static_cast<int>(result.exitCode);
}

}  // namespace standins
