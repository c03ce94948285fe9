// What the status dialog reads and does, and the start logic's roads, with
// the real time-zone tool stand-in and real programs on fresh machines. The
// program is taken to lie in "C:\Program Files\Zarb DST" (a folder with
// blanks), as SIMWIN_MODULE_PATH tells simwin.
#include "dst_status.h"
#include "start_logic.h"

#include "simwin/paths.h"
#include "simwin/process.h"
#include "simwin/test_console.h"
#include "simwin/test_machine.h"
#include "simwin/test_registry.h"
#include "simwin/time_zone.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace zarbdst;

namespace {

using simwin::testing::TempMachine;

// Waits until every program this test started has ended (ZarbPatch is
// started without being waited for): what they write is there then, on any
// machine.
void WaitForOurChildren() {
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

const char* const kFolder = "C:\\Program Files\\Zarb DST";
const char* const kTool = "C:\\Program Files\\Zarb DST\\patches\\timezone.exe";
const std::string kExpected =
    "\r\nCurrent Timezone is :\r\n\r\n  Daylight Saving Time begins at 02:0:2:03\r\n"
    "  Daylight Saving Time ends at 02:0:1:11\r\n\r\n";

std::string simwinBinary() { return simwin::testing::binDir() + "/simwin"; }

class DstMachine : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("SIMWIN_MODULE_PATH");
        if (previous) previousModule_ = previous;
        ::setenv("SIMWIN_MODULE_PATH", (std::string(kFolder) + "\\ZARBDST.exe").c_str(), 1);
        ::mkdir(m_.host("C:\\Program Files\\Zarb DST").c_str(), 0755);
    }
    void TearDown() override {
        if (previousModule_) {
            ::setenv("SIMWIN_MODULE_PATH", previousModule_->c_str(), 1);
        } else {
            ::unsetenv("SIMWIN_MODULE_PATH");
        }
    }
    // The stand-in tool as a medium carries it.
    void placeTool() {
        ::mkdir(m_.host(std::string(kFolder) + "\\patches").c_str(), 0755);
        ASSERT_EQ(::symlink(simwinBinary().c_str(), m_.host(kTool).c_str()), 0);
    }
    // A tool of our own making.
    void writeTool(const std::string& body) {
        m_.writeFile(kTool, "#!/bin/sh\nSIMWIN='" + simwinBinary() + "'\n" + body + "\n", true);
    }
    std::vector<std::string> journalLines() const {
        std::vector<std::string> lines;
        for (const auto& entry : simwin::readProcessJournal()) lines.push_back(entry.commandLine);
        return lines;
    }

    TempMachine m_;
    // Without a console of our own the runner's input thread ends at once.
    simwin::testing::StandardInputSwap input_;
    std::optional<std::string> previousModule_;
};

TEST(DstResources, TheProgramCarriesItsTexts) {
    std::string text;
    ASSERT_TRUE(LoadTextResource(IDR_EXPECTED_REPORT, simwin::ResId("String"), &text));
    EXPECT_EQ(text, kExpected);
    EXPECT_EQ(text.size(), 115u);
    ASSERT_TRUE(LoadTextResource(IDR_AGREEMENT, simwin::ResId("RTF"), &text));
    EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u);

    text = "unchanged";
    EXPECT_FALSE(LoadTextResource(999, simwin::ResId("String"), &text));
    EXPECT_FALSE(LoadTextResource(IDR_EXPECTED_REPORT, simwin::ResId("RTF"), &text));
    for (const auto step : {simwin::ResourceStep::Find, simwin::ResourceStep::Load, simwin::ResourceStep::Lock,
                            simwin::ResourceStep::Size}) {
        simwin::failNextResourceStep(step);
        EXPECT_FALSE(LoadTextResource(IDR_EXPECTED_REPORT, simwin::ResId("String"), &text));
    }
    EXPECT_EQ(text, "unchanged");
}

