// The machine's event log (what eventcreate and ReportEvent write).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simwin {

struct EventEntry {
    int64_t record = 0;
    std::string time;  // ISO 8601
    std::string log;   // "Application", "System"
    std::string source;
    std::string type;  // "ERROR", "WARNING", "INFORMATION", "SUCCESS"
    int eventId = 0;
    std::string text;
};

// Adds one entry stamped with the machine's clock.
void reportEvent(const std::string& log, const std::string& source, const std::string& type, int eventId,
                 const std::string& text);
// Entries in the order they were written; source compares without case.
std::vector<EventEntry> readEventLog(const std::optional<std::string>& source = std::nullopt);
void clearEventLog();

}  // namespace simwin
