// The stand-in system programs, each started through createProcess from its
// link in C:\Windows\System32, on a fresh machine.
#include "probe_program.h"

#include "simwin/environment.h"
#include "simwin/eventlog.h"
#include "simwin/logon.h"
#include "simwin/paths.h"
#include "simwin/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using simwin::DWORD;
using simwin::StartInfo;
using simwin::testing::TempMachine;
using Args = std::vector<std::string>;

simwin::ProcessResult run(const std::string& commandLine, const std::string& cwd = "") {
    StartInfo info;
    info.commandLine = commandLine;
    info.currentDirectory = cwd;
    info.captureOutput = true;
    return simwin::createProcess(info);
}

// --- cmd.exe ------------------------------------------------------------------

struct CmdCase {
    const char* name;
    const char* commandLine;
    const char* probe;  // which probe must have run ("" none)
    Args args;
    DWORD exitCode;
};

class CmdCases : public ::testing::TestWithParam<CmdCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(simwin::createDirectory("C:\\Work"));
        probe::write(m_, "C:\\dir with blanks\\x.bat", "bat", "exit 7");
        probe::write(m_, "C:\\Work\\local.cmd", "local", "\"$SIMWIN\" exit 1641");
        probe::write(m_, "C:\\Tools\\show.exe", "show", "\"$SIMWIN\" exit 0x80070643");
        probe::write(m_, "C:\\Tools\\bin\\helper.bat", "helper", "exit 0");
        probe::write(m_, "C:\\Tools\\bare", "bare", "exit 2");
        probe::write(m_, "C:\\odd (x)\\y.bat", "odd", "exit 0");
    }
    TempMachine m_;
};

