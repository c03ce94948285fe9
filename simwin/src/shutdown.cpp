// ExitWindowsEx and the shutdown privilege of this process's token.
#include "simwin/shutdown.h"

#include "simwin/logon.h"
#include "simwin/machine.h"
#include "simwin/paths.h"
#include "simwin/text.h"
#include "sql_statement.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace simwin {

struct TokenHandleObject {
    DWORD access = 0;
};

namespace {

struct Privilege {
    const char* name;
    DWORD luid;
    bool heldByEveryUser;  // also by a user who is not elevated
};

// The privileges the machine knows, with Windows' LUIDs.
constexpr Privilege kPrivileges[] = {
    {"SeShutdownPrivilege", 19, true},      {"SeChangeNotifyPrivilege", 23, true},
    {"SeTimeZonePrivilege", 34, true},      {"SeIncreaseWorkingSetPrivilege", 33, true},
    {"SeBackupPrivilege", 17, false},       {"SeRestorePrivilege", 18, false},
    {"SeDebugPrivilege", 20, false},        {"SeRemoteShutdownPrivilege", 24, false},
    {"SeTakeOwnershipPrivilege", 9, false}, {"SeSystemtimePrivilege", 12, false},
};
constexpr DWORD kShutdownLuid = 19;

std::mutex g_mutex;
std::set<const TokenHandleObject*> g_tokens;
std::set<DWORD> g_enabled;  // LUIDs enabled in this process's token

const Privilege* privilegeOf(DWORD luid) {
    for (const auto& p : kPrivileges) {
        if (p.luid == luid) return &p;
    }
    return nullptr;
}

}  // namespace

DWORD openProcessToken(DWORD access, TokenHandle* token) {
    if (!token) return 87;
    auto* handle = new TokenHandleObject{access};
    std::lock_guard lock(g_mutex);
    g_tokens.insert(handle);
    *token = handle;
    return 0;
}

DWORD closeToken(TokenHandle token) {
    std::lock_guard lock(g_mutex);
    if (!token || !g_tokens.erase(token)) return 6;
    delete token;
    return 0;
}

DWORD lookupPrivilegeValue(const std::string& systemName, const std::string& name, Luid* luid) {
    if (!luid) return 87;
    std::string host = systemName;
    if (host.rfind("\\\\", 0) == 0) host = host.substr(2);
    if (!host.empty() && !iequals(host, getSetting("computer_name", "SIMWIN-PC"))) return 1722;
    for (const auto& p : kPrivileges) {
        if (iequals(p.name, name)) {
            *luid = Luid{p.luid, 0};
            return 0;
        }
    }
    return ERROR_NO_SUCH_PRIVILEGE;
}

DWORD adjustTokenPrivileges(TokenHandle token, bool disableAll, const std::vector<LuidAndAttributes>& privileges) {
    const bool elevated = isElevated();
    std::lock_guard lock(g_mutex);
    if (!token || !g_tokens.count(token)) return 6;
    if (!(token->access & TOKEN_ADJUST_PRIVILEGES)) return 5;
    if (disableAll) {
        g_enabled.clear();
        return 0;
    }
    bool allAssigned = true;
    for (const auto& entry : privileges) {
        const Privilege* p = entry.luid.highPart == 0 ? privilegeOf(entry.luid.lowPart) : nullptr;
        if (!p || (!elevated && !p->heldByEveryUser)) {
            allAssigned = false;
            continue;
        }
        if (entry.attributes & SE_PRIVILEGE_ENABLED) {
            g_enabled.insert(p->luid);
        } else {
            g_enabled.erase(p->luid);
        }
    }
    return allAssigned ? 0 : ERROR_NOT_ALL_ASSIGNED;
}

DWORD exitWindowsEx(DWORD flags, DWORD /*reason*/) {
    {
        std::lock_guard lock(g_mutex);
        if (!g_enabled.count(kShutdownLuid)) return ERROR_PRIVILEGE_NOT_HELD;
    }
    const char* kind = (flags & EWX_REBOOT)                      ? "restart"
                       : (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) ? "shutdown"
                                                                 : "logoff";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    requestRestart(kind, std::string("ExitWindowsEx ") + hex + " " + getModuleFileName());
    return 0;
}

std::vector<ShutdownRequest> shutdownRequests() {
    detail::Statement select(machineDb(), "SELECT time, kind, requested_by FROM restart_request ORDER BY id");
    std::vector<ShutdownRequest> requests;
    while (select.step()) requests.push_back({select.columnText(0), select.columnText(1), select.columnText(2)});
    return requests;
}

}  // namespace simwin
