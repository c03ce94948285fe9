// The machine database as files on the host, looked at before SQLite opens
// them: SQLite replays a change log (machine.db-wal) into whatever database
// file it finds beside it, and writes the result back. Internal to simwin.
#pragma once

#include <string>

namespace simwin::detail {

// Why the database file cannot be a whole SQLite database (cut short,
// zeroed, overwritten), or "" when its header and size agree. A file shorter
// than its header says is whole only when its change log holds every page
// that is missing (a write-back of the log cut short, or one still going on).
std::string databaseFileDamage(const std::string& file);

// Moves a change log or shared-memory index (FILE-wal, FILE-shm) left beside
// a missing or empty database out of the way, under a new name beside it,
// with a note on standard error naming both: SQLite would replay it into a
// new database there and bring back the machine that was deleted. Throws
// std::runtime_error naming the file when it cannot be moved.
void moveAsideLeftoverLogs(const std::string& file);

// The host's local time now, in strftime's format.
std::string hostTimeNow(const char* format);

}  // namespace simwin::detail
