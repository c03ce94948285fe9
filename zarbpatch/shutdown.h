// The shutdown unit: restarting or shutting down the machine.
#pragma once

namespace zarbpatch {

// Enables the shutdown privilege on a Windows NT system, then asks Windows to
// shut down (reboot: restart; force: without asking programs). A refusal is
// not reported: the routine simply returns.
void ShutdownWindows(bool reboot, bool force);

}  // namespace zarbpatch
