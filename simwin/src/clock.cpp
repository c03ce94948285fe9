// Local time, tick count and regional date and time formats.
#include "simwin/clock.h"

#include "simwin/machine.h"
#include "simwin/registry.h"

#include <charconv>
#include <ctime>

namespace simwin {
namespace {

const char* const kInternationalKey = "Control Panel\\International";

// Days since 1970-01-01 in the proleptic Gregorian calendar.
int64_t daysSince1970(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<int64_t>(era) * 146097 + doe - 719468;
}

// 0 = Sunday; 1970-01-01 was a Thursday.
int dayOfWeek(int year, int month, int day) {
    return static_cast<int>(((daysSince1970(year, month, day) % 7) + 11) % 7);
}

int number(const std::string& text, size_t pos, size_t len) {
    int value = 0;
    std::from_chars(text.data() + pos, text.data() + pos + len, value);
    return value;
}

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Walks a picture: quoted text is copied, each run of one letter is handed
// to `field` with its length (field returns false for letters it does not
// know, which are then copied as they are).
template <class Field>
std::string expandPicture(const std::string& picture, Field field) {
    std::string out;
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            ++i;
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
            continue;
        }
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        if (!field(c, run, out)) out.append(picture, i, run);
        i += run;
    }
    return out;
}

std::string readString(HKEY key, const char* name, bool* present) {
    std::string value;
    *present = regGetString(key, name, &value) == ERROR_SUCCESS;
    return value;
}

}  // namespace

SystemTime getLocalTime() {
    SystemTime t;
    const std::string clock = getSetting("clock", "");
    if (clock.size() >= 19) {
        t.year = number(clock, 0, 4);
        t.month = number(clock, 5, 2);
        t.day = number(clock, 8, 2);
        t.hour = number(clock, 11, 2);
        t.minute = number(clock, 14, 2);
        t.second = number(clock, 17, 2);
        // Waits on a fixed clock may leave milliseconds: "...THH:MM:SS.mmm".
        if (clock.size() >= 23 && clock[19] == '.') t.milliseconds = number(clock, 20, 3);
    } else {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        t = hostLocalTime(now.tv_sec);
        t.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    }
    t.dayOfWeek = dayOfWeek(t.year, t.month, t.day);
    return t;
}

SystemTime hostLocalTime(int64_t secondsSince1970) {
    const time_t seconds = static_cast<time_t>(secondsSince1970);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    SystemTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.dayOfWeek = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

uint32_t getTickCount() {
    const std::string fixed = getSetting("ticks", "");
    if (!fixed.empty()) {
        uint32_t value = 0;
        std::from_chars(fixed.data(), fixed.data() + fixed.size(), value);
        return value;
    }
    if (getSetting("clock", "").size() >= 19) {
        // A fixed clock: the machine started at 2000-01-01 00:00, so the
        // count follows the clock (and moves when a wait moves the clock).
        const SystemTime t = getLocalTime();
        const int64_t days = daysSince1970(t.year, t.month, t.day) - daysSince1970(2000, 1, 1);
        const int64_t ms = ((days * 24 + t.hour) * 60 + t.minute) * 60000 + t.second * 1000 + t.milliseconds;
        return static_cast<uint32_t>(static_cast<uint64_t>(ms));
    }
    timespec up{};
    clock_gettime(CLOCK_BOOTTIME, &up);
    const uint64_t ms = static_cast<uint64_t>(up.tv_sec) * 1000u + static_cast<uint64_t>(up.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

RegionalSettings regionalSettings() {
    RegionalSettings s;
    HKEY key = nullptr;
    if (regOpenKeyEx(HKEY_CURRENT_USER, kInternationalKey, KEY_READ, &key) != ERROR_SUCCESS) return s;
    bool present = false;
    std::string v = readString(key, "sShortDate", &present);
    if (present && !v.empty()) s.shortDate = v;
    v = readString(key, "sTimeFormat", &present);
    if (present && !v.empty()) s.timeFormat = v;
    // An empty AM/PM text is a real setting (24-hour locales use it).
    v = readString(key, "s1159", &present);
    if (present) s.am = v;
    v = readString(key, "s2359", &present);
    if (present) s.pm = v;
    regCloseKey(key);
    return s;
}

std::string formatDate(const std::string& picture, const SystemTime& time) {
    return expandPicture(picture, [&](char c, size_t run, std::string& out) {
        switch (c) {
            case 'd':
                if (run == 1)
                    out += std::to_string(time.day);
                else if (run == 2)
                    out += twoDigits(time.day);
                else if (run == 3)
                    out += std::string(kDayNames[time.dayOfWeek % 7]).substr(0, 3);
                else
                    out += kDayNames[time.dayOfWeek % 7];
                return true;
            case 'M': {
                const int m = (time.month >= 1 && time.month <= 12) ? time.month : 1;
                if (run == 1)
                    out += std::to_string(m);
                else if (run == 2)
                    out += twoDigits(m);
                else if (run == 3)
                    out += std::string(kMonthNames[m - 1]).substr(0, 3);
                else
                    out += kMonthNames[m - 1];
                return true;
            }
            case 'y':
                if (run == 1)
                    out += std::to_string(time.year % 100);
                else if (run == 2)
                    out += twoDigits(time.year % 100);
                else
                    out += std::to_string(time.year);
                return true;
            case 'g':
                out += "A.D.";
                return true;
            default:
                return false;
        }
    });
}

std::string formatTime(const std::string& picture, const SystemTime& time, const std::string& am,
                       const std::string& pm) {
    return expandPicture(picture, [&](char c, size_t run, std::string& out) {
        switch (c) {
            case 'h': {
                const int h12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
                out += run == 1 ? std::to_string(h12) : twoDigits(h12);
                return true;
            }
            case 'H':
                out += run == 1 ? std::to_string(time.hour) : twoDigits(time.hour);
                return true;
            case 'm':
                out += run == 1 ? std::to_string(time.minute) : twoDigits(time.minute);
                return true;
            case 's':
                out += run == 1 ? std::to_string(time.second) : twoDigits(time.second);
                return true;
            case 't': {
                const std::string& marker = time.hour < 12 ? am : pm;
                out += run == 1 ? marker.substr(0, 1) : marker;
                return true;
            }
            default:
                return false;
        }
    });
}

std::string formatGeneralDateTime(const SystemTime& time) {
    const RegionalSettings s = regionalSettings();
    return formatDate(s.shortDate, time) + " " + formatTime(s.timeFormat, time, s.am, s.pm);
}

}  // namespace simwin
