// The machine's UI journal, kept in machine.db.
#include "process_internal.h"
#include "sql_statement.h"

#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/uijournal.h"

namespace simwin {

void recordUiEvent(const UiEntry& entry) {
    const std::string program = entry.program.empty() ? detail::windowsFileNameOf(getModuleFileName()) : entry.program;
    detail::Statement insert(machineDb(),
                             "INSERT INTO ui_journal(time, program, class, title, message, controls, answer)"
                             " VALUES(?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, entry.time.empty() ? machineTime() : entry.time)
        .bind(2, program)
        .bind(3, entry.dialogClass)
        .bind(4, entry.title)
        .bind(5, entry.message)
        .bind(6, entry.controls)
        .bind(7, entry.answer);
    insert.run();
}

std::vector<UiEntry> readUiJournal() {
    detail::Statement select(machineDb(),
                             "SELECT id, time, program, class, title, message, controls, answer FROM ui_journal"
                             " ORDER BY id");
    std::vector<UiEntry> entries;
    while (select.step()) {
        UiEntry e;
        e.id = select.columnInt(0);
        e.time = select.columnText(1);
        e.program = select.columnText(2);
        e.dialogClass = select.columnText(3);
        e.title = select.columnText(4);
        e.message = select.columnText(5);
        e.controls = select.columnText(6);
        e.answer = select.columnText(7);
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace simwin
