// The time-zone tool stand-in (timezone.exe, which a medium carries in its
// "patches" folder) and `simwin tz`, both on the machine's stored
// daylight-saving-time rule (simwin/time_zone.h).
//
// timezone.exe /g              prints the rule in the tool's report form
// timezone.exe /s BEGIN END    stores the rule, exit code 0
// anything else                a message on stderr, exit code 1 (a rule
//                              that is not HH:D:W:MM: exit code 2)
#include "time_zone_tool.h"

#include "standins_internal.h"

#include "simwin/process.h"
#include "simwin/text.h"
#include "simwin/time_zone.h"

#include <cstdio>

namespace {

constexpr int kUsageError = 1;
constexpr int kBadRule = 2;

const char* const kTimezoneUsage =
    "usage: timezone /g              show the daylight saving time rule\n"
    "       timezone /s BEGIN END    set it; a rule is HH:D:W:MM (hour, day of the week 0-6,\n"
    "                                week of the month 1-5, month), e.g. /s 02:0:2:03 02:0:1:11\n";

// "/g" or "/G".
bool isSwitch(const std::string& word, char letter) {
    return word.size() == 2 && word[0] == '/' && simwin::toLowerAscii(word.substr(1)) == std::string(1, letter);
}

// Stores a rule from the tool or from `simwin tz`; the exit code.
int storeRule(const std::string& begin, const std::string& end) {
    for (const std::string* text : {&begin, &end}) {
        if (!simwin::isDaylightRuleText(*text)) {
            std::fprintf(stderr, "ERROR: \"%s\" is not a rule (HH:D:W:MM, e.g. 02:0:2:03).\n", text->c_str());
            return kBadRule;
        }
    }
    simwin::setDaylightRule({begin, end});
    return 0;
}

}  // namespace

namespace standins {

int runTimezone(const std::string& commandLine) {
    auto args = simwin::commandLineToArgv(commandLine);
    if (!args.empty()) args.erase(args.begin());
    if (args.size() == 1 && isSwitch(args[0], 'g')) {
        const std::string report = simwin::daylightRuleReport(simwin::getDaylightRule());
        std::fwrite(report.data(), 1, report.size(), stdout);
        return 0;
    }
    if (args.size() == 3 && isSwitch(args[0], 's')) return storeRule(args[1], args[2]);
    if (args.size() == 1 && args[0] == "/?") {
        std::fputs(kTimezoneUsage, stdout);
        return 0;
    }
    std::fputs(kTimezoneUsage, stderr);
    return kUsageError;
}

}  // namespace standins

int runTzCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        const simwin::DaylightRule rule = simwin::getDaylightRule();
        std::printf("begins at %s\nends at %s\n", rule.begin.c_str(), rule.end.c_str());
        return 0;
    }
    if (args.size() == 2) return storeRule(args[0], args[1]);
    std::fputs("usage: simwin tz [BEGIN END]   (a rule is HH:D:W:MM, e.g. simwin tz 02:0:2:03 02:0:1:11)\n", stderr);
    return kUsageError;
}
