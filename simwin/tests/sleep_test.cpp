// Sleep on the simulated machine: a fixed clock moves on at once, the host
// clock is really waited for.
#include "simwin/sleep.h"

#include "simwin/machine.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace simwin;

TEST(Sleep, AFixedClockMovesOnByTheWaitsToTheMillisecond) {
    simwin::testing::TempMachine m;
    struct Case {
        const char* before;
        uint32_t ms;
        const char* after;    // the setting
        const char* machine;  // machineTime()
    };
    const Case cases[] = {
        {"2023-06-01T10:00:00", 3000, "2023-06-01T10:00:03", "2023-06-01T10:00:03"},
        {"2023-06-01T10:00:00", 0, "2023-06-01T10:00:00", "2023-06-01T10:00:00"},
        {"2023-06-01T10:00:00", 1500, "2023-06-01T10:00:01.500", "2023-06-01T10:00:01"},
        {"2023-06-01T10:00:01.500", 500, "2023-06-01T10:00:02", "2023-06-01T10:00:02"},
        {"2023-06-01T10:00:00", 1, "2023-06-01T10:00:00.001", "2023-06-01T10:00:00"},
        {"2023-12-31T23:59:59", 1000, "2024-01-01T00:00:00", "2024-01-01T00:00:00"},
        {"2024-02-28T23:59:59", 1000, "2024-02-29T00:00:00", "2024-02-29T00:00:00"},
        // Ten minutes, and the longest wait there is: either would time the
        // test out if it were waited for.
        {"2023-06-01T10:00:00", 600000, "2023-06-01T10:10:00", "2023-06-01T10:10:00"},
        {"2023-06-01T10:00:00", 0xFFFFFFFF, "2023-07-21T03:02:47.295", "2023-07-21T03:02:47"},
    };
    for (const auto& c : cases) {
        setSetting("clock", c.before);
        sleepMilliseconds(c.ms);
        EXPECT_EQ(getSetting("clock", ""), c.after) << c.before << " + " << c.ms;
        EXPECT_EQ(machineTime(), c.machine) << c.before << " + " << c.ms;
    }
}

TEST(Sleep, WaitsOfManyThreadsAllCount) {
    simwin::testing::TempMachine m;
    setSetting("clock", "2020-01-01T00:00:00");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 10; ++i) sleepMilliseconds(250);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(getSetting("clock", ""), "2020-01-01T00:00:20");
}

TEST(Sleep, TheHostClockIsWaitedFor) {
    simwin::testing::TempMachine m;
    const auto start = std::chrono::steady_clock::now();
    sleepMilliseconds(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(getSetting("clock", "unset"), "");
}

}  // namespace
