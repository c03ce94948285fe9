// The Remote Access Service of the simulated machine: phonebook entries set
// up with `simwin ras add ENTRY [--result CODE] [--delay MS]`, dialled,
// watched and hung up as the RAS calls do.
//
// Entries and connections live in machine.db, so every process of the
// machine sees the same phonebook and connections (and `simwin ras
// connections` lists what a program left connected). An entry dials with its
// result code (0: connected) after its delay; the dial's delay and every wait
// go through the machine's Sleep (sleep.h), so on a fixed clock they pass at
// once and show in the clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simwin {

using DWORD = uint32_t;
using HRASCONN = uint64_t;  // 0: no connection

// Connection states (RASCONNSTATE).
constexpr DWORD RASCS_Connected = 0x2000;
constexpr DWORD RASCS_Disconnected = 0x2001;

// RAS result codes the stand-in gives itself; an entry's --result may be any
// code. A handle that names no open connection gives 6 (the invalid-handle
// code of registry.h), a bad argument 87.
constexpr DWORD ERROR_CANNOT_OPEN_PHONEBOOK = 621;        // the machine database failed
constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;  // no entry of that name

// RASDIALPARAMSA: texts in ANSI bytes. The stand-in dials by entry name only
// and checks no credentials; an empty phone number means the entry's own.
struct RasDialParamsA {
    std::string entryName;
    std::string phoneNumber;
    std::string callbackNumber;
    std::string userName;
    std::string password;
    std::string domain;
};

// RASCONNSTATUSA, the parts a program reads.
struct RasConnStatusA {
    DWORD state = 0;  // RASCS_Connected, or RASCS_Disconnected after a failed dial
    DWORD error = 0;  // the dial's result code when it failed
};

// RasDialA on the default phonebook, synchronous (no notifier): returns when
// the dial has ended. A missing entry gives 623 and no connection; otherwise
// *connection receives a new handle even when the dial failed (the caller
// must hang it up, as with RAS), and the result is the entry's result code.
DWORD rasDialA(const RasDialParamsA& params, HRASCONN* connection);
// RasHangUpA: 0, or 6 for a handle that is not an open connection.
DWORD rasHangUpA(HRASCONN connection);
// RasGetConnectStatusA: 0 with the status, or 6 as above.
DWORD rasGetConnectStatusA(HRASCONN connection, RasConnStatusA* status);
// RasGetErrorStringA: the text of a RAS code into buffer (zero-terminated,
// ANSI), 0 on success; 87 for a code the stand-in has no text for (0
// included), a null buffer or one too small for the text. The text of 621
// goes on with the reason of this thread's last failure of the machine
// ("The phonebook could not be opened: cannot use the machine database
// ...: database or disk is full"), as much of it as the buffer holds.
DWORD rasGetErrorStringA(DWORD code, char* buffer, DWORD size);

// A RAS call on a machine that cannot be used fails with 621, and the
// machine's error text is kept as the reason rasGetErrorStringA gives. The
// calls above do so themselves; a program's own machine calls around them
// (its waits) fail the same way through this: it keeps reason and gives 621.
DWORD rasMachineFailure(const char* reason);

// The phonebook and the connections, for the simwin tool and tests.
struct RasEntry {
    std::string name;
    DWORD result = 0;
    DWORD delayMs = 0;
};
struct RasConnection {
    HRASCONN handle = 0;
    std::string entry;
    DWORD state = 0;
    DWORD error = 0;
    std::string dialled;   // machine time the dial began
    std::string answered;  // machine time the dial ended
    std::string hungUp;    // machine time of the hang-up, empty while open
};
// Adds an entry or replaces the one of that name (names ignore case).
void rasAddEntry(const std::string& name, DWORD result, DWORD delayMs);
std::vector<RasEntry> rasEntries();
// Every connection ever dialled, oldest first.
std::vector<RasConnection> rasConnections();

}  // namespace simwin
