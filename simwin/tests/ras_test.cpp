// The RAS stand-in: its calls, and `simwin ras` as a real child process.
#include "simwin/ras.h"

#include "simwin/machine.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

using namespace simwin;

class Ras : public ::testing::Test {
protected:
    static HRASCONN dial(const std::string& entry, DWORD* rc) {
        HRASCONN h = 0;
        *rc = rasDialA(RasDialParamsA{entry, "", "", "", "", ""}, &h);
        return h;
    }
    static std::string errorText(DWORD code) {
        char buffer[256] = "unchanged";
        return rasGetErrorStringA(code, buffer, sizeof buffer) == 0 ? buffer : "<no text>";
    }
    struct Tool {
        uint32_t code;
        std::string out;
        std::string err;
    };
    static Tool tool(std::vector<std::string> args) {
        args.insert(args.begin(), {simwin::testing::binDir() + "/simwin", "ras"});
        Tool t;
        t.code = simwin::testing::runHost(args, {}, &t.out, &t.err);
        return t;
    }
    simwin::testing::TempMachine m;
};

TEST_F(Ras, AGoodDialConnectsUntilItIsHungUp) {
    rasAddEntry("KPX_SLIP_FP_2_COM1", 0, 0);
    DWORD rc = 99;
    const HRASCONN h = dial("kpx_slip_fp_2_com1", &rc);  // entry names ignore case
    ASSERT_EQ(rc, 0u);
    ASSERT_NE(h, 0u);
    RasConnStatusA status;
    ASSERT_EQ(rasGetConnectStatusA(h, &status), 0u);
    EXPECT_EQ(status.state, RASCS_Connected);
    EXPECT_EQ(status.error, 0u);
    ASSERT_EQ(rasConnections().size(), 1u);
    EXPECT_EQ(rasConnections()[0].entry, "KPX_SLIP_FP_2_COM1");
    EXPECT_EQ(rasConnections()[0].hungUp, "");

    EXPECT_EQ(rasHangUpA(h), 0u);
    EXPECT_NE(rasConnections()[0].hungUp, "");
    EXPECT_EQ(rasGetConnectStatusA(h, &status), 6u);
    EXPECT_EQ(rasHangUpA(h), 6u) << "a handle hung up is no connection any more";
    EXPECT_EQ(rasHangUpA(0), 6u);
    EXPECT_EQ(rasGetConnectStatusA(0, &status), 6u);
}

TEST_F(Ras, AMissingEntryGivesNoConnection) {
    DWORD rc = 0;
    EXPECT_EQ(dial("KPX_SLIP_BP_1_COM3", &rc), 0u);
    EXPECT_EQ(rc, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_TRUE(rasConnections().empty());
}

TEST_F(Ras, AFailedDialLeavesAHandleThatReportsTheErrorUntilHungUp) {
    rasAddEntry("BUSY", 676, 0);
    DWORD rc = 0;
    const HRASCONN h = dial("BUSY", &rc);
    EXPECT_EQ(rc, 676u);
    ASSERT_NE(h, 0u);
    RasConnStatusA status;
    ASSERT_EQ(rasGetConnectStatusA(h, &status), 0u);
    EXPECT_EQ(status.state, RASCS_Disconnected);
    EXPECT_EQ(status.error, 676u);
    EXPECT_EQ(rasHangUpA(h), 0u);
}

TEST_F(Ras, TheDialTakesTheEntrysDelayOnTheMachineClock) {
    setSetting("clock", "2024-05-01T08:00:00");
    rasAddEntry("SLOW", 0, 2000);
    DWORD rc = 1;
    const HRASCONN h = dial("SLOW", &rc);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(machineTime(), "2024-05-01T08:00:02");
    const RasConnection c = rasConnections().at(0);
    EXPECT_EQ(c.dialled, "2024-05-01T08:00:00");
    EXPECT_EQ(c.answered, "2024-05-01T08:00:02");
    rasHangUpA(h);
    EXPECT_EQ(rasConnections().at(0).hungUp, "2024-05-01T08:00:02");
}

TEST_F(Ras, AddingAnEntryAgainReplacesIt) {
    rasAddEntry("E", 0, 0);
    rasAddEntry("e", 678, 100);
    ASSERT_EQ(rasEntries().size(), 1u);
    EXPECT_EQ(rasEntries()[0].name, "e");
    EXPECT_EQ(rasEntries()[0].result, 678u);
    EXPECT_EQ(rasEntries()[0].delayMs, 100u);
}

TEST_F(Ras, ErrorTexts) {
    EXPECT_EQ(errorText(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY), "The phonebook has no entry for this connection.");
    EXPECT_EQ(errorText(6), "The connection handle is not valid.");
    EXPECT_EQ(errorText(676), "The line is busy.");
    EXPECT_EQ(errorText(0), "<no text>") << "success has no error text";
    EXPECT_EQ(errorText(4242), "<no text>");
    char small[8];
    EXPECT_EQ(rasGetErrorStringA(676, small, sizeof small), 87u) << "a buffer too small is refused, never overrun";
    EXPECT_EQ(rasGetErrorStringA(676, nullptr, 256), 87u);
}

TEST_F(Ras, ConcurrentDialsEachGetTheirOwnHandle) {
    rasAddEntry("E", 0, 0);
    std::vector<std::thread> threads;
    std::vector<HRASCONN> handles(8 * 5);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &handles] {
            for (int i = 0; i < 5; ++i) {
                DWORD rc = 1;
                handles[static_cast<size_t>(t * 5 + i)] = dial("E", &rc);
                if (rc != 0) handles[static_cast<size_t>(t * 5 + i)] = 0;
            }
        });
    }
    for (auto& t : threads) t.join();
    const std::set<HRASCONN> distinct(handles.begin(), handles.end());
    EXPECT_EQ(distinct.size(), handles.size());
    EXPECT_EQ(distinct.count(0), 0u);
    for (const HRASCONN h : handles) EXPECT_EQ(rasHangUpA(h), 0u);
}

