// Windows command lines: one string, split the way CommandLineToArgvW splits
// it, built from arguments with the inverse quoting.
#include "process_internal.h"

namespace simwin {
namespace detail {

ArgToken readProgramToken(std::string_view line, size_t* rest) {
    ArgToken token;
    size_t i = 0;
    if (i < line.size() && line[i] == '"') {
        // Quoted program name: ends at the next quote, backslashes are
        // ordinary characters (a folder name may end in one).
        ++i;
        token.begin = i;
        while (i < line.size() && line[i] != '"') ++i;
        token.value.assign(line.substr(token.begin, i - token.begin));
        token.end = i;
        if (i < line.size()) ++i;  // the closing quote
    } else {
        while (i < line.size() && !isBlank(line[i])) ++i;
        token.value.assign(line.substr(0, i));
        token.end = i;
    }
    while (i < line.size() && isBlank(line[i])) ++i;
    if (rest) *rest = i;
    return token;
}

std::vector<ArgToken> readArguments(std::string_view line, size_t start) {
    std::vector<ArgToken> args;
    size_t i = start;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        ArgToken token;
        token.begin = i;
        bool inQuotes = false;
        while (i < line.size()) {
            const char c = line[i];
            if (isBlank(c) && !inQuotes) break;
            if (c == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    token.value.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        token.value += '"';  // escaped quote
                        ++i;
                    }
                    // even count: the quote is handled by the next round
                } else {
                    token.value.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                    // "" inside quotes: one literal quote, and the quoted run
                    // ends there (CommandLineToArgvW keeps the rule the C
                    // runtime had before 2008, which stays quoted).
                    token.value += '"';
                    i += 2;
                    inQuotes = false;
                } else {
                    inQuotes = !inQuotes;
                    ++i;
                }
                continue;
            }
            token.value += c;
            ++i;
        }
        token.end = i;
        args.push_back(std::move(token));
    }
    return args;
}

}  // namespace detail

std::vector<std::string> commandLineToArgv(const std::string& commandLine) {
    std::vector<std::string> argv;
    if (commandLine.empty()) return argv;
    size_t rest = 0;
    argv.push_back(detail::readProgramToken(commandLine, &rest).value);
    for (auto& token : detail::readArguments(commandLine, rest)) argv.push_back(std::move(token.value));
    return argv;
}

std::string escapeInsideQuotes(const std::string& text, bool beforeClosingQuote) {
    std::string out;
    size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Every backslash before a quote doubled, plus one for the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before a closing quote must not escape it.
    out.append(beforeClosingQuote ? backslashes * 2 : backslashes, '\\');
    return out;
}

std::string quoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    return "\"" + escapeInsideQuotes(arg, true) + "\"";
}

std::string argvToCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ' ';
        const std::string& arg = args[i];
        if (i == 0 && arg.find('"') == std::string::npos) {
            // argv[0] knows no escapes: plain quotes around it are enough.
            if (arg.empty() || arg.find_first_of(" \t") != std::string::npos) {
                line += '"' + arg + '"';
            } else {
                line += arg;
            }
        } else {
            line += quoteArgument(arg);
        }
    }
    return line;
}

}  // namespace simwin
