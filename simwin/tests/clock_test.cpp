// The machine's clock, tick count and the regional date and time forms.
#include "simwin/clock.h"

#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

namespace {

using namespace simwin;
using simwin::testing::TempMachine;

void setInternational(const char* name, const char* value) {
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Control Panel\\International", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(key, name, value), ERROR_SUCCESS);
    regCloseKey(key);
}

TEST(Clock, LocalTimeFromTheClockSetting) {
    TempMachine m;
    setSetting("clock", "2007-03-07T21:05:01");
    const SystemTime t = getLocalTime();
    EXPECT_EQ(t.year, 2007);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 7);
    EXPECT_EQ(t.dayOfWeek, 3) << "a Wednesday";
    EXPECT_EQ(t.hour, 21);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 1);
    setSetting("clock", "2000-02-29T00:00:00");
    EXPECT_EQ(getLocalTime().dayOfWeek, 2) << "a Tuesday";
    setSetting("clock", "");
    EXPECT_GE(getLocalTime().year, 2024) << "the host's clock";
}

TEST(Clock, TickCountFixedOrRunning) {
    TempMachine m;
    const uint32_t a = getTickCount();
    const uint32_t b = getTickCount();
    EXPECT_LE(b - a, 1000u) << "the host's uptime moves forward";
    // A fixed clock carries the count along: started at 2000-01-01 00:00.
    setSetting("clock", "2000-01-01T00:00:01.250");
    EXPECT_EQ(getLocalTime().milliseconds, 250);
    EXPECT_EQ(getTickCount(), 1250u);
    setSetting("clock", "2000-01-02T00:00:00");
    EXPECT_EQ(getTickCount(), 86400000u);
    setSetting("clock", "2007-03-07T09:05:01");
    EXPECT_EQ(getTickCount(), static_cast<uint32_t>(((2622ull * 24 + 9) * 60 + 5) * 60000 + 1000)) << "wrapped";
    setSetting("ticks", "4294967295");
    EXPECT_EQ(getTickCount(), 4294967295u);
    EXPECT_EQ(static_cast<int32_t>(getTickCount()), -1) << "as a signed number it is negative";
}

struct FormatCase {
    const char* picture;
    const char* expected;
};

TEST(Clock, DatePictures) {
    SystemTime t;
    t.year = 2007;
    t.month = 3;
    t.day = 7;
    t.dayOfWeek = 3;
    const FormatCase cases[] = {
        {"M/d/yyyy", "3/7/2007"},     {"MM/dd/yyyy", "03/07/2007"},  {"dd.MM.yy", "07.03.07"},
        {"yyyy-MM-dd", "2007-03-07"}, {"ddd, MMM d", "Wed, Mar 7"},  {"dddd d MMMM yyyy", "Wednesday 7 March 2007"},
        {"'Day' d", "Day 7"},         {"d 'o''clock'", "7 o'clock"}, {"y", "7"},
        {"mm_dd_yyyy", "mm_07_2007"},  // m is no date field: copied
    };
    for (const auto& c : cases) EXPECT_EQ(formatDate(c.picture, t), c.expected) << c.picture;
}

TEST(Clock, TimePictures) {
    SystemTime t;
    struct Case {
        int hour, minute, second;
        const char* picture;
        const char* expected;
    };
    const Case cases[] = {
        {21, 5, 1, "h:mm:ss tt", "9:05:01 PM"},
        {9, 5, 1, "h:mm:ss tt", "9:05:01 AM"},
        {0, 0, 0, "h:mm:ss tt", "12:00:00 AM"},
        {12, 30, 0, "h:mm:ss tt", "12:30:00 PM"},
        {7, 8, 9, "HH:mm:ss", "07:08:09"},
        {17, 8, 9, "H.m.s", "17.8.9"},
        {17, 0, 0, "hh t", "05 P"},
        {17, 0, 0, "HH 'h'", "17 h"},
    };
    for (const auto& c : cases) {
        t.hour = c.hour;
        t.minute = c.minute;
        t.second = c.second;
        EXPECT_EQ(formatTime(c.picture, t, "AM", "PM"), c.expected) << c.picture << " " << c.hour;
    }
}

TEST(Clock, GeneralDateTimeFollowsTheRegionalSettings) {
    TempMachine m;
    setSetting("clock", "2007-03-07T21:05:01");
    EXPECT_EQ(formatGeneralDateTime(getLocalTime()), "3/7/2007 9:05:01 PM") << "the machine's defaults";

    setInternational("sShortDate", "dd.MM.yyyy");
    setInternational("sTimeFormat", "HH:mm:ss");
    EXPECT_EQ(formatGeneralDateTime(getLocalTime()), "07.03.2007 21:05:01");

    setInternational("sTimeFormat", "h:mm:ss tt");
    setInternational("s1159", "vorm.");
    setInternational("s2359", "");
    EXPECT_EQ(formatGeneralDateTime(getLocalTime()), "07.03.2007 9:05:01 ") << "an empty PM text is kept";

    // Without the key at all: the defaults.
    ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Control Panel\\International", 0), ERROR_SUCCESS);
    const RegionalSettings s = regionalSettings();
    EXPECT_EQ(s.shortDate, "M/d/yyyy");
    EXPECT_EQ(s.timeFormat, "h:mm:ss tt");
    EXPECT_EQ(s.am, "AM");
    EXPECT_EQ(s.pm, "PM");
}

}  // namespace
