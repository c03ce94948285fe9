// ZARBDST's whole life, apart from its windows: run "test.bat" and wait for
// it, name the system, then on "Windows NT" the agreement and the status
// dialog, on any other system start ZarbPatch and end.
#pragma once

namespace zarbdst {

// The windows of the Windows NT road, given by the program.
class DstStartWindows {
public:
    virtual ~DstStartWindows() = default;
    // The hidden host frame: the main window, minimized, with the icon.
    virtual void CreateHostFrame() = 0;
    // The agreement dialog, run modally; true when it was accepted.
    virtual bool RunAgreementDialog() = 0;
    // The status dialog, run modally until it is closed.
    virtual void RunStatusDialog() = 0;
};

// The start step. Returns false always: there is nothing left to do when it
// returns (the caller ends the program).
bool RunDstStart(DstStartWindows& windows);

// Starts "ZarbPatch.exe" as CreateProcessA finds it (the program's own
// folder first), with no arguments, and does not wait for it. Whether it
// started is not looked at.
void StartZarbPatch();

}  // namespace zarbdst
