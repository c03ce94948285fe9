// The machine's daylight-saving-time rule, the time-zone tool stand-in
// (timezone.exe, started through the process layer as a medium carries it)
// and `simwin tz`.
#include "probe_program.h"

#include "simwin/process.h"
#include "simwin/time_zone.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using simwin::testing::TempMachine;

const char* const kTool = "C:\\Media Root\\patches\\timezone.exe";

// The tool as a medium carries it: the simwin binary under that name.
void placeTool(const TempMachine& m) {
    const std::string host = m.host(kTool);
    ::mkdir(m.host("C:\\Media Root").c_str(), 0755);
    ::mkdir(m.host("C:\\Media Root\\patches").c_str(), 0755);
    ASSERT_EQ(::symlink(probe::simwinBinary().c_str(), host.c_str()), 0);
}

simwin::ProcessResult runTool(const std::string& arguments) {
    simwin::StartInfo info;
    info.commandLine = std::string("\"") + kTool + "\" " + arguments;
    info.captureOutput = true;
    return simwin::createProcess(info);
}

std::string report(const char* begin, const char* end) {
    return std::string("\r\nCurrent Timezone is :\r\n\r\n  Daylight Saving Time begins at ") + begin +
           "\r\n  Daylight Saving Time ends at " + end + "\r\n\r\n";
}

TEST(TimeZone, AFreshMachineHoldsTheOlderRule) {
    TempMachine m;
    const auto rule = simwin::getDaylightRule();
    EXPECT_EQ(rule.begin, "02:0:1:04");
    EXPECT_EQ(rule.end, "02:0:5:10");
    EXPECT_EQ(simwin::daylightRuleReport({"02:0:2:03", "02:0:1:11"}).size(), 115u);
}

TEST(TimeZone, RuleTexts) {
    for (const char* good : {"02:0:2:03", "00:6:5:12", "23:0:1:01"})
        EXPECT_TRUE(simwin::isDaylightRuleText(good)) << good;
    for (const char* bad : {"", "2:0:2:03", "24:0:2:03", "02:7:2:03", "02:0:0:03", "02:0:6:03", "02:0:2:13",
                            "02:0:2:00", "02-0-2-03", "02:0:2:03 ", "0x:0:2:03"}) {
        EXPECT_FALSE(simwin::isDaylightRuleText(bad)) << bad;
    }
    TempMachine m;
    EXPECT_FALSE(simwin::setDaylightRule({"02:0:2:03", "bad"}));
    EXPECT_EQ(simwin::getDaylightRule().begin, "02:0:1:04") << "nothing changed";
}

TEST(TimeZone, TheToolReportsAndSetsTheRule) {
    TempMachine m;
    placeTool(m);
    auto r = runTool("/g");
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.standardOutput, report("02:0:1:04", "02:0:5:10"));

    r = runTool("/s 02:0:2:03 02:0:1:11");
    EXPECT_EQ(r.exitCode, 0u) << r.standardError;
    EXPECT_TRUE(r.standardOutput.empty());
    r = runTool("/G");
    EXPECT_EQ(r.standardOutput, report("02:0:2:03", "02:0:1:11"));
    EXPECT_EQ(r.standardOutput.size(), 115u);

    const auto journal = simwin::readProcessJournal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[1].commandLine, std::string("\"") + kTool + "\" /s 02:0:2:03 02:0:1:11");
}

TEST(TimeZone, AnythingElseIsAnErrorAndChangesNothing) {
    TempMachine m;
    placeTool(m);
    struct Case {
        const char* arguments;
        simwin::DWORD code;
    };
    for (const Case& c : {Case{"", 1}, Case{"/x", 1}, Case{"/g extra", 1}, Case{"/s 02:0:2:03", 1},
                          Case{"/s 02:0:2:03 02:0:1:11 more", 1}, Case{"g", 1}, Case{"-g", 1},
                          Case{"/s 25:0:2:03 02:0:1:11", 2}, Case{"/s 02:0:2:03 soon", 2}}) {
        const auto r = runTool(c.arguments);
        EXPECT_EQ(r.exitCode, c.code) << c.arguments;
        EXPECT_FALSE(r.standardError.empty()) << c.arguments;
    }
    EXPECT_EQ(simwin::getDaylightRule().begin, "02:0:1:04");
}

TEST(TimeZone, SimwinTzShowsAndSets) {
    TempMachine m;
    std::string out, err;
    ASSERT_EQ(simwin::testing::runHost({probe::simwinBinary(), "tz"}, {}, &out), 0u);
    EXPECT_EQ(out, "begins at 02:0:1:04\nends at 02:0:5:10\n");
    EXPECT_EQ(simwin::testing::runHost({probe::simwinBinary(), "tz", "02:0:2:03", "02:0:1:11"}), 0u);
    EXPECT_EQ(simwin::getDaylightRule().end, "02:0:1:11");
    EXPECT_EQ(simwin::testing::runHost({probe::simwinBinary(), "tz", "x", "y"}, {}, nullptr, &err), 2u);
    EXPECT_NE(err.find("\"x\" is not a rule"), std::string::npos) << err;
    EXPECT_EQ(simwin::testing::runHost({probe::simwinBinary(), "tz", "x"}, {}, nullptr, &err), 1u);
    EXPECT_EQ(simwin::getDaylightRule().end, "02:0:1:11");
}

}  // namespace
