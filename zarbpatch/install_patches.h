// ZarbPatch's installation run: the patches that the last verification found
// missing or could not verify, each installer run with its switches and its
// preparation and follow-up steps, the antivirus service stopped meanwhile,
// a missing installer file waited for, every step logged, and the restart
// the patches ask for.
//
// Runs on the window's thread and keeps the window alive at its own points:
// each antivirus poll, each missing-file test, while an installer runs and
// after each patch.
#pragma once

#include <cstdint>

namespace zarbpatch {

// The antivirus services the run stops while it installs, in the order it
// looks for them.
extern const char* const kNortonAntivirus;    // "Norton AntiVirus Server"
extern const char* const kSymantecAntivirus;  // "Symantec AntiVirus"
// How often the run tests again for a missing installer file.
constexpr uint32_t kMissingFilePollMs = 250;
// The exit code of an installer that needs a restart to finish.
constexpr int32_t kRestartRequiredCode = 3010;

// One installation run, as the Patch button starts it. It opens and closes
// the log itself; right after its first line it removes what a killed run
// left of the filler (logged as a RemoveTempFix step, only when anything was
// there); it works on frmMain().patchList and, when there is none
// (no verification yet, or the last one ended with an error report), on the
// list a verification run made now. It never changes patchList, clears
// abortOperation at its start and may set restartNeeded.
//
// An error ends the run with a message box ("ApplyPatches: " + description
// + " " + source, or "ApplyPatches.lblBulletinNodeErr: " ... once the first
// patch's bulletin name is looked up); the run then hides the missing-file
// window, goes back to the folder it started in, and starts the antivirus
// service again (logged) when it had stopped it.
void ApplyPatches();

// The Patch button's click apart from the window's own part (buttons,
// system menu, timer): status "Initializing...", the run, and a box
// "btnPatch : " + description + " " + source for an error that the run did
// not handle itself.
void PatchClick();

}  // namespace zarbpatch
