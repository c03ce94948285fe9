// The machine's event log, kept in machine.db.
#include "sql_statement.h"

#include "simwin/eventlog.h"
#include "simwin/machine.h"

namespace simwin {

void reportEvent(const std::string& log, const std::string& source, const std::string& type, int eventId,
                 const std::string& text) {
    detail::Statement insert(machineDb(),
                             "INSERT INTO events(time, log, source, type, event_id, text) VALUES(?, ?, ?, ?, ?, ?)");
    insert.bind(1, machineTime()).bind(2, log).bind(3, source).bind(4, type).bind(5, eventId).bind(6, text);
    insert.run();
}

std::vector<EventEntry> readEventLog(const std::optional<std::string>& source) {
    // Event sources are names, and Windows names ignore case.
    detail::Statement select(machineDb(),
                             "SELECT record, time, log, source, type, event_id, text FROM events"
                             " WHERE ?1 IS NULL OR source = ?1 COLLATE NOCASE ORDER BY record");
    if (source) {
        select.bind(1, *source);
    } else {
        select.bindNull(1);
    }
    std::vector<EventEntry> entries;
    while (select.step()) {
        EventEntry e;
        e.record = select.columnInt(0);
        e.time = select.columnText(1);
        e.log = select.columnText(2);
        e.source = select.columnText(3);
        e.type = select.columnText(4);
        e.eventId = static_cast<int>(select.columnInt(5));
        e.text = select.columnText(6);
        entries.push_back(std::move(e));
    }
    return entries;
}

void clearEventLog() { detail::Statement(machineDb(), "DELETE FROM events").run(); }

}  // namespace simwin
