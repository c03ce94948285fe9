// The preparation and follow-up steps that a patch script may name in a
// patch's prerun and postrun ("FixInstallShieldDiskSpace(x)", "RemoveTempFix"):
// a disk-space quirk of installers that see the system drive's free space as
// a 32-bit byte count, a program to run once after the reboot, a notice for a
// two-stage antivirus patch, and an extra command.
//
// An installation run makes one instance and calls its methods by name, each
// with the text between the script entry's parentheses. No method handles
// its own errors: a failing file call raises the program's file error to
// the run.
#pragma once

#include <string>

namespace zarbpatch {

// 2 to the power 32: the byte count at which a 32-bit free space wraps.
constexpr double kFreeSpaceWrap = 4294967296.0;
// Below this many MiB of wrapped free space, FixInstallShieldDiskSpace writes
// its filler.
constexpr double kFillerThresholdMiB = 50;
// The filler: "temp.fix" in the system folder, UTF-16 with a byte-order
// mark, 25600 blocks of 1024 characters "0" (50 MiB after the mark).
extern const char* const kFillerFileName;  // "temp.fix"
constexpr int kFillerBlocks = 51200 / 2;
constexpr int kFillerBlockChars = 1024;

// The after-reboot program: copied from the medium (relative to the current
// folder, "patches" during a run) into the work folder and registered under
// HKEY_LOCAL_MACHINE's RunOnce key, in the program's own registry view.
extern const char* const kBootmendSource;     // "Data\Bootmend.exe"
extern const char* const kBootmendCopy;       // "C:\ZARBDST\Bootmend.exe"
extern const char* const kRunOnceKey;         // "SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce"
extern const char* const kBootmendValueName;  // "ZARBPATCH_BMD"

// What a killed patch run leaves: the filler exists only while a patch that
// asked for it runs, so a run killed meanwhile (or whose patch's installer
// finished on its own, so that its RemoveTempFix never runs again) leaves it
// in the system folder; and every file the custom functions replace whole
// (the filler, the copy of Bootmend) is written through a temporary beside
// it, which a run killed during the write leaves too. Removes the filler and
// those temporaries (the ones no live writer holds); true when anything of
// the filler was there. The filler goes as RemoveTempFix takes it: a
// read-only one stays and raises "Permission denied" (70).
bool RemoveKilledRunLeftovers();
// The log line of a removal of the filler's leftovers, at a start or a
// patch run's start: the line of a RemoveTempFix step.
std::string FillerLeftoversLine();

class CustomFunctions {
public:
    // The system drive's available space in bytes, reduced by BigMod with
    // 2^32: what an installer that counts in 32 bits sees.
    double CheckSpaceAsError(std::string& dummy);
    // When that figure is below 50 MiB, writes the filler into the system
    // folder (replacing one that is there), so the free space drops below
    // the multiple of 4 GiB it lies just above and the 32-bit figure becomes
    // nearly 4 GiB. A disk too full for the filler raises "Disk full" (61)
    // after the filler is removed again.
    void FixInstallShieldDiskSpace(std::string& dummy);
    // Deletes the filler when it is there (a read-only one is not deleted:
    // "Permission denied", 70).
    void RemoveTempFix(std::string& dummy);
    // Copies the after-reboot program into the work folder (overwriting an
    // earlier copy) and stores the RunOnce value that starts it at the next
    // logon. A value that cannot be written is not reported.
    void PatchOnReboot(std::string& dummy);
    // Tells the user that the antivirus patch has a second stage to apply
    // after the reboot, and returns when the box is closed.
    void SAVNotice(std::string& dummy);
    // Runs args as a command line in the current folder and waits for it,
    // letting the window's events through; its exit code is dropped (-1 for
    // a program that cannot start, without an error).
    void ShellExecute(std::string& args);
    // As long as x / y is greater than 1, x -= y; returns x and leaves it in
    // x. The remainder, except that a non-zero exact multiple of y gives y.
    double BigMod(double& x, double& y);

    // Calls the method of that name, found without regard to case, with the
    // argument as its one argument, and drops its result. A name the class
    // does not have raises "Object doesn't support this property or method"
    // (438); BigMod, which takes two numbers, "Wrong number of arguments or
    // invalid property assignment" (450).
    void CallByName(const std::string& name, std::string& argument);
};

}  // namespace zarbpatch