TEST_P(CmdCases, RunsTheCommandWithItsArguments) {
    const auto& c = GetParam();
    const auto r = run(c.commandLine, "C:\\Work");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.standardError;
    for (const char* name : {"bat", "local", "show", "helper", "bare", "odd"}) {
        const auto runs = probe::read(m_, name);
        if (std::string(name) == c.probe) {
            ASSERT_EQ(runs.size(), 1u) << name;
            EXPECT_EQ(runs[0].args, c.args);
            EXPECT_EQ(runs[0].cwd, m_.host("C:\\Work"));
        } else {
            EXPECT_TRUE(runs.empty()) << name << " should not have run";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CmdCases,
    ::testing::Values(
        // outer quotes stripped: the batch file and its two arguments
        CmdCase{"quotedBatch", "cmd /c \"\"C:\\dir with blanks\\x.bat\" a \"b c\"\"", "bat", {"a", "b c"}, 7},
        CmdCase{"upperSwitchExe", "cmd.exe /C \"\"C:\\dir with blanks\\x.bat\" a\"", "bat", {"a"}, 7},
        CmdCase{"keptQuotes", "cmd /c \"C:\\dir with blanks\\x.bat\"", "bat", {}, 7},
        // two quotes around an existing program with a blank: kept, so the rest is its argument
        CmdCase{"keptQuotesWithArgument", "cmd /c \"C:\\dir with blanks\\x.bat\" a", "bat", {"a"}, 7},
        // a special character between the quotes: stripped, and the name falls apart at its blank
        CmdCase{"specialCharacterStrips", "cmd /c \"C:\\odd (x)\\y.bat\" a", "", {}, 9009},
        CmdCase{"sSwitchStrips", "cmd /s /c \"\"C:\\dir with blanks\\x.bat\" \"1 2\"\"", "bat", {"1 2"}, 7},
        CmdCase{"otherSwitches", "cmd /q /d /c \"\"C:\\dir with blanks\\x.bat\"\"", "bat", {}, 7},
        CmdCase{"kIsC", "cmd /k \"\"C:\\dir with blanks\\x.bat\" z\"", "bat", {"z"}, 7},
        // found in the current folder, with PATHEXT; full exit code of the script
        CmdCase{"currentFolder", "cmd /c \"\"local.cmd\" /x\"", "local", {"/x"}, 1641},
        CmdCase{"pathExt", "cmd /c local -y", "local", {"-y"}, 1641},
        // a program with the interpreter form of an installer command line
        CmdCase{"program",
                "cmd.exe /c \"\"C:\\Tools\\show.exe\" -x \"file.pl\" /a \"b c\"\"",
                "show",
                {"-x", "file.pl", "/a", "b c"},
                0x80070643},
        // a host program without extension runs bare
        CmdCase{"bareName", "cmd /c C:\\Tools\\bare q", "bare", {"q"}, 2},
        // built-ins
        CmdCase{"exit", "cmd /c exit 3", "", {}, 3}, CmdCase{"exitB", "cmd /c \"exit /b -1\"", "", {}, 0xFFFFFFFF},
        CmdCase{"exitNothing", "cmd /c exit", "", {}, 0}, CmdCase{"empty", "cmd /c \"\"", "", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmdStandin, BatchFoundThroughPath) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\bin\\helper.bat", "helper", "exit 5");
    probe::EnvGuard path("PATH");
    simwin::setEnv("PATH", "C:\\Tools\\bin;/usr/bin:/bin");
    const auto r = run("cmd /c helper one");
    EXPECT_EQ(r.exitCode, 5u) << r.standardError;
    ASSERT_EQ(probe::read(m, "helper").size(), 1u);
    EXPECT_EQ(probe::read(m, "helper")[0].args, Args{"one"});
}

TEST(CmdStandin, UnknownCommandGives9009) {
    TempMachine m;
    const auto r = run("cmd /c \"no-such-thing\" a b");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 9009u);
    EXPECT_EQ(r.standardError,
              "'no-such-thing' is not recognized as an internal or external command,\n"
              "operable program or batch file.\n");
}

TEST(CmdStandin, ProgramStartsAreJournaledWithTheirCommandLine) {
    TempMachine m;
    probe::write(m, "C:\\Tools\\show.exe", "show");
    ASSERT_TRUE(run("cmd /c \"\"C:\\Tools\\show.exe\" a\"").started);
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].programPath, "C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(journal[1].commandLine, "\"C:\\Tools\\show.exe\" a");
    EXPECT_EQ(journal[1].parent, "C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(journal[1].exitCode, 0);
}

// cmd's operators, as the real one reads them: what runs, with which
// arguments, fed by what.
struct CmdOperatorCase {
    const char* name;
    const char* text;     // after cmd /c
    std::vector<Args> a;  // the runs of a.exe (each its arguments)
    int b;                // how often b.exe ran
    DWORD exitCode;
};

class CmdOperators : public ::testing::TestWithParam<CmdOperatorCase> {};

TEST_P(CmdOperators, RunWhatCmdWouldRun) {
    TempMachine m;
    probe::write(m, "C:\\T\\a.exe", "a", "exit 0");
    probe::write(m, "C:\\T\\b.exe", "b", "exit 5");
    probe::write(m, "C:\\T\\f.exe", "f", "exit 3");
    const auto r = run(std::string("cmd /c ") + GetParam().text, "C:\\T");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.standardError;
    std::vector<Args> a;
    for (const auto& run : probe::read(m, "a")) a.push_back(run.args);
    EXPECT_EQ(a, GetParam().a);
    EXPECT_EQ(static_cast<int>(probe::read(m, "b").size()), GetParam().b);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CmdOperators,
    ::testing::Values(CmdOperatorCase{"both", "a.exe 1 & b.exe", {{"1"}}, 1, 5},
                      CmdOperatorCase{"trailingAmpersand", "a.exe 1 &", {{"1"}}, 0, 0},
                      CmdOperatorCase{"andAfterSuccess", "a.exe && b.exe", {{}}, 1, 5},
                      CmdOperatorCase{"andAfterFailure", "f.exe && a.exe", {}, 0, 3},
                      CmdOperatorCase{"orAfterFailure", "f.exe || a.exe 2", {{"2"}}, 0, 0},
                      CmdOperatorCase{"orAfterSuccess", "a.exe || b.exe", {{}}, 0, 0},
                      CmdOperatorCase{"chain", "f.exe && b.exe || a.exe x & a.exe y", {{"x"}, {"y"}}, 0, 0},
                      CmdOperatorCase{"exitEndsTheLine", "a.exe & exit 4 & b.exe", {{}}, 0, 4},
                      // Quoted or escaped, an operator is text.
                      CmdOperatorCase{
                          "quoted", "a.exe \"x & b.exe\" \"y | b.exe\"", {{"x & b.exe", "y | b.exe"}}, 0, 0},
                      CmdOperatorCase{"escaped", "a.exe x^&b.exe ^| ^< ^> ^^", {{"x&b.exe", "|", "<", ">", "^"}}, 0, 0},
                      CmdOperatorCase{"caretInQuotes", "a.exe \"^&\"", {{"^&"}}, 0, 0},
                      // An escaped quote opens nothing: the & after it is an operator.
                      CmdOperatorCase{"escapedQuote", "a.exe ^\"x & b.exe", {{"x"}}, 1, 5},
                      // cmd knows no \" escape: the quote ends the quoted part and the rest
                      // is read outside quotes again.
                      CmdOperatorCase{"backslashQuoteEndsTheQuotedPart", "a.exe \"x \\\" & b.exe", {{"x \""}}, 1, 5},
                      CmdOperatorCase{"leadingOperator", "& a.exe", {}, 0, 255},
                      CmdOperatorCase{"danglingAnd", "a.exe &&", {}, 0, 255},
                      CmdOperatorCase{"danglingPipe", "a.exe |", {}, 0, 255},
                      CmdOperatorCase{"redirectWithoutFile", "a.exe >", {}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmdStandin, PipesAndRedirections) {
    TempMachine m;
    const std::string got = m.root() + "/got";
    m.writeFile("C:\\T\\say.exe", "#!/bin/sh\nprintf '%s\\n' \"$*\"\nprintf 'to err\\n' >&2\nexit 0\n", true);
    m.writeFile("C:\\T\\keep.exe", "#!/bin/sh\ncat >> " + probe::singleQuoted(got) + "\nexit 0\n", true);
    ASSERT_EQ(run("cmd /c say.exe one | keep.exe", "C:\\T").exitCode, 0u);
    ASSERT_EQ(run("cmd /c \"say.exe two > C:\\T\\out.txt\"", "C:\\T").exitCode, 0u);
    ASSERT_EQ(run("cmd /c say.exe three >> C:\\T\\out.txt 2>C:\\T\\err.txt", "C:\\T").exitCode, 0u);
    ASSERT_EQ(run("cmd /c keep.exe < C:\\T\\out.txt", "C:\\T").exitCode, 0u);
    ASSERT_EQ(run("cmd /c say.exe four 2>&1 | keep.exe", "C:\\T").exitCode, 0u);
    std::ifstream in(got);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "one\ntwo\nthree\nfour\nto err\n");
    EXPECT_EQ(m.readFile("C:\\T\\err.txt"), "to err\n");
    const auto echoed = run("cmd /c echo a ^& b > C:\\T\\echo.txt & exit 2", "C:\\T");
    EXPECT_EQ(echoed.exitCode, 2u);
    EXPECT_EQ(m.readFile("C:\\T\\echo.txt"), "a & b\r\n");
}

// --- msiexec.exe -------------------------------------------------------------

TEST(MsiexecStandin, RunsThePackageWithOptionsAndProperties) {
    TempMachine m;
    probe::write(m, "C:\\Media\\Product One.msi", "msi", "\"$SIMWIN\" exit 3010");
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Media"));
    const auto r =
        run("msiexec /q /i \"Product One.msi\" /l*v \"C:\\log file.txt\" INSTALLDIR=\"C:\\Program Files\\P\" X=1");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3010u) << r.standardError;
    const auto runs = probe::read(m, "msi");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (Args{"/q", "/l*v", "C:\\log file.txt", "INSTALLDIR=C:\\Program Files\\P", "X=1"}));
    EXPECT_EQ(runs[0].module, "C:\\Media\\Product One.msi");
}

