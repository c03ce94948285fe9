// The simulated Windows machine: its folder, its database and its settings.
//
// A machine is a host folder (SIMWIN_ROOT, default $XDG_DATA_HOME/simwin, else
// ~/.local/share/simwin) holding drive_c/ and machine.db. Where there is no
// machine.db yet, the first simwin call creates the machine with its
// defaults, so a fresh SIMWIN_ROOT is a freshly installed 64-bit Windows with
// an elevated user. An existing machine.db that is empty or cannot be used is
// never replaced by a new machine: every call fails with an error naming the
// file (std::runtime_error), except initMachine, which makes a new machine in
// place of an empty one.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace simwin {

// Host path of the machine folder (no trailing slash).
std::string machineRoot();

// Creates the folder layout, the database schema, the default settings, the
// default registry content and the stand-in system programs, where missing
// (`simwin init`); an empty machine.db becomes a new machine. Safe to call
// any number of times and from concurrent processes.
void initMachine();

// The process-wide connection to machine.db (WAL, busy timeout), opened and
// initialised on first use; throws std::runtime_error naming the file when
// the database is empty or cannot be used. Every statement must use bound
// parameters.
sqlite3* machineDb();

// Opens the machine as machineDb does; what keeps it from being used (the
// error's text, naming the database), or nothing when it can be used.
// Programs ask this first, so a damaged machine ends them with a clear
// message before anything else happens.
std::optional<std::string> machineUnusable();

// A machine that cannot be used, found at any call: its database cannot be
// opened, read or written (a full disk, a read-only file or folder, a damaged
// file). The text names the database and the reason, as machineUnusable's.
class MachineDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// For a program (never a library, whose host must go on): checks the machine
// as machineUnusable does, and from then on ends the program whenever a
// machine call finds the machine unusable, at the start or half-way through
// (the disk filling up, the folder made read-only). Either way it writes
// "PROGRAM: <the error's text>" on standard error and ends with exitCode
// (all 32 bits for the starter), at once: what the machine holds stays as
// its last complete transaction left it, as after a kill.
void endProgramWhenMachineUnusable(const char* program, uint32_t exitCode);

// Runs fn inside BEGIN IMMEDIATE ... COMMIT (ROLLBACK when fn throws).
template <class Fn>
void inTransaction(Fn&& fn);
void execSql(const char* sql);  // throws std::runtime_error with sqlite's message

// Machine settings (table `settings`). Known names and defaults:
//   is64bit=1, elevated=1, ansi_codepage=1252, oem_codepage=437,
//   computer_name=SIMWIN-PC, user_name=Operator, clock= (empty: host clock),
//   ticks= (empty: the host's uptime; see clock.h). The drives are a table of
//   their own (drives.h).
std::optional<std::string> getSetting(const std::string& name);
std::string getSetting(const std::string& name, const std::string& fallback);
void setSetting(const std::string& name, const std::string& value);

bool is64BitMachine();
bool isElevated();

// The version of the database layout this build creates (setting
// schema_version); an older machine is brought up to it on first use.
const char* currentSchemaVersion();

// Forgets the cached connection and settings (tests switch SIMWIN_ROOT).
void resetMachineCache();

// Test hook: runs when the check made before the database is opened has
// found it shorter than its header counts, with pages its change log does
// not hold, just before the check looks at its size again (another program
// may have finished writing its log back meanwhile). Null: none.
void setBeforeSecondLookHook(void (*hook)(const std::string& file));

// True when the machine folder already holds its database (lets helpers that
// must not create a machine, such as code-page conversion, fall back).
bool machineExists();

// The machine's clock as ISO 8601 local time "YYYY-MM-DDTHH:MM:SS": the
// `clock` setting when it is not empty, else the host clock.
std::string machineTime();

// File names of the stand-in system programs that initMachine links into
// C:\Windows\System32 and SysWOW64 ("cmd.exe", ...).
const std::vector<std::string>& standinProgramNames();

// Host path of the simwin binary the stand-ins link to: $SIMWIN_BIN, else
// "simwin" beside the running program, else `simwin` on PATH; empty when none.
std::string findSimwinBinary();

template <class Fn>
void inTransaction(Fn&& fn) {
    execSql("BEGIN IMMEDIATE");
    try {
        fn();
    } catch (...) {
        execSql("ROLLBACK");
        throw;
    }
    execSql("COMMIT");
}

}  // namespace simwin
