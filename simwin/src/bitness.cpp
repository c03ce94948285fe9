// The running program's bitness and WOW64 file-system redirection.
#include "simwin/machine.h"
#include "simwin/process.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace simwin {
namespace {

// -1: not decided yet (SIMWIN_PROGRAM_BITS is read at first use), 0/1 after.
std::atomic<int> g_is32{-1};
std::atomic<bool> g_redirection{true};

}  // namespace

void setProgramIs32Bit(bool is32) { g_is32 = is32 ? 1 : 0; }

bool programIs32Bit() {
    int v = g_is32.load();
    if (v < 0) {
        const char* bits = std::getenv("SIMWIN_PROGRAM_BITS");
        v = (bits && std::strcmp(bits, "32") == 0) ? 1 : 0;
        int expected = -1;
        g_is32.compare_exchange_strong(expected, v);
        v = g_is32.load();
    }
    return v == 1;
}

bool isWow64Process() { return programIs32Bit() && is64BitMachine(); }

bool wow64DisableWow64FsRedirection(void** oldValue) {
    if (!isWow64Process()) return false;
    const bool previous = g_redirection.exchange(false);
    if (oldValue) *oldValue = reinterpret_cast<void*>(static_cast<uintptr_t>(previous ? 1 : 0));
    return true;
}

bool wow64RevertWow64FsRedirection(void* oldValue) {
    if (!isWow64Process()) return false;
    g_redirection = reinterpret_cast<uintptr_t>(oldValue) != 0;
    return true;
}

bool fsRedirectionEnabled() { return g_redirection.load(); }

}  // namespace simwin
