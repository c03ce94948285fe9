#include "zarbpatch_error.h"

#include "simwin/files.h"

namespace zarbpatch {

const char* const kProgramSource = "ZARBDST";

ZarbPatchError::ZarbPatchError(long number, const std::string& description, const std::string& source)
    : std::runtime_error(description), number_(number), description_(description), source_(source) {}

std::string ErrorDescription(long number) {
    switch (number) {
        case kErrInvalidCall:
            return "Invalid procedure call or argument";
        case kErrOverflow:
            return "Overflow";
        case kErrTypeMismatch:
            return "Type mismatch";
        case kErrBadFileNumber:
            return "Bad file name or number";
        case kErrFileNotFound:
            return "File not found";
        case kErrFileExists:
            return "File already exists";
        case kErrDiskFull:
            return "Disk full";
        case kErrPermissionDenied:
            return "Permission denied";
        case kErrPathFileAccess:
            return "Path/File access error";
        case kErrPathNotFound:
            return "Path not found";
        case kErrObjectNotSet:
            return "Object variable or With block variable not set";
        case kErrNoSuchMethod:
            return "Object doesn't support this property or method";
        case kErrWrongArguments:
            return "Wrong number of arguments or invalid property assignment";
        default:
            return "Application-defined or object-defined error";
    }
}

std::string ErrorSource(const std::exception& error) {
    const auto* own = dynamic_cast<const ZarbPatchError*>(&error);
    return own ? own->source() : kProgramSource;
}

void RaiseError(long number) { throw ZarbPatchError(number, ErrorDescription(number)); }

void RaiseFileError(unsigned long windowsError) {
    switch (windowsError) {
        case simwin::ERROR_FILE_NOT_FOUND:
            RaiseError(kErrFileNotFound);
        case simwin::ERROR_PATH_NOT_FOUND:
            RaiseError(kErrPathNotFound);
        case simwin::ERROR_ACCESS_DENIED:
            RaiseError(kErrPermissionDenied);
        case simwin::ERROR_DISK_FULL:
            RaiseError(kErrDiskFull);
        case simwin::ERROR_FILE_EXISTS:
        case simwin::ERROR_ALREADY_EXISTS:
            RaiseError(kErrFileExists);
        default:
            RaiseError(kErrPathFileAccess);
    }
}

}  // namespace zarbpatch