// A machine made before the RAS stand-in gets its tables when it is opened.
TEST_F(Ras, AnOlderMachineGetsThePhonebook) {
    m.rewriteDatabase(
        "DROP TABLE ras_entries; DROP TABLE ras_connections;"
        "UPDATE settings SET value = '2' WHERE name = 'schema_version';");
    rasAddEntry("E", 0, 0);
    DWORD rc = 1;
    EXPECT_NE(dial("E", &rc), 0u);
    EXPECT_EQ(rc, 0u);
}

TEST_F(Ras, ToolAddsAndListsEntriesAndConnections) {
    ASSERT_EQ(tool({"add", "KPX_SLIP_FP_2_COM1"}).code, 0u);
    ASSERT_EQ(tool({"add", "KPX_SLIP_BP_7_COM2", "--result", "678", "--delay", "1500"}).code, 0u);
    const Tool list = tool({"list"});
    EXPECT_EQ(list.code, 0u);
    EXPECT_EQ(list.out, "KPX_SLIP_BP_7_COM2\t678\t1500\nKPX_SLIP_FP_2_COM1\t0\t0\n");

    setSetting("clock", "2024-05-01T08:00:00");
    DWORD rc = 1;
    const HRASCONN good = dial("KPX_SLIP_FP_2_COM1", &rc);
    dial("KPX_SLIP_BP_7_COM2", &rc);
    rasHangUpA(good);
    // The second dial takes 1.5 s; the first connection is hung up after it.
    EXPECT_EQ(tool({"connections"}).out,
              "1\tKPX_SLIP_FP_2_COM1\tconnected\t2024-05-01T08:00:00\t2024-05-01T08:00:00\t2024-05-01T08:00:01\n"
              "2\tKPX_SLIP_BP_7_COM2\tfailed 678\t2024-05-01T08:00:00\t2024-05-01T08:00:01\t\n");
}

TEST_F(Ras, ToolRefusesBadArguments) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "ras needs add, list or connections"},
        {{"dial", "E"}, "unknown ras command"},
        {{"add"}, "needs an entry name"},
        {{"add", ""}, "is not a phonebook entry name"},
        {{"add", std::string(257, 'x')}, "is not a phonebook entry name"},
        {{"add", "a\tb"}, "is not a phonebook entry name"},
        {{"add", "E", "--result"}, "--result needs a number"},
        {{"add", "E", "--result", "-1"}, "a RAS result code"},
        {{"add", "E", "--result", "4294967296"}, "a RAS result code"},
        {{"add", "E", "--delay", "600001"}, "milliseconds, 0 to 600000"},
        {{"add", "E", "--delay", "1s"}, "milliseconds"},
        {{"add", "E", "--wait", "1"}, "unknown argument"},
        {{"list", "x"}, "takes no arguments"},
    };
    for (const auto& [args, message] : cases) {
        const Tool t = tool(args);
        EXPECT_EQ(t.code, 1u) << ::testing::PrintToString(args);
        EXPECT_NE(t.err.find(message), std::string::npos) << ::testing::PrintToString(args) << ": " << t.err;
    }
    EXPECT_TRUE(rasEntries().empty()) << "nothing is added by a refused command";
    EXPECT_EQ(tool({"add", std::string(256, 'x'), "--result", "4294967295"}).code, 0u);
}

}  // namespace