TEST(DstReport, BeginsWithTheExpectedBytes) {
    struct Case {
        const char* name;
        std::string report;
        bool expected;
    };
    const Case cases[] = {
        {"exactly", kExpected, true},
        {"more after it", kExpected + "Time zone: Eastern\r\n", true},
        {"zero byte after it", kExpected + std::string(1, '\0') + "x", true},
        {"one blank before", " " + kExpected, false},
        {"an empty line before", "\r\n" + kExpected, false},
        {"cut short", kExpected.substr(0, 114), false},
        {"zero byte inside", kExpected.substr(0, 50) + std::string(1, '\0') + kExpected.substr(51), false},
        {"other rule", simwin::daylightRuleReport({"02:0:1:04", "02:0:5:10"}), false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ReportIsExpected(c.report, kExpected), c.expected) << c.name;
}

TEST_F(DstMachine, NamesAndPaths) {
    EXPECT_EQ(AppName(), "ZARBDST");
    EXPECT_EQ(TimeZoneToolPath(), kTool);
    EXPECT_EQ(UpdateResultText(0), "Update Successfull");
    EXPECT_EQ(UpdateResultText(1), "Update Failed!");
    EXPECT_EQ(UpdateResultText(-1), "Update Failed!");
}

TEST_F(DstMachine, QueryUpdateQueryWithTheTool) {
    placeTool();
    DstStatus status = QueryDstStatus();
    EXPECT_EQ(status.operatingSystem, "Operating System: Not Supported");
    EXPECT_EQ(status.servicePack, "Service Pack: Service Pack 1");
    EXPECT_EQ(status.dstStatus, "Daylight Savings Time Status: Not Updated!");
    EXPECT_TRUE(status.updateEnabled);

    EXPECT_EQ(ApplyExpectedRule(), 0);
    EXPECT_EQ(simwin::getDaylightRule().begin, "02:0:2:03");
    EXPECT_EQ(simwin::getDaylightRule().end, "02:0:1:11");
    status = QueryDstStatus();
    EXPECT_EQ(status.dstStatus, "Daylight Savings Time Status: Updated!");
    EXPECT_FALSE(status.updateEnabled);

    const std::string tool = std::string("\"") + kTool + "\"";
    EXPECT_EQ(journalLines(), (std::vector<std::string>{tool + " /g", tool + " /s 02:0:2:03 02:0:1:11", tool + " /g"}));
}

TEST_F(DstMachine, AMissingToolIsNotUpdatedAndFailsToUpdate) {
    const DstStatus status = QueryDstStatus();
    EXPECT_EQ(status.dstStatus, "Daylight Savings Time Status: Not Updated!");
    EXPECT_TRUE(status.updateEnabled);
    EXPECT_EQ(ApplyExpectedRule(), -1);
    EXPECT_EQ(UpdateResultText(ApplyExpectedRule()), "Update Failed!");
}

TEST_F(DstMachine, WhatTheToolPrintsDecides) {
    struct Case {
        const char* name;
        std::string body;
        bool updated;
    };
    const Case cases[] = {
        {"expected and more",
         "printf '" + std::string("\\r\\nCurrent Timezone is :\\r\\n\\r\\n  Daylight Saving Time "
                                  "begins at 02:0:2:03\\r\\n  Daylight Saving Time ends at "
                                  "02:0:1:11\\r\\n\\r\\nmore text\\n'"),
         true},
        {"a blank first",
         "printf ' \\r\\nCurrent Timezone is :\\r\\n\\r\\n  Daylight Saving Time begins at "
         "02:0:2:03\\r\\n  Daylight Saving Time ends at 02:0:1:11\\r\\n\\r\\n'",
         false},
        {"on standard error, failing",
         "printf '\\r\\nCurrent Timezone is :\\r\\n\\r\\n  Daylight Saving Time begins "
         "at 02:0:2:03\\r\\n' >&2; printf '  Daylight Saving Time ends at "
         "02:0:1:11\\r\\n\\r\\n'; exit 1",
         true},
    };
    for (const Case& c : cases) {
        writeTool(c.body);
        const DstStatus status = QueryDstStatus();
        EXPECT_EQ(status.updateEnabled, !c.updated) << c.name;
    }
}

TEST_F(DstMachine, AToolThatSucceedsWithoutChangingAnythingStaysNotUpdated) {
    writeTool("exit 0");
    EXPECT_EQ(ApplyExpectedRule(), 0);
    EXPECT_EQ(UpdateResultText(0), "Update Successfull");
    const DstStatus status = QueryDstStatus();
    EXPECT_EQ(status.dstStatus, "Daylight Savings Time Status: Not Updated!");
    EXPECT_TRUE(status.updateEnabled);
}

// --- the start logic -------------------------------------------------------

class RecordingWindows : public DstStartWindows {
public:
    explicit RecordingWindows(bool accept) : accept_(accept) {}
    void CreateHostFrame() override { calls.push_back("frame"); }
    bool RunAgreementDialog() override {
        calls.push_back("agreement");
        return accept_;
    }
    void RunStatusDialog() override { calls.push_back("status"); }
    std::vector<std::string> calls;

private:
    bool accept_;
};

class DstStart : public DstMachine {
protected:
    void SetUp() override {
        DstMachine::SetUp();
        // test.bat takes a moment, so a start that did not wait for it would
        // show in the journal.
        writeProgram("test.bat", "sleep 0.2; echo ran >> \"$(dirname \"$0\")/runs.log\"; exit 3");
        writeProgram("ZarbPatch.exe", "echo \"zarbpatch $#\" >> \"$(dirname \"$0\")/runs.log\"");
        // Planted where a careless lookup would find them first.
        ASSERT_TRUE(simwin::createDirectory("C:\\Work"));
        m_.writeFile("C:\\Work\\test.bat", "#!/bin/sh\necho planted >> /dev/null; exit 9\n", true);
        m_.writeFile("C:\\Work\\ZarbPatch.exe", "#!/bin/sh\nexit 9\n", true);
        ASSERT_TRUE(simwin::setCurrentDirectory("C:\\Work"));
    }
    void writeProgram(const std::string& name, const std::string& body) {
        m_.writeFile(std::string(kFolder) + "\\" + name, "#!/bin/sh\n" + body + "\n", true);
    }
    void setVersion(const std::optional<std::string>& version) {
        simwin::testing::setMachineString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", version);
    }
    std::string runsLog() const { return m_.readFile(std::string(kFolder) + "\\runs.log"); }
};

TEST_F(DstStart, EverySystemButWindowsNtStartsZarbPatchAfterTestBat) {
    for (const std::optional<std::string>& version :
         {std::optional<std::string>("5.1"), std::optional<std::string>("5.0"), std::optional<std::string>("5.2"),
          std::optional<std::string>("4.10"), std::optional<std::string>("6.0"), std::optional<std::string>()}) {
        SCOPED_TRACE(version.value_or("<unreadable>"));
        setVersion(version);
        ::unlink(m_.host(std::string(kFolder) + "\\runs.log").c_str());
        const size_t before = simwin::readProcessJournal().size();
        RecordingWindows windows(true);
        EXPECT_FALSE(RunDstStart(windows));
        EXPECT_TRUE(windows.calls.empty());

        const auto journal = simwin::readProcessJournal();
        ASSERT_EQ(journal.size(), before + 2);
        EXPECT_EQ(journal[before].commandLine, "test.bat");
        EXPECT_EQ(journal[before].programPath, std::string(kFolder) + "\\test.bat");
        EXPECT_EQ(journal[before].exitCode, 3) << "waited for before anything else";
        EXPECT_EQ(journal[before + 1].commandLine, "ZarbPatch.exe");
        EXPECT_EQ(journal[before + 1].programPath, std::string(kFolder) + "\\ZarbPatch.exe");
        // test.bat runs out of sight, ZarbPatch's window is shown.
        EXPECT_TRUE(journal[before].consoleHidden);
        EXPECT_FALSE(journal[before + 1].consoleHidden) << "ZarbPatch started hidden";
        // ZarbPatch is not waited for: it records its start when it gets to it.
        WaitForOurChildren();
        EXPECT_EQ(runsLog(), "ran\nzarbpatch 0\n");
    }
}

TEST_F(DstStart, WindowsNtShowsTheAgreementAndOnAcceptanceTheStatus) {
    setVersion("4.0");
    {
        RecordingWindows windows(false);
        RunDstStart(windows);
        EXPECT_EQ(windows.calls, (std::vector<std::string>{"frame", "agreement"}));
    }
    {
        RecordingWindows windows(true);
        RunDstStart(windows);
        EXPECT_EQ(windows.calls, (std::vector<std::string>{"frame", "agreement", "status"}));
    }
    EXPECT_EQ(runsLog(), "ran\nran\n") << "test.bat each time, ZarbPatch never";
    for (const auto& entry : simwin::readProcessJournal()) EXPECT_EQ(entry.commandLine, "test.bat");
}

TEST_F(DstStart, AMissingTestBatCostsNothing) {
    ASSERT_EQ(::unlink(m_.host(std::string(kFolder) + "\\test.bat").c_str()), 0);
    ASSERT_EQ(::unlink(m_.host("C:\\Work\\test.bat").c_str()), 0);
    setVersion("5.1");
    RecordingWindows windows(true);
    RunDstStart(windows);
    WaitForOurChildren();
    EXPECT_EQ(runsLog(), "zarbpatch 0\n");
    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_FALSE(journal[0].started);
    EXPECT_EQ(journal[0].error, 2u);
}

}  // namespace

