#include "simwin/machine.h"

#include "simwin/eventlog.h"
#include "simwin/logon.h"
#include "simwin/process.h"

#include "simwin/registry.h"
#include "simwin/test_machine.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <optional>
#include <string>

namespace {

using namespace simwin;

bool isDir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string linkTarget(const std::string& p) {
    char buf[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::vector<std::string> tables() {
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(machineDb(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
}

TEST(Machine, FreshMachineHasItsFoldersTablesAndSettings) {
    simwin::testing::TempMachine m;
    EXPECT_EQ(machineRoot(), m.root());
    for (const char* dir : {"/drive_c/Windows/System32", "/drive_c/Windows/SysWOW64", "/drive_c/Program Files",
                            "/drive_c/Program Files (x86)", "/drive_c/Users/Operator/AppData/Local/Temp", "/unc"}) {
        EXPECT_TRUE(isDir(m.root() + dir)) << dir;
    }
    const auto t = tables();
    for (const char* table :
         {"events", "processes", "reg_keys", "reg_values", "restart_request", "settings", "ui_journal"}) {
        EXPECT_NE(std::find(t.begin(), t.end(), table), t.end()) << table;
    }
    const std::pair<const char*, const char*> defaults[] = {
        {"is64bit", "1"},
        {"elevated", "1"},
        {"ansi_codepage", "1252"},
        {"oem_codepage", "437"},
        {"computer_name", "SIMWIN-PC"},
        {"user_name", "Operator"},
    };
    for (const auto& [name, value] : defaults) EXPECT_EQ(getSetting(name, "?"), value) << name;
    EXPECT_TRUE(is64BitMachine());
    EXPECT_TRUE(isElevated());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(machineDb(), "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
}

TEST(Machine, DefaultRegistryDescribesWindows7InBothViews) {
    simwin::testing::TempMachine m;
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY key = nullptr;
        ASSERT_EQ(
            regOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", KEY_READ | view, &key),
            ERROR_SUCCESS);
        std::string v;
        EXPECT_EQ(regGetString(key, "CurrentVersion", &v), ERROR_SUCCESS);
        EXPECT_EQ(v, "6.1");
        EXPECT_EQ(regGetString(key, "CurrentBuildNumber", &v), ERROR_SUCCESS);
        EXPECT_EQ(v, "7601");
        EXPECT_EQ(regGetString(key, "CSDVersion", &v), ERROR_SUCCESS);
        EXPECT_EQ(v, "Service Pack 1");
        EXPECT_EQ(regGetString(key, "ProductName", &v), ERROR_SUCCESS);
        regCloseKey(key);
        for (const char* sub : {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
            EXPECT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, sub, KEY_READ | view, &key), ERROR_SUCCESS) << sub;
            regCloseKey(key);
        }
    }
    HKEY key = nullptr;
    EXPECT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", KEY_READ, &key),
              ERROR_SUCCESS);
    regCloseKey(key);
}

TEST(Machine, StandInProgramsLinkToTheSimwinBinary) {
    simwin::testing::TempMachine m;
    const std::string bin = findSimwinBinary();
    ASSERT_FALSE(bin.empty()) << "the simwin tool is built before the tests";
    for (const char* sys : {"/drive_c/Windows/System32/", "/drive_c/Windows/SysWOW64/"}) {
        for (const auto& name : standinProgramNames()) EXPECT_EQ(linkTarget(m.root() + sys + name), bin) << name;
        EXPECT_EQ(linkTarget(m.root() + sys + "WindowsPowerShell/v1.0/powershell.exe"), bin);
    }
}

TEST(Machine, InitIsRepeatableAndRepairsWhatIsMissing) {
    simwin::testing::TempMachine m;
    setSetting("user_name", "Operator");
    ASSERT_EQ(rmdir((m.root() + "/unc").c_str()), 0);
    const std::string link = m.root() + "/drive_c/Windows/System32/cmd.exe";
    ASSERT_EQ(unlink(link.c_str()), 0);
    HKEY key = nullptr;
    ASSERT_EQ(
        regCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    ASSERT_EQ(regSetString(key, "CurrentVersion", "4.0"), ERROR_SUCCESS);
    initMachine();
    initMachine();
    EXPECT_TRUE(isDir(m.root() + "/unc"));
    EXPECT_FALSE(linkTarget(link).empty());
    std::string v;
    EXPECT_EQ(regGetString(key, "CurrentVersion", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, "4.0") << "a value someone changed is not reset";
    regCloseKey(key);
}

TEST(Machine, SettingsNamesIgnoreCaseAndValuesPersistAcrossConnections) {
    simwin::testing::TempMachine m;
    setSetting("Elevated", "0");
    EXPECT_EQ(getSetting("ELEVATED", ""), "0");
    EXPECT_FALSE(isElevated());
    EXPECT_FALSE(getSetting("no_such_setting").has_value());
    EXPECT_EQ(getSetting("no_such_setting", "fallback"), "fallback");
    resetMachineCache();
    EXPECT_FALSE(isElevated());
}

TEST(Machine, AMachineMadeBeforeUniqueKeyIdsKeepsItsRegistry) {
    simwin::testing::TempMachine m;
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Kept\\Sub", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(key, "V", "kept"), ERROR_SUCCESS);
    regCloseKey(key);
    // The key table as such a machine has it: ids that a new key may take again.
    m.rewriteDatabase(
        "BEGIN;"
        "CREATE TABLE old_keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
        " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
        "INSERT INTO old_keys SELECT id, parent, name FROM reg_keys;"
        "DROP TABLE reg_keys;"
        "ALTER TABLE old_keys RENAME TO reg_keys;"
        "UPDATE settings SET value = '1' WHERE name = 'schema_version';"
        "COMMIT;");

    std::string value;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kept\\Sub", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(regGetString(key, "V", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, "kept");
    ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Software\\Kept", 0), ERROR_SUCCESS);
    HKEY fresh = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\New\\A\\B", KEY_ALL_ACCESS, &fresh), ERROR_SUCCESS);
    EXPECT_EQ(regSetString(key, "V", "again"), ERROR_KEY_DELETED) << "the old handle reaches no new key";
    regCloseKey(fresh);
    regCloseKey(key);
    EXPECT_EQ(getSetting("schema_version", ""), currentSchemaVersion());
}

TEST(Machine, AMachineMadeBeforeValueStampsKeepsItsValues) {
    simwin::testing::TempMachine m;
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Kept", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(key, "First", "one"), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(key, "Second", "two"), ERROR_SUCCESS);
    regCloseKey(key);
    // The value table as such a machine has it: no stamp column.
    m.rewriteDatabase(
        "BEGIN;"
        "CREATE TABLE old_values(key_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
        " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key_id, name));"
        "INSERT INTO old_values SELECT key_id, name, type, data FROM reg_values ORDER BY rowid;"
        "DROP TABLE reg_values;"
        "ALTER TABLE old_values RENAME TO reg_values;"
        "UPDATE settings SET value = '2' WHERE name = 'schema_version';"
        "COMMIT;");

    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kept", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    std::string name;
    ASSERT_EQ(regEnumValue(key, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "First");
    ASSERT_EQ(regEnumValue(key, 1, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Second");
    EXPECT_EQ(regSetString(key, "Second", "written again"), ERROR_SUCCESS);
    std::string value;
    EXPECT_EQ(regGetString(key, "Second", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, "written again");
    regCloseKey(key);
    EXPECT_EQ(getSetting("schema_version", ""), currentSchemaVersion());
}

TEST(Machine, AMachineMadeBeforeConsoleStatesKeepsItsJournal) {
    simwin::testing::TempMachine m;
    // The journal as such a machine has it: no console state.
    m.rewriteDatabase(
        "BEGIN;"
        "DROP TABLE processes;"
        "CREATE TABLE processes(id INTEGER PRIMARY KEY, time TEXT, parent TEXT, command_line TEXT,"
        " program TEXT, working_dir TEXT, view TEXT, redirection INTEGER, started INTEGER, exit_code INTEGER,"
        " error INTEGER);"
        "INSERT INTO processes(time, parent, command_line, program, working_dir, view, redirection, started,"
        " exit_code, error) VALUES('2024-03-05T06:07:08', 'C:\\old.exe', 'old', 'C:\\old.exe', 'C:\\', '64', 0, 1,"
        " 0, 0);"
        "UPDATE settings SET value = '7' WHERE name = 'schema_version';"
        "COMMIT;");

    StartInfo hidden;
    hidden.commandLine = "cmd /c exit 0";
    hidden.hideConsole = true;
    ASSERT_TRUE(createProcess(hidden).started);
    const auto journal = readProcessJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].commandLine, "old");
    EXPECT_FALSE(journal[0].consoleHidden);
    EXPECT_EQ(journal[1].commandLine, "cmd /c exit 0");
    EXPECT_TRUE(journal[1].consoleHidden);
    EXPECT_EQ(getSetting("schema_version", ""), currentSchemaVersion());
}

// A machine made before the restart ended programs: no table of running
// programs, no journal column for them. It opens, and its next restart ends
// what runs and says so.
TEST(Machine, AMachineMadeBeforeRestartsEndedProgramsKeepsItsJournal) {
    simwin::testing::TempMachine m;
    m.rewriteDatabase(
        "BEGIN;"
        "DROP TABLE processes;"
        "DROP TABLE running_programs;"
        "CREATE TABLE processes(id INTEGER PRIMARY KEY, time TEXT, parent TEXT, command_line TEXT,"
        " program TEXT, working_dir TEXT, view TEXT, redirection INTEGER, started INTEGER, exit_code INTEGER,"
        " error INTEGER, console_hidden INTEGER);"
        "INSERT INTO processes(time, parent, command_line, program, working_dir, view, redirection, started,"
        " exit_code, error, console_hidden) VALUES('2024-03-05T06:07:08', 'C:\\old.exe', 'old', 'C:\\old.exe',"
        " 'C:\\', '64', 0, 1, 0, 0, 0);"
        "UPDATE settings SET value = '8' WHERE name = 'schema_version';"
        "COMMIT;");

    m.writeFile("C:\\Session\\waits.exe", "#!/bin/sh\nexec sleep 100000\n", true);
    StartInfo info;
    info.commandLine = "C:\\Session\\waits.exe";
    info.wait = false;
    const ProcessResult waits = createProcess(info);
    ASSERT_TRUE(waits.started);
    rebootMachine();
    EXPECT_EQ(waitForProcess(waits.pid), EXIT_CODE_KILLED);

    const auto journal = readProcessJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].commandLine, "old");
    EXPECT_FALSE(journal[0].endedByRestart);
    EXPECT_EQ(journal[1].commandLine, "C:\\Session\\waits.exe");
    EXPECT_TRUE(journal[1].endedByRestart);
    EXPECT_EQ(getSetting("schema_version", ""), currentSchemaVersion());
}

TEST(Machine, DatabaseIsReadableByItsOwnerOnly) {
    simwin::testing::TempMachine m;
    HKEY key = nullptr;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\Private", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(key, "Token", "secret"), ERROR_SUCCESS);
    regCloseKey(key);
    for (const char* name : {"/machine.db", "/machine.db-wal", "/machine.db-shm"}) {
        struct stat st {};
        ASSERT_EQ(stat((m.root() + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 077, 0u) << name;
    }
}

TEST(Machine, ClockSettingOverridesTheHostClock) {
    simwin::testing::TempMachine m;
    const std::string now = machineTime();
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    setSetting("clock", "2011-03-13T02:30:00");
    EXPECT_EQ(machineTime(), "2011-03-13T02:30:00");
}

TEST(Machine, EachTempMachineIsSeparate) {
    std::string first;
    {
        simwin::testing::TempMachine a;
        first = a.root();
        setSetting("computer_name", "FIRST");
        simwin::testing::TempMachine b;
        EXPECT_NE(b.root(), first);
        EXPECT_EQ(getSetting("computer_name", ""), "SIMWIN-PC");
    }
    struct stat st {};
    EXPECT_NE(stat(first.c_str(), &st), 0) << "the machine folder is removed";
}

TEST(Machine, ConcurrentProcessesInitialiseOneMachineSafely) {
    simwin::testing::TempMachine m;
    const std::string bin = simwin::testing::binDir() + "/simwin";
    const std::string root = m.root() + "/shared";  // not created yet: every child races to make it
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "v" + std::to_string(i);
        const std::string data = std::to_string(i);
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("SIMWIN_ROOT", root.c_str(), 1);
            execl(bin.c_str(), "simwin", "reg", "add", "HKCU\\Software\\Race", "/v", name.c_str(), "/t", "REG_DWORD",
                  "/d", data.c_str(), "/f", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    setenv("SIMWIN_ROOT", root.c_str(), 1);
    resetMachineCache();
    HKEY key = nullptr;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Race", KEY_READ, &key), ERROR_SUCCESS);
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t v = 99;
        EXPECT_EQ(regGetDword(key, "v" + std::to_string(i), &v), ERROR_SUCCESS);
        EXPECT_EQ(v, i);
    }
    regCloseKey(key);
    EXPECT_EQ(getSetting("user_name", ""), "Operator");
    setenv("SIMWIN_ROOT", m.root().c_str(), 1);
    resetMachineCache();
}

// A machine.db that exists but is empty holds no machine: every verb (and
// every call of a program) fails naming the file, nothing replaces it with
// a fresh machine but `simwin init`.
TEST(Machine, AnEmptyDatabaseIsAnErrorForEveryVerbAndOnlyInitReplacesIt) {
    simwin::testing::TempMachine m;
    setSetting("computer_name", "OLD-XP-BOX");
    m.writeFile("C:\\fix.reg", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n");
    const std::string regFile = m.host("C:\\fix.reg");
    m.emptyDatabase();
    const std::string bin = simwin::testing::binDir() + "/simwin";
    const std::vector<std::vector<std::string>> verbs = {
        {"eventlog"},
        {"journal"},
        {"get", "computer_name"},
        {"set", "clock", ""},
        {"path", "tohost", "C:\\"},
        {"reg", "query", "HKLM\\Software"},
        {"reg", "add", "HKCU\\Software\\X", "/f"},
        {"reg", "import", regFile},
        {"run", "--", "cmd /c exit 0"},
        {"reboot"},
        {"drive"},
        {"service", "list"},
        {"ras", "connections"},
        {"tz"},
        {"now"},
        {"no-such-verb"},
    };
    for (auto args : verbs) {
        args.insert(args.begin(), bin);
        std::string out;
        std::string err;
        EXPECT_EQ(simwin::testing::runHost(args, {}, &out, &err), 1u) << args[1];
        EXPECT_EQ(err, "ERROR: " + m.emptyDatabaseError() + "\n") << args[1];
        EXPECT_EQ(m.databaseSize(), 0) << args[1] << " left the empty database as it was";
    }
    // The library itself: the error names the file; a registry call fails.
    try {
        machineDb();
        ADD_FAILURE() << "an empty database opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), m.emptyDatabaseError());
    }
    HKEY key = nullptr;
    EXPECT_NE(regCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(m.databaseSize(), 0);

    // `simwin init` makes a new machine in its place (with no change log of
    // another database replayed into it).
    std::string out;
    EXPECT_EQ(simwin::testing::runHost({bin, "init"}, {}, &out), 0u);
    EXPECT_EQ(out, m.root() + "\n");
    resetMachineCache();
    EXPECT_EQ(getSetting("computer_name", ""), "SIMWIN-PC");
    EXPECT_GT(m.databaseSize(), 0);
}

TEST(Machine, ADamagedDatabaseIsAnErrorNamingItAndInitKeepsIt) {
    simwin::testing::TempMachine m;
    resetMachineCache();
    std::string garbage;
    for (int i = 0; i < 512; ++i) garbage += "not a database ";
    for (const char* suffix : {"-wal", "-shm"}) unlink((m.root() + "/machine.db" + suffix).c_str());
    {
        FILE* f = fopen((m.root() + "/machine.db").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(garbage.data(), 1, garbage.size(), f);
        fclose(f);
    }
    const std::string bin = simwin::testing::binDir() + "/simwin";
    for (const char* verb : {"eventlog", "init"}) {
        std::string err;
        EXPECT_EQ(simwin::testing::runHost({bin, verb}, {}, nullptr, &err), 1u) << verb;
        EXPECT_EQ(err, "ERROR: cannot use the machine database " + m.root() +
                           "/machine.db: it is damaged: its header is not a database's (zeroed or overwritten)\n")
            << verb;
        EXPECT_EQ(m.databaseSize(), static_cast<long long>(garbage.size())) << verb;
    }
}

TEST(Machine, AFolderWithoutADatabaseBecomesANewMachine) {
    simwin::testing::TempMachine m;
    const std::string root = m.root() + "/second";
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    std::string out;
    EXPECT_EQ(simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "get", "user_name"},
                                       {"SIMWIN_ROOT=" + root}, &out),
              0u);
    EXPECT_EQ(out, "Operator\n");
    // Nothing of the making is left beside it.
    std::string listing;
    simwin::testing::runHost({"/bin/ls", root}, {}, &listing);
    EXPECT_EQ(listing.find("machine.db.new-"), std::string::npos) << listing;
}

TEST(Machine, AProgramRepairsOnlyAMissingLayoutAndLeavesNoChangeLog) {
    simwin::testing::TempMachine m;
    const std::string bin = simwin::testing::binDir() + "/simwin";
    const std::string temp = m.root() + "/drive_c/Users/Operator/AppData/Local/Temp";
    const std::string roaming = m.root() + "/drive_c/Users/Operator/AppData/Roaming";
    resetMachineCache();
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), bin);
        return simwin::testing::runHost(args);
    };
    // A folder outside what a start looks at stays away...
    ASSERT_EQ(rmdir(roaming.c_str()), 0);
    EXPECT_EQ(run({"reg", "add", "HKCU\\Software\\Start", "/v", "n", "/d", "1", "/f"}), 0u);
    EXPECT_FALSE(isDir(roaming));
    // ...until something a start looks at is missing too: then the whole
    // layout is made again.
    ASSERT_EQ(rmdir(temp.c_str()), 0);
    EXPECT_EQ(run({"get", "user_name"}), 0u);
    EXPECT_TRUE(isDir(temp));
    EXPECT_TRUE(isDir(roaming));
    // A program that leaves a large change log closes the machine: its
    // changes are written back and the log removed, so the next program
    // does not read it all again. A small one is left as it is.
    struct stat st {};
    const std::string wal = m.root() + "/machine.db-wal";
    ASSERT_EQ(stat(wal.c_str(), &st), 0);
    EXPECT_LE(st.st_size, 512 << 10);
    std::string many = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Many]\r\n";
    for (int i = 0; i < 20000; ++i) {
        many += "\"value" + std::to_string(i) + "\"=\"" + std::string(40, 'x') + "\"\r\n";
    }
    m.writeFile("C:\\many.reg", many);
    EXPECT_EQ(run({"reg", "import", "C:\\many.reg"}), 0u);
    EXPECT_NE(stat(wal.c_str(), &st), 0);
    HKEY key = nullptr;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Start", KEY_READ, &key), ERROR_SUCCESS);
    std::string value;
    EXPECT_EQ(regGetString(key, "n", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, "1");
    regCloseKey(key);
}

std::string readAll(const std::string& path) {
    std::string data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return data;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, n);
    fclose(f);
    return data;
}

bool writeAll(const std::string& path, const std::string& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && written;
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The names in the machine folder that start with prefix.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::string listing;
    simwin::testing::runHost({"/bin/ls", "-a", folder}, {}, &listing);
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string name = listing.substr(start, end - start);
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// A machine deleted, or emptied, with its change log (and shared-memory
// index) left beside it: the next program, or `simwin init`, makes a new
// machine and keeps the old files aside under new names, saying so; nothing
// of the old machine comes back.
TEST(Machine, AChangeLogLeftWithoutItsDatabaseBringsNoOldMachineBackAndIsKeptAside) {
    struct Case {
        const char* what;
        bool emptied;  // else deleted
        std::vector<std::string> verb;
    };
    const Case cases[] = {
        {"deleted, simwin init", false, {"init"}},
        {"deleted, any program", false, {"get", "computer_name"}},
        {"emptied, simwin init", true, {"init"}},
    };
    const std::string bin = simwin::testing::binDir() + "/simwin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simwin::testing::TempMachine m;
        // The old machine's changes stay in its change log: no program closes
        // it (this one, whose closing would write it back, lets go first).
        resetMachineCache();
        for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
                 {"set", "computer_name", "OLD-XP-BOX"},
                 {"reg", "add", "HKLM\\Software\\OldMachine", "/v", "kept", "/d", "1", "/f"},
                 {"service", "add", "OldService"}}) {
            args.insert(args.begin(), bin);
            ASSERT_EQ(simwin::testing::runHost(args), 0u) << args[1];
        }
        const std::string db = m.root() + "/machine.db";
        const std::string oldLog = readAll(db + "-wal");
        ASSERT_FALSE(oldLog.empty());
        ASSERT_TRUE(exists(db + "-shm"));
        if (c.emptied) {
            ASSERT_EQ(truncate(db.c_str(), 0), 0);
        } else {
            ASSERT_EQ(unlink(db.c_str()), 0);
            ASSERT_EQ(unlink((db + "-shm").c_str()), 0);
        }

        std::vector<std::string> args = c.verb;
        args.insert(args.begin(), bin);
        std::string out;
        std::string err;
        EXPECT_EQ(simwin::testing::runHost(args, {}, &out, &err), 0u) << err;
        if (c.verb[0] == "get") {
            EXPECT_EQ(out, "SIMWIN-PC\n");
        }

        // A new machine: nothing of the old one.
        resetMachineCache();
        EXPECT_EQ(getSetting("computer_name", ""), "SIMWIN-PC");
        HKEY key = nullptr;
        EXPECT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\OldMachine", KEY_READ | KEY_WOW64_64KEY, &key),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\OldService",
                               KEY_READ | KEY_WOW64_64KEY, &key),
                  ERROR_FILE_NOT_FOUND);
        // The old log kept aside, byte for byte, and the note naming it.
        const std::vector<std::string> kept = namesStartingWith(m.root(), "machine.db-wal.left-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(readAll(m.root() + "/" + kept[0]) == oldLog);
        EXPECT_NE(err.find("simwin: " + db + "-wal was left beside no machine database"), std::string::npos) << err;
        EXPECT_NE(err.find("kept as " + m.root() + "/" + kept[0]), std::string::npos) << err;
        EXPECT_EQ(namesStartingWith(m.root(), "machine.db-shm.left-").size(), c.emptied ? 1u : 0u);
    }
}

// A database shorter than its header says is whole when its change log
// holds every page that is missing, as when a write-back of the log into
// the database was cut short (it writes the first page first): the next
// program opens it and SQLite finishes the write-back. Without that log the
// same file is refused, and left as it is.
TEST(Machine, ADatabaseCutShortOpensOnlyWhenItsLogHoldsTheMissingPages) {
    for (const bool withLog : {true, false}) {
        SCOPED_TRACE(withLog ? "with its log" : "without its log");
        simwin::testing::TempMachine m;
        resetMachineCache();
        const std::string db = m.root() + "/machine.db";
        const long long before = m.databaseSize();
        ASSERT_FALSE(exists(db + "-wal"));
        // Events that make the database grow, in a log not yet written back.
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
        sqlite3_exec(c, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
        ASSERT_EQ(sqlite3_exec(c,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                               " INSERT INTO events(time, log, source, type, event_id, text)"
                               " SELECT '2024-01-01T00:00:00', 'Application', 'Cut', 'INFORMATION', 1,"
                               " printf('%0500d', i) FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const std::string log = readAll(db + "-wal");
        // Written back whole, then cut to what the file held before: its
        // first page, from the log, counts the pages only the log holds.
        ASSERT_EQ(sqlite3_exec(c, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(c);
        ASSERT_GT(m.databaseSize(), before);
        ASSERT_EQ(truncate(db.c_str(), before), 0);
        unlink((db + "-shm").c_str());
        unlink((db + "-wal").c_str());
        if (withLog) {
            ASSERT_TRUE(writeAll(db + "-wal", log));
        }
        const std::string cut = readAll(db);

        std::string out;
        std::string err;
        const uint32_t code =
            simwin::testing::runHost({simwin::testing::binDir() + "/simwin", "eventlog"}, {}, &out, &err);
        if (withLog) {
            EXPECT_EQ(code, 0u) << err;
            EXPECT_NE(out.find(std::string(497, '0') + "200"), std::string::npos);
            resetMachineCache();
            EXPECT_EQ(readEventLog(std::string("Cut")).size(), 200u);
        } else {
            EXPECT_EQ(code, 1u);
            EXPECT_NE(err.find("cannot use the machine database " + db + ": it is damaged: cut short"),
                      std::string::npos)
                << err;
            EXPECT_TRUE(readAll(db) == cut) << "the damaged database was written";
        }
    }
}

// The text a write-back that another program finishes during the check
// leaves in the database; the hook below writes it.
const std::string* g_writtenBack = nullptr;
int g_secondLooks = 0;

void finishTheWriteBack(const std::string& file) {
    ++g_secondLooks;
    if (g_writtenBack) writeAll(file, *g_writtenBack);
}

// A database found shorter than its header counts, without the pages in its
// change log, while another program is writing its log back: when that
// write-back finishes before the check looks again (and the log begins
// anew), the database is whole and opens; when nothing finishes it, it is
// refused as cut short and left as it is.
TEST(Machine, ADatabaseWrittenBackWhileItIsCheckedIsLookedAtAgain) {
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "the write-back finishes" : "nothing finishes it");
        simwin::testing::TempMachine m;
        resetMachineCache();
        const std::string db = m.root() + "/machine.db";
        const long long before = m.databaseSize();
        sqlite3* c = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(c,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                               " INSERT INTO events(time, log, source, type, event_id, text)"
                               " SELECT '2024-01-01T00:00:00', 'Application', 'Back', 'INFORMATION', 1,"
                               " printf('%0500d', i) FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(c, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(c);
        const std::string whole = readAll(db);
        ASSERT_GT(static_cast<long long>(whole.size()), before);
        // The write-back as the check first sees it: the first page written,
        // the file not yet grown, the log already emptied.
        ASSERT_EQ(truncate(db.c_str(), before), 0);
        unlink((db + "-wal").c_str());
        unlink((db + "-shm").c_str());
        const std::string cut = readAll(db);

        g_writtenBack = finished ? &whole : nullptr;
        g_secondLooks = 0;
        setBeforeSecondLookHook(finishTheWriteBack);
        const std::optional<std::string> unusable = machineUnusable();
        setBeforeSecondLookHook(nullptr);
        g_writtenBack = nullptr;
        EXPECT_EQ(g_secondLooks, 1);
        if (finished) {
            EXPECT_FALSE(unusable) << *unusable;
            EXPECT_EQ(readEventLog(std::string("Back")).size(), 200u);
        } else {
            ASSERT_TRUE(unusable);
            EXPECT_NE(unusable->find("cannot use the machine database " + db + ": it is damaged: cut short"),
                      std::string::npos)
                << *unusable;
            EXPECT_TRUE(readAll(db) == cut) << "the damaged database was written";
        }
        resetMachineCache();
    }
}

// Damage that SQLite meets only after the machine was opened whole (a page
// of the event log overwritten while a program runs): the call that meets
// it fails naming it, and closing the machine afterwards writes nothing back
// into the damaged database nor removes its change log.
TEST(Machine, DamageFoundAfterTheOpenLeavesTheDatabaseAndItsLogAsTheyAre) {
    simwin::testing::TempMachine m;
    resetMachineCache();
    const std::string db = m.root() + "/machine.db";
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &c), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(c,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                           " INSERT INTO events(time, log, source, type, event_id, text)"
                           " SELECT '2024-01-01T00:00:00', 'Application', 'Later', 'INFORMATION', 1,"
                           " printf('%0500d', i) FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(c, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    int64_t root = 0;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c, "SELECT rootpage FROM sqlite_master WHERE name = 'events'", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) root = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    ASSERT_GT(root, 1);
    ASSERT_EQ(getSetting("user_name", ""), "Operator");  // opened whole

    // The event log's first page overwritten on disk; a change of another
    // program in the log makes this one read the pages again.
    {
        FILE* f = fopen(db.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        fseek(f, static_cast<long>((root - 1) * 4096), SEEK_SET);
        const std::string garbage(64, '\x7f');
        fwrite(garbage.data(), 1, garbage.size(), f);
        fclose(f);
    }
    ASSERT_EQ(
        sqlite3_exec(c, "UPDATE settings SET value = 'Other' WHERE name = 'user_name'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(c);
    const std::string dbBefore = readAll(db);
    const std::string logBefore = readAll(db + "-wal");
    ASSERT_FALSE(logBefore.empty());

    try {
        readEventLog(std::string("Later"));
        ADD_FAILURE() << "the damaged event log was read";
    } catch (const MachineDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot use the machine database " + db + ": "), std::string::npos)
            << e.what();
    }
    resetMachineCache();
    EXPECT_TRUE(readAll(db) == dbBefore) << "the damaged database was written";
    EXPECT_TRUE(exists(db + "-wal") && readAll(db + "-wal") == logBefore) << "its change log was changed or removed";
}

// What SQLite accepts of a change log is left to it: a log whose header is
// destroyed is ignored (its changes are not there), and the log of another
// machine of the same schema and size applies (its changes are).
TEST(Machine, ALogSQLiteAcceptsOrIgnoresIsLeftToIt) {
    const std::string bin = simwin::testing::binDir() + "/simwin";
    std::string othersLog;
    {
        simwin::testing::TempMachine other;
        resetMachineCache();
        ASSERT_EQ(simwin::testing::runHost({bin, "reg", "add", "HKLM\\Software\\Other", "/v", "p", "/d", "1", "/f"}),
                  0u);
        othersLog = readAll(other.root() + "/machine.db-wal");
        resetMachineCache();
    }
    ASSERT_FALSE(othersLog.empty());
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "its own log, the header destroyed" : "another machine's log of the same size");
        simwin::testing::TempMachine m;
        resetMachineCache();
        const std::string db = m.root() + "/machine.db";
        ASSERT_EQ(simwin::testing::runHost({bin, "reg", "add", "HKLM\\Software\\Own", "/v", "o", "/d", "1", "/f"}), 0u);
        std::string log = destroyed ? readAll(db + "-wal") : othersLog;
        ASSERT_GE(log.size(), 32u);
        if (destroyed) std::fill_n(log.begin(), 32, '\0');
        unlink((db + "-shm").c_str());
        ASSERT_TRUE(writeAll(db + "-wal", log));

        std::string out;
        std::string err;
        const uint32_t code = simwin::testing::runHost(
            {bin, "reg", "query", destroyed ? "HKLM\\Software\\Own" : "HKLM\\Software\\Other"}, {}, &out, &err);
        EXPECT_EQ(err.find("cannot use the machine database"), std::string::npos) << err;
        if (destroyed) {
            EXPECT_EQ(code, 1u) << out << err;  // the change is gone with the log
        } else {
            EXPECT_EQ(code, 0u) << err;
            EXPECT_NE(out.find("p    REG_SZ    1"), std::string::npos) << out;
        }
        EXPECT_EQ(simwin::testing::runHost({bin, "get", "user_name"}, {}, &out, &err), 0u) << err;
    }
}

}  // namespace
