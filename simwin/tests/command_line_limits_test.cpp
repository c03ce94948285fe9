// The longest command lines Windows takes: CreateProcess's (counted in
// UTF-16 code units, its terminating null within 32,767) and the command
// interpreter's (8,191 for the command after /c), each at its limit and one
// beyond, through createProcess, `cmd /c` and `simwin run`.
#include "probe_program.h"

#include "simwin/files.h"
#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/text.h"

#include <gtest/gtest.h>

namespace {

using simwin::testing::TempMachine;

const std::string kProgram = "C:\\Tools\\p.exe";

enum class Starter { CreateProcess, Cmd, SimwinRun };

struct LimitCase {
    const char* name;
    Starter starter;
    std::string prefix;  // the line up to the padding
    std::string unit;    // the padding is made of this
    size_t length;       // the counted text's length in UTF-16 code units
    bool runs;
    std::string suffix = "";  // after the padding (counted too)
};

// prefix, then the padding, then suffix: `length` UTF-16 code units in all.
std::string padded(const LimitCase& c) {
    std::string text = c.prefix;
    const size_t target = c.length - simwin::utf16Length(c.suffix);
    const size_t unit = simwin::utf16Length(c.unit);
    size_t length = simwin::utf16Length(text);
    for (; length + unit <= target; length += unit) text += c.unit;
    for (; length < target; ++length) text += 'x';
    return text + c.suffix;
}

class CommandLineLimits : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override { probe::write(m_, kProgram, "p", "exit 5"); }
    TempMachine m_;
};

TEST_P(CommandLineLimits, HoldAtTheLimitAndRefuseOneBeyond) {
    const LimitCase& c = GetParam();
    const std::string text = padded(c);
    ASSERT_EQ(simwin::utf16Length(text), c.length);
    switch (c.starter) {
        case Starter::CreateProcess: {
            simwin::StartInfo info;
            info.commandLine = text;
            const auto r = simwin::createProcess(info);
            if (c.runs) {
                ASSERT_TRUE(r.started) << r.error;
                EXPECT_EQ(r.exitCode, 5u);
            } else {
                EXPECT_FALSE(r.started);
                EXPECT_EQ(r.error, simwin::ERROR_FILENAME_EXCED_RANGE);
                const auto journal = simwin::readProcessJournal();
                ASSERT_EQ(journal.size(), 1u);
                EXPECT_FALSE(journal[0].started);
                EXPECT_EQ(journal[0].error, 206u);
            }
            break;
        }
        case Starter::Cmd: {
            simwin::StartInfo info;
            info.commandLine = "cmd /d  /c  " + text;
            info.captureOutput = true;
            const auto r = simwin::createProcess(info);
            ASSERT_TRUE(r.started) << r.error;
            EXPECT_EQ(r.exitCode, c.runs ? 5u : 1u);
            EXPECT_EQ(r.standardError, c.runs ? "" : "The command line is too long.\n");
            break;
        }
        case Starter::SimwinRun: {
            std::string out;
            std::string err;
            const uint32_t code = probe::runSimwin({"run", "--", text}, &out, &err);
            if (c.runs) {
                EXPECT_EQ(code, 5u) << err;
                EXPECT_EQ(out, "5\n");
            } else {
                EXPECT_EQ(code, 0xFFFFFFFFu);
                EXPECT_EQ(out, "-1\n");
                EXPECT_EQ(err, "cannot start: error 206 (The filename or extension is too long.)\n");
            }
            break;
        }
    }
    const auto runs = probe::read(m_, "p");
    if (!c.runs) {
        EXPECT_TRUE(runs.empty()) << "nothing ran";
        return;
    }
    ASSERT_EQ(runs.size(), 1u);
    // The whole line arrived.
    EXPECT_EQ(runs[0].cmdline.size(), text.size());
    EXPECT_TRUE(runs[0].cmdline == text);
}

const std::string kLine = kProgram + " ";
const std::string kE = "\xC3\xA9";             // é: two bytes, one code unit
const std::string kClef = "\xF0\x9D\x84\x9E";  // U+1D11E: four bytes, two code units

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineLimits,
    ::testing::Values(LimitCase{"createProcessAtTheLimit", Starter::CreateProcess, kLine, "a", 32766, true},
                      LimitCase{"createProcessOneBeyond", Starter::CreateProcess, kLine, "a", 32767, false},
                      LimitCase{"createProcessFarBeyond", Starter::CreateProcess, kLine, "a", 100000, false},
                      // Characters, not bytes: 32,766 of them in about 65,000 bytes.
                      LimitCase{"createProcessCountsCharacters", Starter::CreateProcess, kLine, kE, 32766, true},
                      // Outside the first plane a character is two code units.
                      LimitCase{"createProcessCountsCodeUnits", Starter::CreateProcess, kLine, kClef, 32767, false},
                      // cmd counts the command after /c only, quotes included.
                      LimitCase{"cmdAtTheLimit", Starter::Cmd, kLine, "a", 8191, true},
                      LimitCase{"cmdOneBeyond", Starter::Cmd, kLine, "a", 8192, false},
                      LimitCase{"cmdCountsTheQuotes", Starter::Cmd, "\"" + kLine, "a", 8192, false, "\""},
                      LimitCase{"cmdCountsCharacters", Starter::Cmd, kLine, kE, 8191, true},
                      LimitCase{"cmdCountsCodeUnits", Starter::Cmd, kLine, kClef, 8192, false},
                      LimitCase{"simwinRunAtTheLimit", Starter::SimwinRun, kLine, "a", 32766, true},
                      LimitCase{"simwinRunOneBeyond", Starter::SimwinRun, kLine, "a", 32767, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
