#include "install_patches.h"

#include "custom_functions.h"
#include "data_files.h"
#include "file_system.h"
#include "os_detect.h"
#include "service.h"
#include "shared_state.h"
#include "shell_exe.h"
#include "shutdown.h"
#include "verification.h"
#include "zarbpatch_error.h"

#include "simwin/clock.h"
#include "simwin/paths.h"
#include "simwin/sleep.h"

#include <memory>
#include <optional>

namespace zarbpatch {

const char* const kNortonAntivirus = "Norton AntiVirus Server";
const char* const kSymantecAntivirus = "Symantec AntiVirus";

namespace {

// The width of the progress track, in twips, and the bar's width at rest.
constexpr double kProgressTrackTwips = 7000;
constexpr double kProgressRestTwips = 15;

// The labels of the run's two error handlers: the second from the moment
// the first patch's bulletin name is looked up.
constexpr const char* kRunLabel = "ApplyPatches: ";
constexpr const char* kBulletinLabel = "ApplyPatches.lblBulletinNodeErr: ";

constexpr const char* kStopped = "Stopped";
constexpr const char* kRunning = "Running";

// The text of a patch's child; none raises "Object variable or With block
// variable not set" (91), as reading a missing child does.
std::string childText(const XmlNode& patch, const char* query) { return patch.selectSingleNode(query).text(); }

bool hasChild(const XmlNode& patch, const char* query) { return !patch.selectSingleNode(query).isNone(); }

class PatchRun {
public:
    void execute();

private:
    XmlNodeList patchList();
    void findAntivirus();
    void stopAntivirus();
    // False when the run was aborted in a missing-file wait.
    bool installPatches(const XmlNodeList& patches);
    // False when aborted while its installer file was missing.
    bool installPatch(const XmlNode& patch, long n, long count);
    void customStep(const XmlNode& patch, const char* query, const char* stepName);
    bool waitForInstaller(const std::string& installerName);
    void leavePatchesFolder();
    bool askToRestartAntivirus();
    void restartAntivirus();
    void fail(const std::exception& error);
    void log(const std::string& text);