namespace {

// A program built with another expected report: a language-neutral
// "String" 129, which resource look-ups take before the US English one.
// The table keeps every entry for the life of the process, so the entry
// points at a buffer that holds the program's own report again once the
// case is done; every other case then reads what the program carries.
class OtherExpectedReport {
public:
    explicit OtherExpectedReport(const std::string& report) {
        static const bool registered = [] {
            buffer().assign(kExpected.begin(), kExpected.end());
            simwin::registerResource(simwin::ResId("String"), simwin::ResId(IDR_EXPECTED_REPORT), 0, buffer().data(),
                                     buffer().size());
            return true;
        }();
        (void)registered;
        EXPECT_EQ(report.size(), buffer().size()) << "the entry's size is fixed";
        std::copy_n(report.begin(), std::min(report.size(), buffer().size()), buffer().begin());
    }
    ~OtherExpectedReport() { std::copy(kExpected.begin(), kExpected.end(), buffer().begin()); }
    OtherExpectedReport(const OtherExpectedReport&) = delete;
    OtherExpectedReport& operator=(const OtherExpectedReport&) = delete;

private:
    static std::vector<unsigned char>& buffer() {
        static std::vector<unsigned char> bytes;
        return bytes;
    }
};

// What the query compares the tool's report with is the program's resource:
// with another rule there, the machine's old rule is the up-to-date one;
// with none there, not even the expected rule is.
TEST_F(DstMachine, TheQueryComparesWithTheProgramsExpectedReport) {
    placeTool();
    const std::string oldRule = simwin::daylightRuleReport(simwin::getDaylightRule());
    ASSERT_NE(oldRule, kExpected);
    {
        const OtherExpectedReport other(oldRule);
        std::string text;
        ASSERT_TRUE(LoadTextResource(IDR_EXPECTED_REPORT, simwin::ResId("String"), &text));
        ASSERT_EQ(text, oldRule);
        const DstStatus status = QueryDstStatus();
        EXPECT_EQ(status.dstStatus, "Daylight Savings Time Status: Updated!");
        EXPECT_FALSE(status.updateEnabled);

        EXPECT_EQ(ApplyExpectedRule(), 0);
        EXPECT_EQ(QueryDstStatus().dstStatus, "Daylight Savings Time Status: Not Updated!");
    }
    EXPECT_EQ(QueryDstStatus().dstStatus, "Daylight Savings Time Status: Updated!");
    for (const auto step : {simwin::ResourceStep::Find, simwin::ResourceStep::Load, simwin::ResourceStep::Lock,
                            simwin::ResourceStep::Size}) {
        simwin::failNextResourceStep(step);
        const DstStatus status = QueryDstStatus();
        EXPECT_EQ(status.dstStatus, "Daylight Savings Time Status: Not Updated!") << static_cast<int>(step);
        EXPECT_TRUE(status.updateEnabled) << static_cast<int>(step);
    }
}

}  // namespace
