// Text and file helpers every module needs.
#pragma once

#include <string>
#include <string_view>

namespace simwin {

// ANSI (default Windows-1252, the machine's ansi_codepage) and OEM (437)
// code pages <-> UTF-8. Unmappable characters become '?'.
std::string ansiToUtf8(std::string_view ansi);
std::string utf8ToAnsi(std::string_view utf8);
std::string oemToUtf8(std::string_view oem);
std::string utf8ToOem(std::string_view utf8);
std::string utf16leToUtf8(std::string_view bytes);
std::string utf8ToUtf16le(std::string_view utf8);
// How many UTF-16 code units utf8ToUtf16le would give (Windows' count of
// characters).
size_t utf16Length(std::string_view utf8);

// The machine's code pages (settings ansi_codepage and oem_codepage; 1252 and
// 437 when no machine exists yet, so converting text never creates one).
unsigned ansiCodePage();
unsigned oemCodePage();

// Conversions for an explicit code page: 1252, 437 and 65001 (UTF-8) are
// known; any other number is treated as 1252.
std::string codePageToUtf8(unsigned codePage, std::string_view bytes);
std::string utf8ToCodePage(unsigned codePage, std::string_view utf8);

// Writes the whole content to a temporary file in the same folder, flushes it
// to disk and renames it over hostPath: readers see the old or the new file,
// never a part. Returns false (errno kept, temporary file removed) on failure.
// The temporary file is owner-only for as long as it exists (it is named
// ".NAME.tmp000" to ".NAME.tmp007" beside the file, ".NAME.XXXXXX" when all
// eight are in use); the file gets its mode (the old file's, or 0666 less the
// umask) only once it has its name. Its writer holds a lock on it until then,
// so a temporary that a killed writer left is told from one being written:
// each write of a file clears the fixed-name temporaries of it that no live
// writer holds (see atomic_write.cpp).
// Test hook: SIMWIN_TEST_CRASH_AT_WRITE="written:N:TEXT" kills the process
// (SIGKILL) at its Nth atomic write to a host path holding TEXT once the
// temporary holds the whole content, before it is flushed and renamed;
// "renamed:N:TEXT" right after the rename. Tests put kills at exact steps
// with it; every process that inherits it counts its own writes.
bool writeFileAtomic(const std::string& hostPath, std::string_view content);
// Removes what writes of hostPath that were killed half-way left behind (the
// temporaries of writeFileAtomic, of either kind, that no live writer holds);
// returns how many went.
int removeAtomicWriteLeftovers(const std::string& hostPath);

// Why readWholeFile refused or failed.
enum class ReadFailure {
    None,
    CannotOpen,  // missing, no access, a folder, a link loop ...
    NotAFile,    // a pipe, a device, a socket: nothing that ends
    TooLarge,    // more bytes than the limit
    ReadError,   // a read failed part-way
};
// Copies a regular host file, whatever its size, the same way: into a
// temporary file beside the target, flushed, then renamed over it. False
// (errno kept, no temporary left) when the source is not a regular file or
// a read or write fails.
bool copyFileAtomic(const std::string& fromHostPath, const std::string& toHostPath);

// Reads a whole host file into *bytes. Only a regular file is read (a pipe
// would wait for a writer forever, a device never end), and never more than
// limit bytes: as ReadFile takes a count, the caller says how much it takes.
// False when it cannot be opened, is not a regular file, is too large or a
// read fails part-way (a stream copy would hand back a part as if it were
// all); *bytes is left unchanged then, *failure (when given) says why.
bool readWholeFile(const std::string& hostPath, std::string* bytes, ReadFailure* failure, size_t limit);
// The failure as the end of a message: "is not a regular file", "is larger
// than 16 MB" (for a limit of 16 MB), ...
std::string readFailureText(ReadFailure failure, size_t limit);

// Case-insensitive comparison of ASCII letters (Windows names).
bool iequals(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
// Case-insensitive ordering (Windows sorts names this way): <0, 0, >0.
int icompare(std::string_view a, std::string_view b);

}  // namespace simwin
