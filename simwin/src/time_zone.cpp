// The machine's daylight-saving-time rule, kept in machine.db.
#include "simwin/time_zone.h"

#include "simwin/machine.h"
#include "sql_statement.h"

namespace simwin {
namespace {

bool digitsInRange(const std::string& text, size_t from, size_t count, int low, int high) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return value >= low && value <= high;
}

}  // namespace

bool isDaylightRuleText(const std::string& text) {
    // HH:D:W:MM
    return text.size() == 9 && text[2] == ':' && text[4] == ':' && text[6] == ':' && digitsInRange(text, 0, 2, 0, 23) &&
           digitsInRange(text, 3, 1, 0, 6) && digitsInRange(text, 5, 1, 1, 5) && digitsInRange(text, 7, 2, 1, 12);
}

DaylightRule getDaylightRule() {
    detail::Statement select(machineDb(), "SELECT begin_rule, end_rule FROM daylight_rule WHERE id = 1");
    DaylightRule rule;
    if (select.step()) {
        rule.begin = select.columnText(0);
        rule.end = select.columnText(1);
    }
    return rule;
}

bool setDaylightRule(const DaylightRule& rule) {
    if (!isDaylightRuleText(rule.begin) || !isDaylightRuleText(rule.end)) return false;
    detail::Statement update(machineDb(), "UPDATE daylight_rule SET begin_rule = ?, end_rule = ? WHERE id = 1");
    update.bind(1, rule.begin).bind(2, rule.end).run();
    return true;
}

std::string daylightRuleReport(const DaylightRule& rule) {
    return "\r\nCurrent Timezone is :\r\n\r\n  Daylight Saving Time begins at " + rule.begin +
           "\r\n  Daylight Saving Time ends at " + rule.end + "\r\n\r\n";
}

}  // namespace simwin
