// The machine folder, its database (schema, defaults) and its settings.
#include "simwin/machine.h"

#include "database_file.h"
#include "process_internal.h"
#include "simwin/process.h"
#include "simwin/text.h"
#include "sql_statement.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace simwin {
namespace {

using detail::Statement;

// Bumped whenever the schema or the default content changes, so a process
// can skip the set-up transaction on a machine that is already complete.
constexpr const char* kSchemaVersion = "9";

std::recursive_mutex g_mutex;
sqlite3* g_db = nullptr;
std::string g_dbRoot;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY COLLATE NOCASE, value TEXT NOT NULL)",
    // AUTOINCREMENT: the id of a deleted key is never given to a new one, so
    // a handle still open on the old key cannot reach the new one.
    "CREATE TABLE IF NOT EXISTS reg_keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name))",
    // stamp changes with every write of a value (the logon tells by it
    // whether a command wrote its own RunOnce value again).
    "CREATE TABLE IF NOT EXISTS reg_values(key_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, stamp INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(key_id, name))",
    // A key's values in creation order (the index holds the rowid after the
    // key), so enumerating them needs no sort.
    "CREATE INDEX IF NOT EXISTS reg_values_by_key ON reg_values(key_id)",
    "CREATE TABLE IF NOT EXISTS events(record INTEGER PRIMARY KEY, time TEXT, log TEXT, source TEXT,"
    " type TEXT, event_id INTEGER, text TEXT)",
    "CREATE TABLE IF NOT EXISTS processes(id INTEGER PRIMARY KEY, time TEXT, parent TEXT, command_line TEXT,"
    " program TEXT, working_dir TEXT, view TEXT, redirection INTEGER, started INTEGER, exit_code INTEGER,"
    " error INTEGER, console_hidden INTEGER, ended_by_restart INTEGER)",
    // The programs running on the machine, as a restart must end them: a host
    // pid with what tells that process from a later one given the same pid
    // (process.cpp), and its journal row when it was started on the machine.
    "CREATE TABLE IF NOT EXISTS running_programs(pid INTEGER NOT NULL, identity TEXT NOT NULL, journal_id INTEGER,"
    " PRIMARY KEY(pid, identity))",
    "CREATE TABLE IF NOT EXISTS ui_journal(id INTEGER PRIMARY KEY, time TEXT, program TEXT, class TEXT,"
    " title TEXT, message TEXT, controls TEXT, answer TEXT)",
    "CREATE TABLE IF NOT EXISTS restart_request(id INTEGER PRIMARY KEY, time TEXT, kind TEXT,"
    " requested_by TEXT)",
    // Runtime state of services (see services.h); state NULL: as the start type gives.
    "CREATE TABLE IF NOT EXISTS services(name TEXT PRIMARY KEY COLLATE NOCASE, state INTEGER,"
    " target INTEGER NOT NULL DEFAULT 0, since_ms INTEGER NOT NULL DEFAULT 0,"
    " delay_ms INTEGER NOT NULL DEFAULT 0, stuck INTEGER NOT NULL DEFAULT 0)",
    // Automation stand-ins (see com.h): the classes and their properties.
    "CREATE TABLE IF NOT EXISTS com_standins(clsid TEXT PRIMARY KEY COLLATE NOCASE, prog_id TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS com_properties(clsid TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
    " value TEXT NOT NULL, PRIMARY KEY(clsid, name))",
    // Drive letters besides the host-root form Z:; type is GetDriveType's
    // number, free_bytes NULL reports the host's free space (drives.h).
    // Console windows of console programs (console.h) and the stored
    // daylight-saving rule of the time-zone tool (time_zone.h; one row).
    "CREATE TABLE IF NOT EXISTS console_windows(id INTEGER PRIMARY KEY, time TEXT, program TEXT,"
    " command_line TEXT, visible INTEGER NOT NULL, changed TEXT)",
    "CREATE TABLE IF NOT EXISTS daylight_rule(id INTEGER PRIMARY KEY CHECK(id = 1), begin_rule TEXT NOT NULL,"
    " end_rule TEXT NOT NULL)",
    "INSERT OR IGNORE INTO daylight_rule(id, begin_rule, end_rule) VALUES(1, '02:0:1:04', '02:0:5:10')",
    "CREATE TABLE IF NOT EXISTS drives(letter TEXT PRIMARY KEY COLLATE NOCASE, type INTEGER NOT NULL,"
    " free_bytes INTEGER)",
    // The RAS stand-in (ras.h): phonebook entries and every connection dialled.
    "CREATE TABLE IF NOT EXISTS ras_entries(name TEXT PRIMARY KEY COLLATE NOCASE, result INTEGER NOT NULL,"
    " delay_ms INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS ras_connections(handle INTEGER PRIMARY KEY AUTOINCREMENT, entry TEXT NOT NULL,"
    " state INTEGER NOT NULL, error INTEGER NOT NULL, dialled TEXT NOT NULL, answered TEXT NOT NULL, hung_up TEXT)",
};

