// The error the units of ZarbPatch raise to their callers: a number, a
// description and the name of the component that raised it, as the
// program's handlers show them ("label: description: source").
#pragma once

#include <stdexcept>
#include <string>

namespace zarbpatch {

// The source named by the program's own run-time errors.
extern const char* const kProgramSource;  // "ZARBDST"

// Run-time error numbers the program meets, with their usual descriptions
// (ErrorDescription).
constexpr long kErrInvalidCall = 5;        // "Invalid procedure call or argument"
constexpr long kErrOverflow = 6;           // "Overflow"
constexpr long kErrTypeMismatch = 13;      // "Type mismatch"
constexpr long kErrBadFileNumber = 52;     // "Bad file name or number"
constexpr long kErrFileNotFound = 53;      // "File not found"
constexpr long kErrFileExists = 58;        // "File already exists"
constexpr long kErrDiskFull = 61;          // "Disk full"
constexpr long kErrPermissionDenied = 70;  // "Permission denied"
constexpr long kErrPathFileAccess = 75;    // "Path/File access error"
constexpr long kErrPathNotFound = 76;      // "Path not found"
constexpr long kErrObjectNotSet = 91;      // "Object variable or With block variable not set"
constexpr long kErrNoSuchMethod = 438;     // "Object doesn't support this property or method"
constexpr long kErrWrongArguments = 450;   // "Wrong number of arguments or invalid property assignment"

class ZarbPatchError : public std::runtime_error {
public:
    ZarbPatchError(long number, const std::string& description, const std::string& source = kProgramSource);
    long number() const { return number_; }
    const std::string& description() const { return description_; }
    const std::string& source() const { return source_; }

private:
    long number_;
    std::string description_;
    std::string source_;
};

// The usual description of a run-time error number ("Type mismatch");
// "Application-defined or object-defined error" for others.
std::string ErrorDescription(long number);

// The component that raised an error: its own source for a ZarbPatchError,
// the program itself for any other.
std::string ErrorSource(const std::exception& error);

// Raises the program's own run-time error with its usual description.
[[noreturn]] void RaiseError(long number);

// The run-time error for a failed file call of the simulated machine (a
// Windows error code): 2 -> 53, 3 -> 76, 5 -> 70, disk full -> 61 ...
[[noreturn]] void RaiseFileError(unsigned long windowsError);

}  // namespace zarbpatch