struct MsiErrorCase {
    const char* name;
    const char* commandLine;
    DWORD exitCode;
};

class MsiexecErrors : public ::testing::TestWithParam<MsiErrorCase> {};

TEST_P(MsiexecErrors, GiveInstallerErrorCodes) {
    TempMachine m;
    m.writeFile("C:\\Media\\data.msi", "not a program", false);
    const auto r = run(GetParam().commandLine);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_FALSE(r.standardError.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MsiexecErrors,
    ::testing::Values(MsiErrorCase{"missingPackage", "msiexec /i C:\\Media\\none.msi /qn", 1619},
                      MsiErrorCase{"notRunnable", "msiexec /i C:\\Media\\data.msi", 1620},
                      MsiErrorCase{"noAction", "msiexec /qn", 1639}, MsiErrorCase{"noPackage", "msiexec /i", 1639},
                      MsiErrorCase{"unknownSwitch", "msiexec /i x.msi /bogus", 1639},
                      MsiErrorCase{"twoActions", "msiexec /i a.msi /x b.msi", 1639},
                      MsiErrorCase{"productCode", "msiexec /x {11111111-2222-3333-4444-555555555555} /qn", 1605}),
    [](const auto& info) { return std::string(info.param.name); });

// --- cscript.exe -------------------------------------------------------------

TEST(CscriptStandin, RunsTheScriptWithItsArgumentsAsWritten) {
    TempMachine m;
    probe::write(m, "C:\\Scripts\\setup.vbs", "vbs", "exit 4");
    ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Scripts"));
    const auto r = run("cscript.exe //nologo //B \"setup.vbs\" /a \"b c\" d\\\"e");
    EXPECT_EQ(r.exitCode, 4u) << r.standardError;
    const auto runs = probe::read(m, "vbs");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (Args{"/a", "b c", "d\"e"}));
    EXPECT_EQ(runs[0].cmdline, "\"C:\\Scripts\\setup.vbs\" /a \"b c\" d\\\"e");
}