    const char* label_ = kRunLabel;
    std::string antivirusName_;
    std::string antivirusState_;
    bool stoppedAntivirus_ = false;
    std::optional<std::string> savedFolder_;  // while the run is in "patches"
    bool missingFileShown_ = false;
    std::unique_ptr<CustomFunctions> functions_;  // made by the first step that needs it
    bool failing_ = false;
};

void PatchRun::execute() {
    MainState& state = frmMain();
    // An Abort of an earlier run must not stop this one at its first
    // missing file.
    state.abortOperation = false;
    try {
        OpenLog();
        log(EventLine(": Begin Patch Routine"));
        // No patch runs yet: a filler now is what a killed run left.
        if (RemoveKilledRunLeftovers()) log(FillerLeftoversLine());
        Window().SetStatusText("Initializing Patch Script...");
        Window().SetProgressWidth(0);
        const XmlNodeList patches = patchList();
        findAntivirus();
        const long count = patches.length();
        if (count == 0) {
            Window().SetStatusText("No patching necessary");
            Window().SetProgressText("");
            Window().SetProgressWidth(kProgressRestTwips);
            log(std::string("No patches found to install") + CR);
        } else {
            stopAntivirus();
            if (!installPatches(patches)) {
                log(std::string("Patching Aborted.") + CR);
                CloseLog();
                return;
            }
        }
        log(EventLine(std::string(": End Patch Routine") + CR));

        if (state.restartNeeded) {
            const MessageBoxAnswer answer =
                ShowMessage(std::string("You must restart this machine before all of the patches will take affect.") +
                                CR + "Click OK and your machine will reboot.",
                            MessageBoxButtons::Ok, "Reboot Required");
            if (answer == MessageBoxAnswer::Ok) ShutdownWindows(true, true);
            CloseLog();
            return;
        }
        if (!askToRestartAntivirus()) {
            log(EventLine(std::string(": User elected not to restart antivirus") + CR));
            CloseLog();
            return;
        }
        restartAntivirus();
        Window().SetStatusText(count == 0 ? "No patches to install" : "Patching Complete");
        Window().SetPatchButtonVisible(false);
        Window().SetCloseButtonVisible(true);
        CloseLog();
    } catch (const std::exception& error) {
        fail(error);
    }
}

XmlNodeList PatchRun::patchList() {
    if (frmMain().patchList) return *frmMain().patchList;
    std::string summary;  // not shown: the run goes on with the list
    const std::optional<XmlNodeList> verified = VerifyPatches(summary);
    // A verification that ended with its own error report made no list.
    if (!verified) RaiseError(kErrObjectNotSet);
    return *verified;
}

void PatchRun::findAntivirus() {
    antivirusName_ = kNortonAntivirus;
    antivirusState_ = ServiceStatus(antivirusName_);
    if (antivirusState_.empty()) {
        antivirusName_ = kSymantecAntivirus;
        antivirusState_ = ServiceStatus(antivirusName_);
    }
    if (antivirusState_.empty()) {
        log(NowText() + ": Antivirus not found" + CR);
    } else {
        log(NowText() + ": Antivirus status: " + antivirusState_ + CR);
    }
}

void PatchRun::stopAntivirus() {
    if (antivirusState_ == kStopped || antivirusState_.empty()) return;
    log(EventLine(": Disable Antivirus"));
    Window().SetStatusText("Disabling Antivirus...");
    ServiceStop(antivirusName_);
    stoppedAntivirus_ = true;
    if (!WaitForServiceState(antivirusName_, kStopped)) {
        const std::string text = "Antivirus failed to stop...  Continuing with patching.";
        Window().SetStatusText(text);
        log(text + CR);
    }
}

bool PatchRun::installPatches(const XmlNodeList& patches) {
    const long count = patches.length();
    log("Installing Patches (" + std::to_string(count) + ")..." + CR);
    savedFolder_ = simwin::getCurrentDirectory();
    if (!simwin::setCurrentDirectory(kPatchesFolder)) RaiseError(kErrPathNotFound);
    long n = 1;
    for (const XmlNode patch : patches) {
        if (!installPatch(patch, n, count)) {
            Window().SetStatusText("Aborted!");
            break;
        }
        ++n;
    }
    leavePatchesFolder();
    if (frmMain().abortOperation) return false;
    Window().SetProgressText(std::to_string(count) + " patches processed");
    Window().SetProgressWidth(kProgressTrackTwips);
    antivirusState_ = ServiceStatus(antivirusName_);
    Window().SetStatusText(frmMain().restartNeeded ? "Patching Complete (Pending Restart)" : "Patching Complete");
    return true;
}

bool PatchRun::installPatch(const XmlNode& patch, long n, long count) {
    Window().SetProgressWidth((2.0 * n - 1) / (2.0 * count) * kProgressTrackTwips);
    const std::string installerName = childText(patch, query::kExe);
    const std::string commandLine =
        hasChild(patch, query::kCmdline)
            ? childText(patch, query::kCmdline)
            : installerName + " " + (hasChild(patch, query::kSwitches) ? childText(patch, query::kSwitches) : "");
    label_ = kBulletinLabel;
    const std::string bulletinName = childText(patch, query::kBulletinName);

    Window().SetStatusText("Installing " + bulletinName + " (" + installerName + ")");
    Window().SetProgressText(std::to_string(n) + " of " + std::to_string(count));
    const uint32_t startTick = simwin::getTickCount();
    log(NowText() + " " + std::to_string(static_cast<int32_t>(startTick)) + ": Installing " + bulletinName + " " +
        commandLine + CR);

    customStep(patch, query::kPrerun, "Prerun");
    if (!waitForInstaller(installerName)) return false;
    const int32_t returnCode = ExecCmd(commandLine, "");
    customStep(patch, query::kPostrun, "PostRun");

    const uint32_t endTick = simwin::getTickCount();
    if (!hasChild(patch, query::kRestart)) {
        if (returnCode == kRestartRequiredCode) frmMain().restartNeeded = true;
    } else if (childText(patch, query::kRestart) == "yes") {
        frmMain().restartNeeded = true;
    }
    // The tick count wraps after 49.7 days; the difference of the two
    // unsigned counts is the elapsed time across a wrap too.
    log("  Elapsed Time: " + std::to_string(endTick - startTick) + CR);
    log("  Return Code: " + std::to_string(returnCode) + CR);
    DoEvents();
    return true;
}

void PatchRun::customStep(const XmlNode& patch, const char* query, const char* stepName) {
    if (!hasChild(patch, query)) return;
    CustomCall call = ParseCustomCall(childText(patch, query));
    log(EventLine(std::string(": ") + stepName + " " + call.name + " with args " + call.argument + CR));
    if (!functions_) functions_ = std::make_unique<CustomFunctions>();
    functions_->CallByName(call.name, call.argument);
}

bool PatchRun::waitForInstaller(const std::string& installerName) {
    // The file is looked for under its own name, also when a cmdline gives
    // the command.
    while (!FileExists(simwin::getCurrentDirectory() + "\\" + installerName)) {
        if (frmMain().abortOperation) return false;
        Window().ShowMissingFile(installerName);
        missingFileShown_ = true;
        simwin::sleepMilliseconds(kMissingFilePollMs);
        DoEvents();
    }
    if (missingFileShown_) {
        Window().HideMissingFile();
        missingFileShown_ = false;
    }
    return true;
}

void PatchRun::leavePatchesFolder() {
    if (!savedFolder_) return;
    simwin::setCurrentDirectory(*savedFolder_);
    savedFolder_.reset();
}

bool PatchRun::askToRestartAntivirus() {
    if (ServiceStatus(antivirusName_) != kStopped || antivirusState_ != kStopped) return true;
    return ShowMessage("Antivirus was stopped prior to patching.  Do you wish to start it now?",
                       MessageBoxButtons::YesNo, "Start Antivirus") != MessageBoxAnswer::No;
}

void PatchRun::restartAntivirus() {
    if (ServiceStatus(antivirusName_) != kStopped) return;
    log(EventLine(": Renable Antivirus"));
    Window().SetStatusText("Renabling Antivirus...");
    ServiceStart(antivirusName_);
    if (!WaitForServiceState(antivirusName_, kRunning)) {
        ShowMessage("Antivirus failed to restart.  Please make sure you restart antivirus manually.");
    }
}

// After the message, nothing the run changed stays behind: a missing-file
// window still up, the current folder inside "patches" (every relative path
// of a later Verify would miss), an antivirus this run stopped.
void PatchRun::fail(const std::exception& error) {
    failing_ = true;
    ShowMessage(FailureText(label_, error) + " " + ErrorSource(error));
    if (missingFileShown_) {
        Window().HideMissingFile();
        missingFileShown_ = false;
    }
    leavePatchesFolder();
    if (stoppedAntivirus_) restartAntivirus();
    CloseLog();
}

// While the run handles an error, a log that cannot take a line must not
// keep the antivirus from being started again.
void PatchRun::log(const std::string& text) {
    try {
        WriteLog(text);
    } catch (const std::exception&) {
        if (!failing_) throw;
    }
}

}  // namespace

void ApplyPatches() {
    PatchRun run;
    run.execute();
}

void PatchClick() {
    Window().SetStatusText("Initializing...");
    try {
        ApplyPatches();
    } catch (const std::exception& error) {
        ShowMessage(FailureText("btnPatch : ", error) + " " + ErrorSource(error));
    }
}

}  // namespace zarbpatch
