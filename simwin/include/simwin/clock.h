// The simulated machine's clock: local date and time, the tick count, and
// dates and times written the way the user's regional settings ask.
//
// The local time is the `clock` setting when it is set (tests fix it;
// "YYYY-MM-DDTHH:MM:SS", with ".mmm" when waits left milliseconds), else the
// host's local time. The tick count (GetTickCount) is the `ticks` setting
// when it is set; else, with a fixed clock, the milliseconds of the clock
// since 2000-01-01 00:00 (so it moves as the clock moves); else the
// milliseconds since the host started; always wrapped to 32 bits.
//
// Regional settings live where Windows keeps them, in
// HKCU\Control Panel\International: sShortDate (default "M/d/yyyy"),
// sTimeFormat (default "h:mm:ss tt"), s1159 and s2359 (the AM and PM texts,
// default "AM" and "PM"). A test changes them with `simwin reg add`.
#pragma once

#include <cstdint>
#include <string>

namespace simwin {

// SYSTEMTIME, without the day of the week's dependence on anything but the
// date: dayOfWeek 0 is Sunday.
struct SystemTime {
    int year = 1601;
    int month = 1;  // 1..12
    int dayOfWeek = 0;
    int day = 1;  // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// GetLocalTime.
SystemTime getLocalTime();

// A host time (seconds since 1970, UTC) in the host's local time: file times.
SystemTime hostLocalTime(int64_t secondsSince1970);

// GetTickCount: milliseconds since the machine started, modulo 2^32.
uint32_t getTickCount();

struct RegionalSettings {
    std::string shortDate = "M/d/yyyy";     // sShortDate
    std::string timeFormat = "h:mm:ss tt";  // sTimeFormat
    std::string am = "AM";                  // s1159
    std::string pm = "PM";                  // s2359
};

// The current user's settings; a value that is missing (or, for the two
// pictures, empty) keeps its default.
RegionalSettings regionalSettings();

// GetDateFormat with a picture: d dd ddd dddd, M MM MMM MMMM, y yy yyyy
// (yyy and more: the full year), g/gg (the era, "A.D."); text between single
// quotes is copied ('' is one quote); every other character is copied.
std::string formatDate(const std::string& picture, const SystemTime& time);

// GetTimeFormat with a picture: h hh (12-hour), H HH (24-hour), m mm, s ss,
// t tt (the first character / all of the AM or PM text); quoting as above.
std::string formatTime(const std::string& picture, const SystemTime& time, const std::string& am,
                       const std::string& pm);

// The general date-time form programs print for "now": the short date, a
// blank and the long time, in the current user's regional settings.
std::string formatGeneralDateTime(const SystemTime& time);

}  // namespace simwin
