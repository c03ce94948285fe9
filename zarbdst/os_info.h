// The names ZARBDST gives the operating system and its service pack.
#pragma once

namespace zarbdst {

// Writes the system's name into buffer (at least 20 bytes): "Windows NT"
// for version 4.0 (of either platform), "Windows 2000", "Windows XP",
// "Windows Server 2003" for 5.0, 5.1, 5.2, "Error" for another 5.x,
// "Not Supported" for any other version, "Unknown" when the version cannot
// be read. Returns whether the version could be read.
bool GetOsName(char* buffer);

// Writes the service-pack text into buffer (at least 128 bytes): the
// system's own, "Gold" when it has none, "Unknown" when the version cannot
// be read. Returns whether the version could be read.
bool GetServicePack(char* buffer);

// Sizes of the callers' buffers.
constexpr int kOsNameSize = 20;
constexpr int kServicePackSize = 128;

}  // namespace zarbdst
