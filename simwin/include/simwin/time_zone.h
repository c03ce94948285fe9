// The machine's daylight-saving-time rule, as the outside time-zone tool
// (timezone.exe, `/g` and `/s`) reads and sets it.
//
// A rule is "HH:D:W:MM": the hour (00-23), the day of the week (0 Sunday to
// 6), the week of the month (1-4, 5 the last) and the month (01-12); the
// expected rule today begins at 02:0:2:03 (second Sunday of March, 2 a.m.)
// and ends at 02:0:1:11. A fresh machine holds the older rule 02:0:1:04 to
// 02:0:5:10, so a program that checks the rule finds it out of date.
#pragma once

#include <string>

namespace simwin {

struct DaylightRule {
    std::string begin;
    std::string end;
};

// The stored rule (the machine database).
DaylightRule getDaylightRule();
// Stores a rule; false (nothing changed) when either text is not a rule.
bool setDaylightRule(const DaylightRule& rule);

// Whether text is a rule in the form above.
bool isDaylightRuleText(const std::string& text);

// The tool's report of a rule, CR LF line ends:
//   "\r\nCurrent Timezone is :\r\n\r\n  Daylight Saving Time begins at B\r\n"
//   "  Daylight Saving Time ends at E\r\n\r\n"
std::string daylightRuleReport(const DaylightRule& rule);

}  // namespace simwin
