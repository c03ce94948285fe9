#include "custom_functions.h"

#include "bas_registry.h"
#include "file_system.h"
#include "shared_state.h"
#include "shell_exe.h"
#include "zarbpatch_error.h"

#include "simwin/files.h"
#include "simwin/registry.h"
#include "simwin/text.h"

#include <functional>
#include <vector>

namespace zarbpatch {

const char* const kFillerFileName = "temp.fix";
const char* const kBootmendSource = "Data\\Bootmend.exe";
const char* const kBootmendCopy = "C:\\ZARBDST\\Bootmend.exe";
const char* const kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char* const kBootmendValueName = "ZARBPATCH_BMD";

namespace {

std::string fillerPath() { return SystemFolder() + "\\" + kFillerFileName; }

// Every file the custom functions replace whole (simwin::writeFile,
// simwin::copyFile), and so through a temporary beside it: the filler first.
std::vector<std::string> filesWrittenWhole() { return {fillerPath(), kBootmendCopy}; }

// The system drive's available space, reduced modulo 2^32 as BigMod does it.
double wrappedFreeSpace(CustomFunctions& functions) {
    double space = static_cast<double>(AvailableSpace(SystemFolder()));
    double wrap = kFreeSpaceWrap;
    return functions.BigMod(space, wrap);
}

// The filler's bytes: the byte-order mark of UTF-16 little-endian, then the
// blocks of "0".
std::string fillerBytes() {
    const std::string zero("0\0", 2);
    std::string block;
    for (int i = 0; i < kFillerBlockChars; ++i) block += zero;
    std::string bytes = "\xFF\xFE";
    bytes.reserve(bytes.size() + block.size() * kFillerBlocks);
    for (int i = 0; i < kFillerBlocks; ++i) bytes += block;
    return bytes;
}

using Method = std::function<void(CustomFunctions&, std::string&)>;

struct NamedMethod {
    const char* name;
    Method call;
};

// Every public method, in the order of the class; those that take one text
// are called with the argument, BigMod cannot be.
const NamedMethod kMethods[] = {
    {"CheckSpaceAsError", [](CustomFunctions& f, std::string& a) { f.CheckSpaceAsError(a); }},
    {"FixInstallShieldDiskSpace", [](CustomFunctions& f, std::string& a) { f.FixInstallShieldDiskSpace(a); }},
    {"RemoveTempFix", [](CustomFunctions& f, std::string& a) { f.RemoveTempFix(a); }},
    {"PatchOnReboot", [](CustomFunctions& f, std::string& a) { f.PatchOnReboot(a); }},
    {"SAVNotice", [](CustomFunctions& f, std::string& a) { f.SAVNotice(a); }},
    {"ShellExecute", [](CustomFunctions& f, std::string& a) { f.ShellExecute(a); }},
    {"BigMod", [](CustomFunctions&, std::string&) { RaiseError(kErrWrongArguments); }},
};

}  // namespace

double CustomFunctions::BigMod(double& x, double& y) {
    while (x / y > 1) x -= y;
    return x;
}

double CustomFunctions::CheckSpaceAsError(std::string&) { return wrappedFreeSpace(*this); }

void CustomFunctions::FixInstallShieldDiskSpace(std::string&) {
    if (wrappedFreeSpace(*this) / 1024 / 1024 >= kFillerThresholdMiB) return;
    const std::string path = fillerPath();
    const simwin::DWORD rc = simwin::writeFile(path, fillerBytes());
    if (rc == simwin::ERROR_SUCCESS) return;
    // A disk too full for the filler keeps no filler of this or an earlier
    // call: a part of one would take the space the installer is to get.
    if (rc == simwin::ERROR_DISK_FULL) simwin::deleteFile(path);
    RaiseFileError(rc);
}

void CustomFunctions::RemoveTempFix(std::string&) {
    const std::string path = fillerPath();
    if (!FileExists(path)) return;
    if (const simwin::DWORD rc = simwin::deleteFile(path)) RaiseFileError(rc);
}

bool RemoveKilledRunLeftovers() {
    const std::vector<std::string> files = filesWrittenWhole();
    bool fillerTemporaries = false;
    for (const std::string& file : files) {
        const bool removed = simwin::removeAtomicWriteLeftoversOf(file) > 0;
        if (file == files.front()) fillerTemporaries = removed;
    }
    if (!FileExists(files.front())) return fillerTemporaries;
    std::string none;
    CustomFunctions().RemoveTempFix(none);
    return true;
}

std::string FillerLeftoversLine() { return EventLine(std::string(": Prerun RemoveTempFix with args ") + CR); }

void CustomFunctions::PatchOnReboot(std::string&) {
    if (const simwin::DWORD rc = simwin::copyFile(kBootmendSource, kBootmendCopy, false)) RaiseFileError(rc);
    SetKeyValue(simwin::HKEY_LOCAL_MACHINE, kRunOnceKey, kBootmendValueName, std::string(kBootmendCopy));
}

void CustomFunctions::SAVNotice(std::string&) {
    ShowMessage(std::string("This Symantec patch has a secondary patch that must be applied after reboot.  "
                            "You must run ZARBDST again after reboot.") +
                    CR + "Click OK to continue patching.",
                MessageBoxButtons::Ok, "SAV Patch Notification");
}

void CustomFunctions::ShellExecute(std::string& args) { ExecCmd(args, ""); }

void CustomFunctions::CallByName(const std::string& name, std::string& argument) {
    for (const auto& method : kMethods) {
        if (simwin::iequals(method.name, name)) {
            method.call(*this, argument);
            return;
        }
    }
    RaiseError(kErrNoSuchMethod);
}

}  // namespace zarbpatch