TEST(CscriptStandin, MissingScriptIsAnInputError) {
    TempMachine m;
    const auto r = run("cscript.exe C:\\Scripts\\none.vbs");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.standardOutput, "Input Error: Can not find script file \"C:\\Scripts\\none.vbs\".\n");
}

// --- powershell.exe ----------------------------------------------------------

TEST(PowershellStandin, InstallerCommandLineThroughCmdRunsTheScript) {
    TempMachine m;
    probe::write(m, "C:\\Media\\install.ps1", "ps1", "\"$SIMWIN\" exit 1641");
    // The shape of the command line an installation run builds for a .ps1 file.
    const auto r =
        run("cmd /c \"powershell \"trap { $error[0]; exit 1} \".\\install.ps1\" -Mode quiet; exit $LASTEXITCODE\"\"",
            "C:\\Media");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1641u) << r.standardError;
    const auto runs = probe::read(m, "ps1");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (Args{"-Mode", "quiet"}));
    EXPECT_EQ(runs[0].module, "C:\\Media\\install.ps1");
}

struct PsCase {
    const char* name;
    const char* commandLine;
    DWORD exitCode;
    int probeRuns;
};

class PowershellCases : public ::testing::TestWithParam<PsCase> {};

TEST_P(PowershellCases, ExitCodes) {
    TempMachine m;
    probe::write(m, "C:\\S\\x.ps1", "x", "exit 6");
    const auto r = run(GetParam().commandLine, "C:\\S");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.standardError;
    EXPECT_EQ(static_cast<int>(probe::read(m, "x").size()), GetParam().probeRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PowershellCases,
    ::testing::Values(
        PsCase{"file", "powershell -ExecutionPolicy Bypass -NoProfile -NonInteractive -File C:\\S\\x.ps1 a", 6, 1},
        PsCase{"fileShortForms", "powershell.exe -nop -ep bypass -noni -f .\\x.ps1", 6, 1},
        PsCase{"fileMissing", "powershell -File C:\\S\\none.ps1", 0xFFFD0000, 0},
        PsCase{"bareScript", "powershell C:\\S\\x.ps1 a b", 1, 1},  // -Command rule: failed last command -> 1
        PsCase{"commandExitLast", "powershell -Command \"& 'C:\\S\\x.ps1' a; exit $LASTEXITCODE\"", 6, 1},
        PsCase{"commandExitNumber", "powershell -Command \"exit 3\"", 3, 0},
        PsCase{"commandExitNegative", "powershell -c \"exit -2\"", 0xFFFFFFFE, 0},
        PsCase{"trapCatchesMissingProgram", "powershell \"trap { $error[0]; exit 1} .\\none.ps1; exit 5\"", 1, 0},
        PsCase{"noTrapGoesOn", "powershell \"C:\\S\\none.ps1; exit 5\"", 5, 0},
        PsCase{"missingLastCommand", "powershell -Command C:\\S\\none.ps1", 1, 0},
        PsCase{"unknownParameter", "powershell -Bogus x", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Words as PowerShell reads them: a single-quoted word is taken as it is
// ('' is one quote), so nothing in it starts a second command; outside
// quotes ';' ends the statement and $(...) runs.
struct PsWordsCase {
    const char* name;
    const char* command;  // the -Command text
    std::vector<Args> x;  // the runs of x.exe
    int other;            // how often other.exe ran
    DWORD exitCode;
};

class PowershellWords : public ::testing::TestWithParam<PsWordsCase> {};

TEST_P(PowershellWords, ArriveAsPowerShellReadsThem) {
    TempMachine m;
    probe::write(m, "C:\\S\\x.exe", "x", "exit 0");
    probe::write(m, "C:\\S\\other.exe", "other", "printf 'made'; exit 0");
    const auto r = run("powershell -Command " + simwin::quoteArgument(GetParam().command), "C:\\S");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.standardError;
    std::vector<Args> x;
    for (const auto& run : probe::read(m, "x")) x.push_back(run.args);
    EXPECT_EQ(x, GetParam().x);
    EXPECT_EQ(static_cast<int>(probe::read(m, "other").size()), GetParam().other);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PowershellWords,
    ::testing::Values(PsWordsCase{"singleQuoted",
                                  "& .\\x.exe '; .\\other.exe' 'a & b | c' '$(.\\other.exe)'",
                                  {{"; .\\other.exe", "a & b | c", "$(.\\other.exe)"}},
                                  0,
                                  0},
                      PsWordsCase{"doubledQuote", ".\\x.exe 'it''s' ''''", {{"it's", "'"}}, 0, 0},
                      PsWordsCase{"typographicQuotes",
                                  ".\\x.exe \xe2\x80\x98"
                                  "a\xe2\x80\x99\xe2\x80\x99"
                                  "b\xe2\x80\x99",
                                  {{"a\xe2\x80\x99"
                                    "b"}},
                                  0,
                                  0},
                      PsWordsCase{
                          "doubleQuoted", ".\\x.exe \"a b\" \"q`\"q\" \"d\"\"d\"", {{"a b", "q\"q", "d\"d"}}, 0, 0},
                      PsWordsCase{"semicolonStartsAStatement", ".\\x.exe a; .\\other.exe", {{"a"}}, 1, 0},
                      PsWordsCase{"subexpressionRuns",
                                  ".\\x.exe $(.\\other.exe) \"in $(.\\other.exe) text\"",
                                  {{"made", "in made text"}},
                                  2,
                                  0},
                      PsWordsCase{"backtick", ".\\x.exe a`;b `$(c)", {{"a;b", "$(c)"}}, 0, 0},
                      PsWordsCase{"pipeline", ".\\other.exe | .\\x.exe y", {{"y"}}, 1, 0},
                      // A parse error runs nothing at all.
                      PsWordsCase{"ampersandIsAnError", ".\\other.exe; .\\x.exe a & b", {}, 0, 1},
                      PsWordsCase{"openQuoteIsAnError", ".\\other.exe; .\\x.exe 'a", {}, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- eventcreate.exe ---------------------------------------------------------

class EventcreateDescription : public ::testing::TestWithParam<std::string> {};

TEST_P(EventcreateDescription, ArrivesInTheEventLogExactly) {
    TempMachine m;
    const std::string& text = GetParam();
    const auto r = run("C:\\Windows\\System32\\eventcreate.exe /SO \"Quorvane\" /T ERROR /id 1 /l Application /D " +
                       simwin::quoteArgument(text));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0u) << r.standardError;
    const auto log = simwin::readEventLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, text);
    EXPECT_EQ(log[0].source, "Quorvane");
    EXPECT_EQ(log[0].type, "ERROR");
    EXPECT_EQ(log[0].eventId, 1);
    EXPECT_EQ(log[0].log, "Application");
}

INSTANTIATE_TEST_SUITE_P(Table, EventcreateDescription,
                         ::testing::Values("Installation started.", "", "cost: $HOME $(id) `id` ${x}",
                                           "a & b | c > d < e ^ f", "100% %PATH% %%", "C:\\QVN\\", "ends with two \\\\",
                                           "say \"hi\" \\\"there\\\"", "line one\nline two\r\n", "tab\there",
                                           "'single' quotes; semicolon", "-starts with a dash",
                                           "/D looks like a switch", "caf\xc3\xa9 \xe2\x82\xac"));

TEST(EventcreateStandin, QuotedMessageWithoutInnerQuotesAsTheInstallerLogsIt) {
    TempMachine m;
    // The installer removes quotes from its messages and quotes them plainly.
    const auto r =
        run("C:\\Windows\\System32\\eventcreate.exe /SO \"Quorvane\" /T WARNING /id 2 /l Application /D \"Value : "
            "Path (C:\\Program Files\\x) in key: HKEY_LOCAL_MACHINE\\Software\\X added to the registry.\"");
    ASSERT_EQ(r.exitCode, 0u) << r.standardError;
    EXPECT_EQ(r.standardOutput,
              "SUCCESS: An event of type 'WARNING' was created in the 'Application' log with 'Quorvane' as the "
              "source.\n");
    const auto log = simwin::readEventLog("quorvane");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text,
              "Value : Path (C:\\Program Files\\x) in key: HKEY_LOCAL_MACHINE\\Software\\X added to the registry.");
    EXPECT_EQ(log[0].eventId, 2);
    EXPECT_EQ(log[0].type, "WARNING");
}

TEST(EventcreateStandin, DefaultsAndCaseOfValues) {
    TempMachine m;
    const auto r = run("eventcreate /t information /id 1000 /l system /d hello");
    ASSERT_EQ(r.exitCode, 0u) << r.standardError;
    const auto log = simwin::readEventLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].source, "EventCreate");
    EXPECT_EQ(log[0].log, "System");
    EXPECT_EQ(log[0].type, "INFORMATION");
    EXPECT_EQ(log[0].eventId, 1000);
    ASSERT_EQ(run("eventcreate /T success /ID 7 /D x /SO Mine /S server /U user /P").exitCode, 0u);
    EXPECT_EQ(simwin::readEventLog("Mine").at(0).type, "SUCCESS");
}

struct EventErrorCase {
    const char* name;
    const char* arguments;
    const char* message;  // first line on standard error
};

class EventcreateErrors : public ::testing::TestWithParam<EventErrorCase> {};

TEST_P(EventcreateErrors, RejectedWithMessageAndNothingLogged) {
    TempMachine m;
    const auto r = run(std::string("eventcreate ") + GetParam().arguments);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_EQ(r.standardError, std::string(GetParam().message) + "\nType \"EVENTCREATE /?\" for usage.\n");
    EXPECT_TRUE(simwin::readEventLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventcreateErrors,
    ::testing::Values(
        EventErrorCase{"noDescription", "/T ERROR /ID 1", "ERROR: Mandatory option '/D' is missing."},
        EventErrorCase{"noType", "/ID 1 /D x", "ERROR: Mandatory option '/T' is missing."},
        EventErrorCase{"noId", "/T ERROR /D x", "ERROR: Mandatory option '/ID' is missing."},
        EventErrorCase{"badType", "/T FATAL /ID 1 /D x",
                       "ERROR: Invalid value 'FATAL' for option '/T'. Valid values are ERROR, WARNING, INFORMATION "
                       "and SUCCESS."},
        EventErrorCase{"idZero", "/T ERROR /ID 0 /D x",
                       "ERROR: Invalid value '0' for option '/ID'. Valid range is 1 - 1000."},
        EventErrorCase{"idTooBig", "/T ERROR /ID 1001 /D x",
                       "ERROR: Invalid value '1001' for option '/ID'. Valid range is 1 - 1000."},
        EventErrorCase{"idNotNumber", "/T ERROR /ID 1a /D x",
                       "ERROR: Invalid value '1a' for option '/ID'. Valid range is 1 - 1000."},
        EventErrorCase{"badLog", "/T ERROR /ID 1 /L Security /D x",
                       "ERROR: Invalid value 'Security' for option '/L'. Valid values are APPLICATION and SYSTEM."},
        EventErrorCase{"unknownSwitch", "/T ERROR /ID 1 /X y /D x", "ERROR: Invalid argument/option - '/X'."},
        EventErrorCase{"strayValue", "/T ERROR stray /ID 1 /D x", "ERROR: Invalid argument/option - 'stray'."},
        EventErrorCase{"twice", "/T ERROR /T ERROR /ID 1 /D x",
                       "ERROR: Invalid syntax. '/T' option is not allowed more than '1' time(s)."},
        EventErrorCase{"valueMissing", "/T ERROR /ID 1 /D", "ERROR: Value expected for '/D'."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- shutdown.exe ------------------------------------------------------------

TEST(ShutdownStandin, RecordsAndCancelsRequests) {
    TempMachine m;
    EXPECT_FALSE(simwin::pendingRestart());
    EXPECT_EQ(run("shutdown /r /t 0 /f /c \"Installer needs a restart\"").exitCode, 0u);
    EXPECT_EQ(simwin::pendingRestart(), std::optional<std::string>("restart"));
    EXPECT_EQ(run("shutdown -a").exitCode, 0u);
    EXPECT_FALSE(simwin::pendingRestart());
    const auto again = run("shutdown /a");
    EXPECT_EQ(again.exitCode, 1116u);
    EXPECT_NE(again.standardError.find("no shutdown was in progress"), std::string::npos);
    EXPECT_EQ(run("shutdown.exe -s -t 30").exitCode, 0u);
    EXPECT_EQ(simwin::pendingRestart(), std::optional<std::string>("shutdown"));
}

TEST(ShutdownStandin, BadUsageIs87AndRecordsNothing) {
    TempMachine m;
    for (const char* line : {"shutdown /r /s", "shutdown /t 5", "shutdown /r /t", "shutdown /r /t soon",
                             "shutdown /r /t 315360001", "shutdown /x", "shutdown /r extra"}) {
        const auto r = run(line);
        EXPECT_EQ(r.exitCode, 87u) << line;
        EXPECT_FALSE(simwin::pendingRestart()) << line;
    }
}

}  // namespace