const char* const kDefaultSettings[][2] = {
    {"is64bit", "1"},
    {"elevated", "1"},
    {"ansi_codepage", "1252"},
    {"oem_codepage", "437"},
    {"computer_name", "SIMWIN-PC"},
    {"user_name", "Operator"},
    {"clock", ""},
    {"ticks", ""},
};

// How a program ends when the machine cannot be used (null: the error is
// thrown, as for a library).
struct UnusableMachineExit {
    std::string program;
    uint32_t code;
};
std::atomic<const UnusableMachineExit*> g_unusableExit{nullptr};

// Set while this thread opens the database: its errors are reported once,
// as a whole, when the open has failed.
thread_local bool t_opening = false;
// Set when this thread has seen SQLite report the machine damaged.
thread_local bool t_damageSeen = false;

std::string unusableText(const std::string& file, const std::string& reason) {
    return "cannot use the machine database " + file + ": " + reason;
}

// The machine cannot be used: ends a program that asked for it, else throws.
[[noreturn]] void machineUnusableNow(const std::string& text) {
    if (const UnusableMachineExit* exit = g_unusableExit.load(); exit && !t_opening) {
        std::fprintf(stderr, "%s: %s\n", exit->program.c_str(), text.c_str());
        if (exit->code > 0xFF) setExitCode(exit->code);
        std::fflush(nullptr);
        // No exit handlers: they would use the machine again, from inside
        // whatever call found it unusable.
        ::_exit(static_cast<int>(exit->code & 0xFF));
    }
    throw MachineDatabaseError(text);
}

// SQLite's results that say the machine itself is unusable, as opposed to a
// statement's own failure (a constraint, a busy lock).
bool isMachineFault(int code) {
    switch (code & 0xFF) {
        case SQLITE_FULL:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_PERM:
            return true;
        default:
            return false;
    }
}

// SQLite's results that say the database or its change log is damaged.
bool isDamage(int code) { return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB; }

// From now on this connection writes neither file of the machine back: no
// write-back of the change log into the database after a commit or at close
// (which would also delete the log). A damaged machine stays as it was
// found, for whoever repairs it.
void writeNothingBack(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_autocheckpoint(db, 0);
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) detail::throwDatabaseError(db, sql);
}

bool mkdirs(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> settingFrom(sqlite3* db, const std::string& name) {
    Statement st(db, "SELECT value FROM settings WHERE name = ?");
    st.bind(1, name);
    if (st.step()) return st.columnText(0);
    return std::nullopt;
}

// Registry rows written straight into the tables: the machine's initial
// content does not depend on the calling program's view.
int64_t ensureKey(sqlite3* db, int64_t parent, const std::string& name) {
    {
        Statement ins(db, "INSERT OR IGNORE INTO reg_keys(parent, name) VALUES(?, ?)");
        ins.bind(1, parent).bind(2, name).run();
    }
    Statement sel(db, "SELECT id FROM reg_keys WHERE parent = ? AND name = ?");
    sel.bind(1, parent).bind(2, name);
    if (!sel.step()) throw std::runtime_error("machine database: registry key not created: " + name);
    return sel.columnInt(0);
}

int64_t ensureKeyPath(sqlite3* db, const std::string& path) {
    int64_t id = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) id = ensureKey(db, id, path.substr(start, end - start));
        start = end + 1;
    }
    return id;
}

