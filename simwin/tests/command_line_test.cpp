// Windows command lines: splitting and quoting.
#include "simwin/process.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using simwin::argvToCommandLine;
using simwin::commandLineToArgv;
using simwin::quoteArgument;
using Args = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Args argv;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, GivesTheArgumentsWindowsGives) {
    EXPECT_EQ(commandLineToArgv(GetParam().line), GetParam().argv) << "line: " << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSplit,
    ::testing::Values(
        // argv[0]: up to the first blank, or between quotes with no escapes
        SplitCase{"prog", {"prog"}}, SplitCase{"prog a b", {"prog", "a", "b"}},
        SplitCase{"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
        SplitCase{"\"C:\\dir\\\" a", {"C:\\dir\\", "a"}},  // backslash before quote: no escape in argv[0]
        SplitCase{"C:\\a\\\"b c", {"C:\\a\\\"b", "c"}},    // unquoted argv[0] keeps a quote
        SplitCase{"\"a b\"c d", {"a b", "c", "d"}},        // argv[0] ends at its closing quote
        SplitCase{" x", {"", "x"}},                        // leading blank: empty argv[0]
        SplitCase{"", {}},
        // blanks: spaces and tabs, runs of them, trailing ones
        SplitCase{"p \t a\t\tb   ", {"p", "a", "b"}},
        // quotes group blanks and disappear
        SplitCase{"p \"a b\" c", {"p", "a b", "c"}}, SplitCase{"p a\"b c\"d", {"p", "ab cd"}},
        SplitCase{"p \"\"", {"p", ""}}, SplitCase{"p \"\" \"\"", {"p", "", ""}},
        SplitCase{"p \"unterminated arg", {"p", "unterminated arg"}},
        // backslashes: literal unless before a quote
        SplitCase{"p a\\b c\\\\d", {"p", "a\\b", "c\\\\d"}},
        SplitCase{"p a\\\\\"b c\"", {"p", "a\\b c"}},  // 2n + quote: n backslashes, quote toggles
        SplitCase{"p a\\\"b", {"p", "a\"b"}},          // 2n+1 + quote: n backslashes, literal quote
        SplitCase{"p a\\\\\\\"b", {"p", "a\\\"b"}},
        SplitCase{"p \"C:\\dir\\\\\" x", {"p", "C:\\dir\\", "x"}},  // doubled trailing backslash in quotes
        SplitCase{"p \"C:\\dir\\\" x", {"p", "C:\\dir\" x"}},       // single one escapes the quote
        SplitCase{"p \\\\server\\share", {"p", "\\\\server\\share"}},
        // "" inside a quoted run: one literal quote, and the run ends there
        SplitCase{"p \"a\"\"b c\"", {"p", "a\"b", "c"}}, SplitCase{"p \"a\"\"b\"", {"p", "a\"b"}},
        SplitCase{"p \"\"\"\"", {"p", "\""}}, SplitCase{"p a\"\"b", {"p", "ab"}},
        SplitCase{"p \"\"\"Call Me Ishmael\"\"\"", {"p", "\"Call", "Me", "Ishmael\""}},
        SplitCase{"p \"a \"\"\" b\"", {"p", "a \" b"}},  // a third quote opens a new run
        // what cmd /c lines look like after cmd stripped its quotes
        SplitCase{"\"C:\\Perl\\perl.exe\" -x \"file.pl\" /a \"b c\"",
                  {"C:\\Perl\\perl.exe", "-x", "file.pl", "/a", "b c"}},
        SplitCase{"eventcreate /SO \"Quorvane\" /T ERROR /id 1 /l Application /D \"50% $HOME `id` & x\"",
                  {"eventcreate", "/SO", "Quorvane", "/T", "ERROR", "/id", "1", "/l", "Application", "/D",
                   "50% $HOME `id` & x"}}));

struct QuoteCase {
    const char* arg;
    const char* quoted;
};

class ArgumentQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ArgumentQuoting, QuotesOnlyWhatNeedsIt) { EXPECT_EQ(quoteArgument(GetParam().arg), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(Table, ArgumentQuoting,
                         ::testing::Values(QuoteCase{"plain", "plain"}, QuoteCase{"", "\"\""},
                                           QuoteCase{"a b", "\"a b\""}, QuoteCase{"a\tb", "\"a\tb\""},
                                           QuoteCase{"C:\\x\\y", "C:\\x\\y"},
                                           QuoteCase{"C:\\dir with blanks\\", "\"C:\\dir with blanks\\\\\""},
                                           QuoteCase{"say \"hi\"", "\"say \\\"hi\\\"\""},
                                           QuoteCase{"a\\\"b", "\"a\\\\\\\"b\""}, QuoteCase{"%PATH%&$x", "%PATH%&$x"}));

TEST(ArgvToCommandLine, QuotesProgramWithoutEscapes) {
    EXPECT_EQ(argvToCommandLine({"C:\\Program Files\\x.exe", "a b", ""}), "\"C:\\Program Files\\x.exe\" \"a b\" \"\"");
    EXPECT_EQ(argvToCommandLine({"C:\\dir\\", "x"}), "C:\\dir\\ x");
    EXPECT_EQ(argvToCommandLine({"C:\\dir with blank\\", "x"}), "\"C:\\dir with blank\\\" x");
    EXPECT_EQ(argvToCommandLine({}), "");
}

// Any list of arguments survives argvToCommandLine + commandLineToArgv.
TEST(CommandLineRoundTrip, NastyArgumentsComeBackUnchanged) {
    const std::string alphabet = "a \t\"\\\\\"x\\%&^$`'!";
    std::mt19937 random(20240601);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 9);
    std::uniform_int_distribution<int> count(0, 5);
    const std::vector<std::string> programs = {"prog", "C:\\Program Files\\x.exe", "C:\\dir\\", ""};
    for (int round = 0; round < 3000; ++round) {
        Args args = {programs[static_cast<size_t>(round) % programs.size()]};
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            std::string arg;
            const int len = length(random);
            for (int k = 0; k < len; ++k) arg += alphabet[pick(random)];
            args.push_back(arg);
        }
        const std::string line = argvToCommandLine(args);
        ASSERT_EQ(commandLineToArgv(line), args) << "line: [" << line << "]";
    }
}

}  // namespace
