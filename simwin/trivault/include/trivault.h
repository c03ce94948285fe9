// The group check of the authentication library Trivault, as the simulated
// machine provides it: a shared library of its own (libTrivault.so) that
// programs link against at load time, answering from the real POSIX groups
// of the process's user.
#pragma once

#include <cstdint>

extern "C" {

// Non-zero when the user of the calling process belongs to the group.
// group, domain: zero-terminated UTF-16 texts. An empty domain, "." or the
// simulated machine's computer name asks about the machine's own groups;
// group names ignore case, as Windows names do. *status (may be null)
// receives 0 when the question was answered, 1355 for a domain this machine
// does not know, 87 for a null text or an empty group name.
int32_t zar_Trivault_IsProcessUserInGroupW(const char16_t* group, const char16_t* domain, int32_t* status);
}
