// ShutdownWindows over the simulated machine.
#include "shutdown.h"

#include "simwin/shutdown.h"
#include "simwin/version.h"

namespace zarbpatch {

void ShutdownWindows(bool reboot, bool force) {
    // The high bit of GetVersion is clear on the Windows NT family, whose
    // processes must enable the privilege first.
    if ((simwin::getVersion() & 0x80000000u) == 0) {
        simwin::TokenHandle token = nullptr;
        if (simwin::openProcessToken(simwin::TOKEN_ADJUST_PRIVILEGES | simwin::TOKEN_QUERY, &token) == 0) {
            simwin::Luid luid;
            simwin::lookupPrivilegeValue("", "SeShutdownPrivilege", &luid);
            simwin::adjustTokenPrivileges(token, false, {{luid, simwin::SE_PRIVILEGE_ENABLED}});
            simwin::closeToken(token);
        }
    }
    simwin::DWORD flags = simwin::EWX_SHUTDOWN;
    if (reboot) flags |= simwin::EWX_REBOOT;
    if (force) flags |= simwin::EWX_FORCE;
    simwin::exitWindowsEx(flags, 0xFFFFFFFF);
}

}  // namespace zarbpatch
