// Which Windows this is, and its service pack (part of the detection unit).
// Each call asks Windows again; nothing is kept.
#pragma once

#include <cstdint>
#include <string>

namespace zarbpatch {

// "Windows NT" (4.0), "Windows 2000" (5.0), "Windows XP" (5.1), "Windows
// Server 2003" (5.2), "Error" (another 5.x), "Not Supported" (any other
// version), "Unknown" when the version cannot be read.
std::string GetOS();

// "Gold" without a service pack, "Unknown" when the version cannot be read,
// else the first 14 characters of the service-pack text ("Service Pack 6a"
// gives "Service Pack 6"), cut at a NUL character within them.
std::string GetOSServicePack();

// The 14th character of the service-pack text as a number; 0 when it is no
// digit (no service pack, a shorter or other text) or the version cannot be
// read.
int16_t GetServicePackNumber();

}  // namespace zarbpatch
