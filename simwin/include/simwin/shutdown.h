// Shutting down and restarting the simulated machine (ExitWindowsEx) and the
// privilege it takes.
//
// Nothing stops: a request is recorded as shutdown.exe's are (logon.h:
// requestRestart), and `simwin reboot` clears it. As on Windows, a process
// must enable SeShutdownPrivilege in its token before ExitWindowsEx; the
// privilege is held by every user but enabled in no process at first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simwin {

using DWORD = uint32_t;

constexpr DWORD EWX_LOGOFF = 0x0;
constexpr DWORD EWX_SHUTDOWN = 0x1;
constexpr DWORD EWX_REBOOT = 0x2;
constexpr DWORD EWX_FORCE = 0x4;
constexpr DWORD EWX_POWEROFF = 0x8;

constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x2;

constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;

// LUID of a privilege.
struct Luid {
    DWORD lowPart = 0;
    int32_t highPart = 0;
    bool operator==(const Luid&) const = default;
};

struct LuidAndAttributes {
    Luid luid;
    DWORD attributes = 0;
};

struct TokenHandleObject;  // opaque
using TokenHandle = TokenHandleObject*;

// OpenProcessToken(GetCurrentProcess(), access, &token).
DWORD openProcessToken(DWORD access, TokenHandle* token);
DWORD closeToken(TokenHandle token);
// LookupPrivilegeValueA: systemName empty (this machine); 1313 for a name the
// machine does not know ("SeShutdownPrivilege", "SeDebugPrivilege", ...).
DWORD lookupPrivilegeValue(const std::string& systemName, const std::string& name, Luid* luid);
// AdjustTokenPrivileges: enables or disables the given privileges of this
// process (disableAll: all of them). Returns 0 when every one was changed,
// ERROR_NOT_ALL_ASSIGNED when the user does not hold some (the others are
// changed: Windows reports success with that last error), 5 without
// TOKEN_ADJUST_PRIVILEGES, 6 for a bad handle.
DWORD adjustTokenPrivileges(TokenHandle token, bool disableAll, const std::vector<LuidAndAttributes>& privileges);

// ExitWindowsEx(flags, reason): ERROR_PRIVILEGE_NOT_HELD unless this process
// enabled SeShutdownPrivilege; otherwise the request is recorded (kind
// "restart" with EWX_REBOOT, "shutdown" with EWX_SHUTDOWN or EWX_POWEROFF,
// else "logoff"; requested by "ExitWindowsEx 0x<flags> <program path>").
DWORD exitWindowsEx(DWORD flags, DWORD reason);

// Every request recorded since the last `simwin reboot`, oldest first.
struct ShutdownRequest {
    std::string time;
    std::string kind;
    std::string requestedBy;
};
std::vector<ShutdownRequest> shutdownRequests();

}  // namespace simwin