void ensureStringValue(sqlite3* db, int64_t key, const std::string& name, const std::string& value) {
    std::string data = utf8ToUtf16le(value);
    data.append(2, '\0');
    Statement st(db, "INSERT OR IGNORE INTO reg_values(key_id, name, type, data) VALUES(?, ?, 1, ?)");
    st.bind(1, key).bind(2, name).bindBlob(3, data.data(), data.size()).run();
}

void createDefaultRegistry(sqlite3* db, bool is64) {
    for (const char* hive :
         {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS", "HKEY_CURRENT_CONFIG"}) {
        ensureKey(db, 0, hive);
    }
    std::vector<std::string> softwareRoots = {"HKEY_LOCAL_MACHINE\\SOFTWARE"};
    // A 64-bit Windows keeps a second copy for 32-bit programs; the version
    // values live in both, so a 32-bit program reads the same system version.
    if (is64) softwareRoots.push_back("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node");
    for (const auto& software : softwareRoots) {
        ensureKeyPath(db, software + "\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
        ensureKeyPath(db, software + "\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
        const int64_t nt = ensureKeyPath(db, software + "\\Microsoft\\Windows NT\\CurrentVersion");
        ensureStringValue(db, nt, "CurrentVersion", "6.1");
        ensureStringValue(db, nt, "CurrentBuildNumber", "7601");
        ensureStringValue(db, nt, "CSDVersion", "Service Pack 1");
        ensureStringValue(db, nt, "ProductName", "Windows 7 Professional");
        ensureStringValue(db, nt, "SystemRoot", "C:\\Windows");
        // What dxdiag reports as the DirectX version.
        const int64_t directx = ensureKeyPath(db, software + "\\Microsoft\\DirectX");
        ensureStringValue(db, directx, "Version", "4.09.00.0904");
    }
    ensureKeyPath(db, "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    // The user's regional settings, as a U.S. English Windows has them.
    const int64_t intl = ensureKeyPath(db, "HKEY_CURRENT_USER\\Control Panel\\International");
    ensureStringValue(db, intl, "sShortDate", "M/d/yyyy");
    ensureStringValue(db, intl, "sTimeFormat", "h:mm:ss tt");
    ensureStringValue(db, intl, "s1159", "AM");
    ensureStringValue(db, intl, "s2359", "PM");
}

// C: is always a fixed drive. Machines made before the drive table kept
// extra letters in the setting `drives`: they become fixed drives.
void createDriveTable(sqlite3* db) {
    exec(db, "INSERT OR IGNORE INTO drives(letter, type, free_bytes) VALUES('C', 3, NULL)");
    const auto old = settingFrom(db, "drives");
    if (!old) return;
    for (const char c : *old) {
        if (!((c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y'))) continue;
        Statement st(db, "INSERT OR IGNORE INTO drives(letter, type, free_bytes) VALUES(?, 3, NULL)");
        st.bind(1, std::string(1, static_cast<char>(c & ~0x20))).run();
    }
    exec(db, "DELETE FROM settings WHERE name = 'drives'");
}

bool schemaIsCurrent(sqlite3* db) {
    try {
        const auto v = settingFrom(db, "schema_version");
        return v && *v == kSchemaVersion;
    } catch (const std::exception&) {
        return false;  // no settings table yet
    }
}

// A machine made before key ids were kept unique gets the table rebuilt
// with the same ids.
void makeKeyIdsUnique(sqlite3* db) {
    std::string sql;
    {
        Statement st(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'reg_keys'");
        if (st.step()) sql = st.columnText(0);
    }
    if (sql.empty() || sql.find("AUTOINCREMENT") != std::string::npos) return;
    exec(db,
         "CREATE TABLE reg_keys_unique(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
         " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name))");
    exec(db, "INSERT INTO reg_keys_unique(id, parent, name) SELECT id, parent, name FROM reg_keys");
    exec(db, "DROP TABLE reg_keys");
    exec(db, "ALTER TABLE reg_keys_unique RENAME TO reg_keys");
}

// A machine made before values carried their write stamp gets the column.
void addValueStamps(sqlite3* db) {
    bool has = false;
    {
        Statement st(db, "SELECT name FROM pragma_table_info('reg_values')");
        while (st.step()) has = has || st.columnText(0) == "stamp";
    }
    if (!has) exec(db, "ALTER TABLE reg_values ADD COLUMN stamp INTEGER NOT NULL DEFAULT 0");
}

// A machine made before the journal kept console states, or the starts a
// restart ended, gets the columns; its earlier starts read as shown, and as
// not ended by a restart.
void addJournalColumns(sqlite3* db) {
    bool hasConsole = false;
    bool hasRestart = false;
    {
        Statement st(db, "SELECT name FROM pragma_table_info('processes')");
        while (st.step()) {
            const std::string name = st.columnText(0);
            hasConsole = hasConsole || name == "console_hidden";
            hasRestart = hasRestart || name == "ended_by_restart";
        }
    }
    if (!hasConsole) exec(db, "ALTER TABLE processes ADD COLUMN console_hidden INTEGER");
    if (!hasRestart) exec(db, "ALTER TABLE processes ADD COLUMN ended_by_restart INTEGER");
}

void createSchema(sqlite3* db) {
    if (schemaIsCurrent(db)) return;
    exec(db, "BEGIN IMMEDIATE");
    try {
        for (const char* sql : kSchema) exec(db, sql);
        makeKeyIdsUnique(db);
        addValueStamps(db);
        addJournalColumns(db);
        for (const auto& kv : kDefaultSettings) {
            Statement st(db, "INSERT OR IGNORE INTO settings(name, value) VALUES(?, ?)");
            st.bind(1, kv[0]).bind(2, kv[1]).run();
        }
        const auto is64 = settingFrom(db, "is64bit");
        createDefaultRegistry(db, !is64 || *is64 != "0");
        createDriveTable(db);
        Statement ver(db, "INSERT OR REPLACE INTO settings(name, value) VALUES('schema_version', ?)");
        ver.bind(1, kSchemaVersion).run();
        exec(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Closes a connection of this program with the statements kept for it.
void closeConnection(sqlite3* db) {
    if (db == nullptr) return;
    detail::forgetPreparedStatements(db);
    sqlite3_close_v2(db);
}

// Puts a new machine's database (temp) in place as file, where there is
// none yet or (replaceEmpty) an empty one. Under the folder's lock, so no
// other process puts its own in place meanwhile: only then is a change log
// beside a missing database surely a leftover, and not the log of a machine
// made at the same instant. A machine another process made is kept.
void putInPlace(const std::string& root, const std::string& temp, const std::string& file, bool replaceEmpty) {
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::flock(dir, LOCK_EX) != 0) {
        const int error = errno;
        if (dir >= 0) ::close(dir);
        throw std::runtime_error(std::string("cannot lock the machine folder: ") + std::strerror(error));
    }
    try {
        struct stat st {};
        const bool missing = ::stat(file.c_str(), &st) != 0 && errno == ENOENT;
        const bool empty = !missing && S_ISREG(st.st_mode) && st.st_size == 0;
        if (missing || (empty && replaceEmpty)) {
            detail::moveAsideLeftoverLogs(file);
            const int placed = missing ? ::link(temp.c_str(), file.c_str()) : ::rename(temp.c_str(), file.c_str());
            if (placed != 0 && errno != EEXIST) {
                throw std::runtime_error(std::string("cannot put it in place: ") + std::strerror(errno));
            }
        }
    } catch (...) {
        ::close(dir);
        throw;
    }
    ::close(dir);
}

// Makes the database of a new machine, complete with its schema and default
// content, under a temporary name and puts it into place: machine.db exists
// only as a whole machine, never as the empty file a fresh database starts
// as. A machine another process made meanwhile is kept.
void createDatabaseFile(const std::string& root, const std::string& file, bool replaceEmpty) {
    // Owner-only from the start: the process journal keeps the command lines
    // installers were started with, passwords included, and the registry
    // whatever they wrote. SQLite gives its -wal and -shm files the mode of
    // the database file.
    std::string temp = root + "/machine.db.new-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot create the machine database in " + root + ": " + std::strerror(errno));
    ::close(fd);
    sqlite3* db = nullptr;
    try {
        if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            throw std::runtime_error(db ? sqlite3_errmsg(db) : "out of memory");
        }
        // Made in WAL mode: the mode is kept in the file, and closing writes
        // the change log back and removes it.
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=FULL");
        createSchema(db);
        closeConnection(db);
        db = nullptr;
        putInPlace(root, temp, file, replaceEmpty);
        ::unlink(temp.c_str());
    } catch (const std::exception& e) {
        closeConnection(db);
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((temp + suffix).c_str());
        // The reason alone: the temporary name means nothing to the user.
        std::string why = e.what();
        if (const std::string ours = unusableText(temp, ""); why.rfind(ours, 0) == 0) why.erase(0, ours.size());
        throw std::runtime_error("cannot create the machine database " + file + ": " + why);
    }
}

// What the quick check says of the first fault it found, as one line
// without the name of the schema it looked at.
std::string oneLine(std::string text) {
    const std::string schema = "*** in database main ***\n";
    if (text.rfind(schema, 0) == 0) text.erase(0, schema.size());
    for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
    return text;
}

// Damage of the database or its change log that SQLite finds on reading
// the machine whole, before anything is written ("" when none). Errors on
// the way (a header SQLite refuses) are thrown. The quick check reads every
// page, a few milliseconds per megabyte at each start. A database never
// shrinks, so a file that holds more pages than the machine is read with has
// had its page count lowered, or lies beside the change log of another,
// smaller machine.
std::string damageSqliteFinds(sqlite3* db, const std::string& file) {
    exec(db, "BEGIN");
    std::string damage;
    try {
        int64_t pages = 0;
        int64_t pageSize = 0;
        {
            Statement count(db, "PRAGMA page_count");
            if (count.step()) pages = count.columnInt(0);
        }
        {
            Statement size(db, "PRAGMA page_size");
            if (size.step()) pageSize = size.columnInt(0);
        }
        // Inside the read: no write-back of another program grows the file
        // past what this one reads meanwhile.
        struct stat st {};
        if (pageSize > 0 && ::stat(file.c_str(), &st) == 0 && st.st_size / pageSize > pages) {
            damage = "it is damaged: the file holds " + std::to_string(st.st_size / pageSize) + " pages of " +
                     std::to_string(pageSize) + " bytes, its header and change log count " + std::to_string(pages) +
                     " (a page count lowered, or the change log of another machine)";
        }
        if (damage.empty()) {
            // Through a few pages of cache: filling the whole cache once
            // cost more than the walk itself.
            int64_t cachePages = 0;
            {
                Statement cache(db, "PRAGMA cache_size");
                if (cache.step()) cachePages = cache.columnInt(0);
            }
            exec(db, "PRAGMA cache_size = 16");
            {
                Statement check(db, "PRAGMA quick_check(1)");
                if (check.step() && check.columnText(0) != "ok") {
                    damage = "it is damaged: " + oneLine(check.columnText(0));
                }
            }
            exec(db, ("PRAGMA cache_size = " + std::to_string(cachePages)).c_str());
        }
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    exec(db, "COMMIT");
    return damage;
}

// Opens the machine's database. A machine is made only where none exists
// yet (no machine.db); with replaceEmpty (`simwin init`) an empty machine.db,
// which holds nothing to lose, is replaced by a new machine too. Any other
// machine.db that cannot be used is an error naming it: a damaged machine is
// never silently swapped for a fresh one.
sqlite3* openDatabase(const std::string& root, bool replaceEmpty) {
    const std::string file = root + "/machine.db";
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT)
            throw std::runtime_error("cannot use the machine database " + file + ": " + std::strerror(errno));
        if (!mkdirs(root))
            throw std::runtime_error("cannot create the machine folder " + root + ": " + std::strerror(errno));
        createDatabaseFile(root, file, false);
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        if (!replaceEmpty) {
            throw std::runtime_error("the machine database " + file +
                                     " is empty: it holds no machine (`simwin init` makes a new machine there)");
        }
        createDatabaseFile(root, file, true);
    }
    const std::string log = file + "-wal";
    const bool hadLog = ::stat(log.c_str(), &st) == 0;
    t_damageSeen = false;
    sqlite3* db = nullptr;
    try {
        // SQLite would replay the change log into a damaged file and write
        // it back: a damaged machine is refused before SQLite sees it.
        if (const std::string damage = detail::databaseFileDamage(file); !damage.empty()) {
            throw std::runtime_error(damage);
        }
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            throw std::runtime_error(db ? sqlite3_errmsg(db) : "out of memory");
        }
        // Until SQLite has read the machine whole, closing must not write
        // the log back: the close after finding damage would.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db, 5000);
        // SQLite opens a file it may not write (immutable, or on a read-only
        // file system) for reading: every change would fail later.
        if (sqlite3_db_readonly(db, "main") == 1) {
            throw std::runtime_error("the file can be read but not written (attempt to write a readonly database)");
        }
        if (const std::string damage = damageSqliteFinds(db, file); !damage.empty()) {
            t_damageSeen = true;
            throw std::runtime_error(damage);
        }
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        // The journal mode is kept in the file: a machine made earlier is in
        // WAL mode already, and asking is a read of the header.
        bool wal = false;
        {
            Statement mode(db, "PRAGMA journal_mode");
            wal = mode.step() && toLowerAscii(mode.columnText(0)) == "wal";
        }
        // Switching to WAL needs a moment of exclusive access; a process
        // starting at the same instant may hold the file, so try again.
        for (int attempt = 0; !wal; ++attempt) {
            char* message = nullptr;
            const int switched = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message);
            sqlite3_free(message);
            if (switched == SQLITE_OK) break;
            if (attempt >= 50) exec(db, "PRAGMA journal_mode=WAL");  // throws with the message
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        exec(db, "PRAGMA synchronous=NORMAL");
        createSchema(db);
    } catch (const std::exception& e) {
        closeConnection(db);
        // SQLite makes an empty log where there was none; a damaged machine
        // is left with the files it had (no other program uses it).
        if (t_damageSeen && !hadLog && ::stat(log.c_str(), &st) == 0 && st.st_size == 0) ::unlink(log.c_str());
        std::string why = e.what();
        for (const std::string& ours : {unusableText(file, ""), std::string("machine database: ")}) {
            if (why.rfind(ours, 0) == 0) why.erase(0, ours.size());
        }
        throw MachineDatabaseError(unusableText(file, why));
    }
    return db;
}

std::string hostHome() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

std::string selfExeDir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Points linkPath at target, replacing an older link (another build) but
// never a real file someone placed there.
void ensureSymlink(const std::string& target, const std::string& linkPath) {
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return;
        char buf[PATH_MAX];
        const ssize_t n = readlink(linkPath.c_str(), buf, sizeof buf - 1);
        if (n > 0 && std::string(buf, static_cast<size_t>(n)) == target) return;
    }
    // Through a temporary name and rename, so concurrent processes never see
    // a missing program.
    const std::string tmp = linkPath + ".tmp" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0) return;
    if (rename(tmp.c_str(), linkPath.c_str()) != 0) unlink(tmp.c_str());
}

void createLayout(sqlite3* db, const std::string& root) {
    const std::string user = settingFrom(db, "user_name").value_or("Operator");
    const std::string c = root + "/drive_c";
    for (const std::string& dir :
         {c + "/Windows/System32", c + "/Windows/SysWOW64", c + "/Windows/Temp", c + "/Program Files",
          c + "/Program Files (x86)", c + "/ProgramData", c + "/Users/" + user + "/AppData/Local/Temp",
          c + "/Users/" + user + "/AppData/Roaming", c + "/Users/Public", root + "/unc"}) {
        mkdirs(dir);
    }
    const std::string bin = findSimwinBinary();
    if (bin.empty()) return;
    for (const char* sys : {"/Windows/System32", "/Windows/SysWOW64"}) {
        for (const auto& name : standinProgramNames()) ensureSymlink(bin, c + sys + "/" + name);
        const std::string ps = c + sys + "/WindowsPowerShell/v1.0";
        if (mkdirs(ps)) ensureSymlink(bin, ps + "/powershell.exe");
    }
}

}  // namespace

std::string machineRoot() {
    std::string root;
    const char* env = std::getenv("SIMWIN_ROOT");
    if (env && *env) {
        root = env;
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        root = (xdg && xdg[0] == '/') ? std::string(xdg) + "/simwin" : hostHome() + "/.local/share/simwin";
    }
    if (root[0] != '/') {
        // A relative root would move with every change of folder: pin it once,
        // for this process and the programs it starts.
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
        if (env && *env) setenv("SIMWIN_ROOT", root.c_str(), 1);
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool machineExists() {
    struct stat st {};
    return stat((machineRoot() + "/machine.db").c_str(), &st) == 0;
}

namespace {

// True when the folders and stand-in programs that createLayout makes are
// there: the last of them made, and the ones a program needs first. A link
// whose program is gone counts as missing.
bool layoutIsComplete(sqlite3* db, const std::string& root) {
    const std::string user = settingFrom(db, "user_name").value_or("Operator");
    const std::string c = root + "/drive_c";
    struct stat st {};
    for (const std::string& path :
         {c + "/Windows/System32/eventcreate.exe", c + "/Windows/SysWOW64/WindowsPowerShell/v1.0/powershell.exe",
          c + "/Users/" + user + "/AppData/Local/Temp", root + "/unc"}) {
        if (::stat(path.c_str(), &st) != 0) return false;
    }
    return true;
}

// The change log (machine.db-wal) a program leaves for the next one: a
// program that opens the machine when no other has it open reads all of it.
constexpr off_t kChangeLogKeptAtExit = off_t(512) << 10;

// A program's last word to the machine. Closing the last connection writes
// the change log back into the database and deletes it, at the price of
// flushing both to disk; that is worth it only for a log large enough to
// slow the next program's start.
void closeMachineDbAtExit() {
    // A thread still inside a machine call keeps the connection: the exit
    // must not wait for it.
    std::unique_lock lock(g_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !g_db) return;
    struct stat st {};
    if (::stat((g_dbRoot + "/machine.db-wal").c_str(), &st) != 0 || st.st_size <= kChangeLogKeptAtExit) return;
    closeConnection(g_db);
    g_db = nullptr;
    g_dbRoot.clear();
}

}  // namespace

namespace {

sqlite3* openMachine(bool replaceEmpty) {
    std::lock_guard lock(g_mutex);
    const std::string root = machineRoot();
    if (g_db && g_dbRoot == root) return g_db;
    if (g_db) {
        closeConnection(g_db);
        g_db = nullptr;
    }
    sqlite3* db = nullptr;
    try {
        t_opening = true;
        db = openDatabase(root, replaceEmpty);
        t_opening = false;
    } catch (const std::exception& e) {
        t_opening = false;
        machineUnusableNow(e.what());
    }
    // Made by `simwin init` and by the first program on a new machine;
    // afterwards only repaired when something of it is missing.
    if (!layoutIsComplete(db, root)) createLayout(db, root);
    g_db = db;
    g_dbRoot = root;
    static const bool closesAtExit = std::atexit(closeMachineDbAtExit) == 0;
    (void)closesAtExit;
    return g_db;
}

}  // namespace

sqlite3* machineDb() { return openMachine(false); }

void endProgramWhenMachineUnusable(const char* program, uint32_t exitCode) {
    // Kept to the end: any thread may end the program with it.
    g_unusableExit.store(new UnusableMachineExit{program, exitCode});
    machineDb();
}

namespace detail {

void throwDatabaseError(sqlite3* db, const std::string& context) {
    const int code = sqlite3_extended_errcode(db);
    std::string reason = sqlite3_errmsg(db);
    if (!isMachineFault(code)) {
        throw std::runtime_error("machine database: " + reason + (context.empty() ? "" : " (" + context + ")"));
    }
    if (isDamage(code)) {
        writeNothingBack(db);
        t_damageSeen = true;
    }
    // The host's own words say more than "disk I/O error" (a read-only file
    // system, a device that is gone).
    const int systemError = sqlite3_system_errno(db);
    if (systemError == ENOSPC) {
        reason = sqlite3_errstr(SQLITE_FULL);  // as SQLite says it for the database file itself
    } else if (systemError != 0 && ((code & 0xFF) == SQLITE_IOERR || (code & 0xFF) == SQLITE_CANTOPEN)) {
        reason += std::string(" (") + std::strerror(systemError) + ")";
    }
    const char* file = sqlite3_db_filename(db, "main");
    machineUnusableNow(unusableText(file && *file ? file : "machine.db", reason));
}

}  // namespace detail

std::optional<std::string> machineUnusable() {
    try {
        machineDb();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void initMachine() {
    std::lock_guard lock(g_mutex);
    sqlite3* db = openMachine(true);
    // machineDb set everything up when it opened; a second call (or a
    // machine whose folders were removed meanwhile) completes what is missing.
    createSchema(db);
    createLayout(db, g_dbRoot);
    detail::removeStaleProcessFiles();
}

void execSql(const char* sql) { exec(machineDb(), sql); }

std::optional<std::string> getSetting(const std::string& name) {
    std::lock_guard lock(g_mutex);
    return settingFrom(machineDb(), name);
}

std::string getSetting(const std::string& name, const std::string& fallback) {
    return getSetting(name).value_or(fallback);
}

void setSetting(const std::string& name, const std::string& value) {
    std::lock_guard lock(g_mutex);
    Statement st(
        machineDb(),
        "INSERT INTO settings(name, value) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    st.bind(1, name).bind(2, value).run();
}

const char* currentSchemaVersion() { return kSchemaVersion; }

bool is64BitMachine() { return getSetting("is64bit", "1") != "0"; }
bool isElevated() { return getSetting("elevated", "1") != "0"; }

void resetMachineCache() {
    std::lock_guard lock(g_mutex);
    if (g_db) closeConnection(g_db);
    g_db = nullptr;
    g_dbRoot.clear();
}

std::string machineTime() {
    const std::string clock = getSetting("clock", "");
    // Waits on a fixed clock may leave milliseconds behind the seconds.
    if (!clock.empty()) return clock.substr(0, 19);
    return detail::hostTimeNow("%Y-%m-%dT%H:%M:%S");
}

const std::vector<std::string>& standinProgramNames() {
    static const std::vector<std::string> names = {"cmd.exe",         "msiexec.exe",  "cscript.exe", "powershell.exe",
                                                   "eventcreate.exe", "shutdown.exe", "dxdiag.exe"};
    return names;
}

std::string findSimwinBinary() {
    const char* env = std::getenv("SIMWIN_BIN");
    if (env && *env) {
        std::string bin = env;
        if (bin[0] != '/') {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd)) bin = std::string(cwd) + "/" + bin;
        }
        return isExecutableFile(bin) ? bin : std::string();
    }
    const std::string beside = selfExeDir() + "/simwin";
    if (isExecutableFile(beside)) return beside;
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/' && isExecutableFile(dir + "/simwin")) return dir + "/simwin";
        start = end + 1;
    }
    return {};
}

}  // namespace simwin
