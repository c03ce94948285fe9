// The command language of the powershell.exe stand-in (-Command and bare
// words): a small subset, enough for the command lines installers are
// started with, read as PowerShell reads them.
//
// - Statements end at ';' and line ends; "a | b" feeds a's output to b.
// - "trap { ... exit N }" makes a program that cannot be started end the run
//   with N; "exit", "exit N" and "exit $LASTEXITCODE" end it.
// - Every other statement starts a program: its first word (after the call
//   operator "&", when given) is the program, the other words its
//   arguments, each passed on as one argument of a Windows command line.
// - Words as PowerShell reads them: '...' is taken literally ('' is one
//   quote; the typographic single quotes count as quotes too), "..." takes
//   `x escapes and $(...) subexpressions, outside quotes ` escapes the next
//   character and $(...) is run and replaced by its output. An unquoted "&"
//   after the first word is a parse error, as in Windows PowerShell 5.
// - The whole text is read before anything runs: a parse error runs nothing.
// Without an exit the result is 0 when the last command succeeded, else 1,
// as PowerShell's -Command gives.
#include "standins_internal.h"

#include "../src/process_internal.h"

#include "simwin/process.h"
#include "simwin/text.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace standins {

namespace {

using simwin::DWORD;
namespace detail = simwin::detail;

struct ParseError {
    std::string message;
};

// Length of a single quote at pos: the ASCII one, or one of the
// typographic ones PowerShell also takes (U+2018..U+201B in UTF-8); 0 when
// there is none.
size_t singleQuoteAt(const std::string& text, size_t pos) {
    if (text[pos] == '\'') return 1;
    if (pos + 2 < text.size() && static_cast<unsigned char>(text[pos]) == 0xE2 &&
        static_cast<unsigned char>(text[pos + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[pos + 2]);
        if (third >= 0x98 && third <= 0x9B) return 3;
    }
    return 0;
}

// The position just past the quoted part that opens at pos ('...' or "..."),
// or npos when it is not closed.
size_t skipQuoted(const std::string& text, size_t pos) {
    if (const size_t q = singleQuoteAt(text, pos)) {
        for (size_t i = pos + q; i < text.size();) {
            if (const size_t close = singleQuoteAt(text, i)) {
                // A doubled quote is one literal quote.
                if (i + close < text.size() && singleQuoteAt(text, i + close)) {
                    i += close + singleQuoteAt(text, i + close);
                    continue;
                }
                return i + close;
            }
            ++i;
        }
        return std::string::npos;
    }
    for (size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '`') {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return std::string::npos;
}

// Splits text at the separators that stand outside quotes, braces and
// parentheses.
std::vector<std::string> splitTopLevel(const std::string& text, const std::string& separators) {
    std::vector<std::string> parts(1);
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (singleQuoteAt(text, i) || c == '"') {
            const size_t end = skipQuoted(text, i);
            if (end == std::string::npos) throw ParseError{"The string is missing the terminator."};
            parts.back() += text.substr(i, end - i);
            i = end - 1;
            continue;
        }
        if (c == '`' && i + 1 < text.size()) {
            parts.back() += text.substr(i, 2);
            ++i;
            continue;
        }
        if (c == '{' || c == '(') ++depth;
        if ((c == '}' || c == ')') && depth > 0) --depth;
        if (depth == 0 && separators.find(c) != std::string::npos) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

std::string trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (detail::isBlank(s[b]) || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (detail::isBlank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

bool startsWithWord(const std::string& s, const char* word) {
    const std::string w = word;
    if (s.size() < w.size() || !simwin::iequals(std::string_view(s).substr(0, w.size()), w)) return false;
    return s.size() == w.size() || detail::isBlank(s[w.size()]) || s[w.size()] == '{';
}

// The position of the ')' that closes the "$(" at open (which points at '(').
size_t closingParen(const std::string& text, size_t open) {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (singleQuoteAt(text, i) || text[i] == '"') {
            const size_t end = skipQuoted(text, i);
            if (end == std::string::npos) break;
            i = end - 1;
            continue;
        }
        if (text[i] == '`') {
            ++i;
            continue;
        }
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return i;
    }
    throw ParseError{"Missing closing ')' in subexpression."};
}

char backtickEscape(char c) {
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case '0':
            return '\0';
        default:
            return c;
    }
}

class Session {
public:
    // Runs a command text; the exit code of the run.
    int run(const std::string& text) {
        try {
            checkSyntax(text);
        } catch (const ParseError& error) {
            std::fprintf(stderr, "ParserError: %s\n", error.message.c_str());
            return 1;
        }
        if (const auto code = runStatements(text, nullptr)) return *code;
        return lastSucceeded_ ? 0 : 1;
    }

private:
    // Reads everything once without running anything.
    void checkSyntax(const std::string& text) {
        for (const auto& raw : splitTopLevel(text, ";\n")) {
            std::string statement = trim(raw);
            if (statement.empty()) continue;
            if (startsWithWord(statement, "trap")) statement = trim(statement.substr(trapBodyEnd(statement) + 1));
            if (statement.empty() || startsWithWord(statement, "exit")) continue;
            for (const auto& element : splitTopLevel(statement, "|")) {
                if (trim(element).empty()) throw ParseError{"An empty pipe element is not allowed."};
                words(trim(element), false);
            }
        }
    }

    // The position of the '}' that ends "trap { ... }".
    static size_t trapBodyEnd(const std::string& statement) {
        const size_t open = statement.find('{');
        if (open == std::string::npos) throw ParseError{"Missing statement block in trap statement."};
        int depth = 0;
        for (size_t i = open; i < statement.size(); ++i) {
            if (statement[i] == '{') ++depth;
            if (statement[i] == '}' && --depth == 0) return i;
        }
        throw ParseError{"Missing closing '}' in statement block."};
    }

    // The number after "exit" in a trap body (1 when it names none).
    static DWORD trapExitCode(const std::string& body) {
        for (const auto& statement : splitTopLevel(body, ";\n")) {
            const std::string s = trim(statement);
            if (startsWithWord(s, "exit")) {
                if (const auto code = detail::parseExitCodeText(trim(s.substr(4)))) return *code;
            }
        }
        return 1;
    }

    // Runs statements; a value ends the whole run with that exit code.
    // Output of the programs goes to *captured when given.
    std::optional<int> runStatements(const std::string& text, std::string* captured) {
        for (const auto& raw : splitTopLevel(text, ";\n")) {
            std::string s = trim(raw);
            if (s.empty()) continue;
            if (startsWithWord(s, "trap")) {
                const size_t open = s.find('{');
                const size_t close = trapBodyEnd(s);
                trapCode_ = trapExitCode(s.substr(open + 1, close - open - 1));
                s = trim(s.substr(close + 1));
                if (s.empty()) continue;
            }
            if (startsWithWord(s, "exit")) {
                const std::string arg = trim(s.substr(4));
                if (arg.empty()) return 0;
                if (simwin::iequals(arg, "$LASTEXITCODE")) return static_cast<int>(lastExitCode_.value_or(0));
                if (const auto code = detail::parseExitCodeText(arg)) return static_cast<int>(*code);
                std::fprintf(stderr, "Cannot convert value \"%s\" to type \"System.Int32\".\n", arg.c_str());
                return 1;
            }
            if (const auto code = runPipeline(s, captured)) return code;
        }
        return std::nullopt;
    }

    std::optional<int> runPipeline(const std::string& statement, std::string* captured) {
        const auto elements = splitTopLevel(statement, "|");
        std::optional<std::string> piped;
        for (size_t i = 0; i < elements.size(); ++i) {
            const bool last = i + 1 == elements.size();
            std::vector<std::string> args;
            try {
                args = words(trim(elements[i]), true);
            } catch (const ParseError& error) {
                std::fprintf(stderr, "%s\n", error.message.c_str());
                lastSucceeded_ = false;
                return std::nullopt;
            }
            if (args.empty()) continue;
            simwin::StartInfo info;
            info.commandLine = simwin::argvToCommandLine(args);
            info.standardInput = piped;
            info.captureOutput = !last || captured != nullptr;
            std::fflush(nullptr);
            const auto result = simwin::createProcess(info);
            if (!result.started) {
                std::fprintf(stderr,
                             "%s : The term '%s' is not recognized as the name of a cmdlet, function, script file, "
                             "or operable program.\n",
                             args[0].c_str(), args[0].c_str());
                if (trapCode_) return static_cast<int>(*trapCode_);
                lastSucceeded_ = false;
                return std::nullopt;
            }
            std::fputs(result.standardError.c_str(), stderr);
            lastExitCode_ = result.exitCode;
            lastSucceeded_ = result.exitCode == 0;
            if (!last) {
                piped = result.standardOutput;
            } else if (captured) {
                *captured += result.standardOutput;
            }
        }
        return std::nullopt;
    }

    // The output of a subexpression as an argument takes it: its lines
    // joined by blanks.
    std::string subexpression(const std::string& inner, bool evaluate) {
        if (!evaluate) {
            checkSyntax(inner);
            return {};
        }
        std::string output;
        runStatements(inner, &output);
        std::string joined;
        for (const auto& line : splitTopLevel(output, "\n")) {
            const std::string t = trim(line);
            if (t.empty()) continue;
            joined += (joined.empty() ? "" : " ") + t;
        }
        return joined;
    }

    // The words of one command: quotes and escapes resolved, subexpressions
    // run (or only checked, when evaluate is false).
    std::vector<std::string> words(const std::string& text, bool evaluate) {
        std::vector<std::string> out;
        size_t pos = 0;
        if (!text.empty() && text[0] == '&') pos = 1;  // the call operator
        bool first = true;
        while (pos < text.size()) {
            while (pos < text.size() && detail::isBlank(text[pos])) ++pos;
            if (pos >= text.size()) break;
            std::string word;
            bool any = false;
            while (pos < text.size() && !detail::isBlank(text[pos])) {
                const char c = text[pos];
                if (const size_t q = singleQuoteAt(text, pos)) {
                    const size_t end = skipQuoted(text, pos);
                    if (end == std::string::npos) throw ParseError{"The string is missing the terminator."};
                    for (size_t i = pos + q; i < end;) {
                        const size_t quote = singleQuoteAt(text, i);
                        if (quote) {
                            if (i + quote >= end) break;    // the closing quote
                            word += text.substr(i, quote);  // the first of a doubled pair
                            i += quote + singleQuoteAt(text, i + quote);
                            continue;
                        }
                        word += text[i++];
                    }
                    pos = end;
                    any = true;
                    continue;
                }
                if (c == '"') {
                    const size_t end = skipQuoted(text, pos);
                    if (end == std::string::npos) throw ParseError{"The string is missing the terminator."};
                    for (size_t i = pos + 1; i + 1 < end; ++i) {
                        if (text[i] == '`' && i + 2 < end) {
                            word += backtickEscape(text[++i]);
                        } else if (text[i] == '"' && text[i + 1] == '"') {
                            word += '"';
                            ++i;
                        } else if (text[i] == '$' && text[i + 1] == '(') {
                            const size_t close = closingParen(text, i + 1);
                            word += subexpression(text.substr(i + 2, close - i - 2), evaluate);
                            i = close;
                        } else {
                            word += text[i];
                        }
                    }
                    pos = end;
                    any = true;
                    continue;
                }
                if (c == '`' && pos + 1 < text.size()) {
                    word += backtickEscape(text[pos + 1]);
                    pos += 2;
                    any = true;
                    continue;
                }
                if (c == '$' && pos + 1 < text.size() && text[pos + 1] == '(') {
                    const size_t close = closingParen(text, pos + 1);
                    word += subexpression(text.substr(pos + 2, close - pos - 2), evaluate);
                    pos = close + 1;
                    any = true;
                    continue;
                }
                if (c == '&' && !first) {
                    throw ParseError{
                        "The ampersand (&) character is not allowed. The & operator is reserved for "
                        "future use; wrap an ampersand in double quotation marks (\"&\") to pass it "
                        "as part of a string."};
                }
                if (c == '<') throw ParseError{"The '<' operator is reserved for future use."};
                word += c;
                ++pos;
                any = true;
            }
            if (any) out.push_back(word);
            first = false;
        }
        return out;
    }

    std::optional<DWORD> trapCode_;
    std::optional<DWORD> lastExitCode_;
    bool lastSucceeded_ = true;
};

}  // namespace

int runPowershellCommand(const std::string& text) { return Session().run(text); }

}  // namespace standins
