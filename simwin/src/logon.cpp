// Restart requests, and the next logon that `simwin reboot` plays.
#include "process_internal.h"
#include "registry_internal.h"
#include "sql_statement.h"

#include "simwin/environment.h"
#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/registry.h"
#include "simwin/services.h"

namespace simwin {

namespace {

const char* const kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Windows starts the logon commands from the system folder.
const char* const kLogonFolder = "C:\\Windows\\System32";

struct RunOnceSource {
    HKEY root;
    REGSAM view;
};

struct RunOnceValue {
    std::string name;
    DWORD type = 0;
};

// Runs and removes the RunOnce values of one key; returns how many ran.
int runRunOnceKey(const RunOnceSource& source, std::vector<LogonCommand>* ran) {
    HKEY key = nullptr;
    // Without the right to delete the values they would run at every logon:
    // a key we may not change is left alone.
    if (regOpenKeyEx(source.root, kRunOnceKey, KEY_READ | KEY_SET_VALUE | source.view, &key) != ERROR_SUCCESS) {
        return 0;
    }
    std::vector<RunOnceValue> values;
    for (DWORD i = 0;; ++i) {
        RunOnceValue v;
        if (regEnumValue(key, i, &v.name, &v.type) != ERROR_SUCCESS) break;
        values.push_back(std::move(v));
    }
    const std::string keyPath = regKeyPath(key);

    int count = 0;
    for (const auto& value : values) {
        std::string command;
        const bool deleteAfter = !value.name.empty() && value.name[0] == '!';
        // Reading a value and deleting it are one step: the logon that
        // deletes it is the one that runs it, so a value never runs twice
        // (two logons played at once), and one that cannot be deleted does
        // not run now only to run again at the next logon. A command run
        // earlier may also have removed a later value itself.
        bool taken = false;
        int64_t stamp = 0;
        inTransaction([&] {
            if (regGetString(key, value.name, &command) != ERROR_SUCCESS) return;
            taken = deleteAfter ? detail::regValueStamp(key, value.name, &stamp) == ERROR_SUCCESS
                                : regDeleteValue(key, value.name) == ERROR_SUCCESS;
        });
        if (!taken) continue;
        // Nothing to run counts as done.
        bool succeeded = true;
        if (value.type == REG_EXPAND_SZ) command = expandEnvironmentStrings(command);
        if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
            if (!command.empty()) {
                StartInfo info;
                info.commandLine = command;
                info.currentDirectory = kLogonFolder;
                LogonCommand entry;
                entry.key = keyPath;
                entry.valueName = value.name;
                entry.commandLine = command;
                entry.result = createProcess(info);
                succeeded = entry.result.started && entry.result.exitCode == 0;
                ++count;
                if (ran) ran->push_back(std::move(entry));
            }
        }
        // A "!" value goes once its command has run successfully. It stays
        // for the next logon when the command failed or was killed, and when
        // the command wrote it again while it ran (a program that registered
        // itself anew for the logon after this one).
        if (deleteAfter && succeeded) detail::regDeleteValueIfStamp(key, value.name, stamp);
    }
    regCloseKey(key);
    return count;
}

}  // namespace

void requestRestart(const std::string& kind, const std::string& requestedBy) {
    detail::Statement insert(machineDb(), "INSERT INTO restart_request(time, kind, requested_by) VALUES(?, ?, ?)");
    insert.bind(1, machineTime()).bind(2, kind).bind(3, requestedBy);
    insert.run();
}

std::optional<std::string> pendingRestart() {
    detail::Statement select(machineDb(), "SELECT kind FROM restart_request ORDER BY id DESC LIMIT 1");
    if (!select.step()) return std::nullopt;
    return select.columnText(0);
}

bool cancelRestart() {
    const bool pending = pendingRestart().has_value();
    detail::Statement(machineDb(), "DELETE FROM restart_request").run();
    return pending;
}

int rebootMachine(std::vector<LogonCommand>* ran) {
    // Nothing of the session before the restart runs any more.
    detail::endRunningPrograms();
    cancelRestart();
    resetServicesToStartTypes();
    detail::removeStaleProcessFiles();
    std::vector<RunOnceSource> sources;
    if (is64BitMachine()) {
        sources.push_back({HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY});
        sources.push_back({HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY});
    } else {
        sources.push_back({HKEY_LOCAL_MACHINE, 0});
    }
    sources.push_back({HKEY_CURRENT_USER, 0});
    int count = 0;
    for (const auto& source : sources) count += runRunOnceKey(source, ran);
    return count;
}

}  // namespace simwin
