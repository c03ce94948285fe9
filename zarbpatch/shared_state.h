// What the units of ZarbPatch share: the main window's state, the two
// catalog documents, the window as the core sees it (message boxes, letting
// window events through, the progress display) and the one log they all
// write.
//
// The core never includes a window header. The program installs its main
// window as the WindowServices below at start; tests install a recording
// fake. Everything here runs on the program's single window thread.
#pragma once

#include "xml_document.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zarbpatch {

// The program's title: every message box of ZarbPatch carries it unless
// the caller names another.
extern const char* const kProgramTitle;  // "ZARBDST"
// The program's work folder, created by the main window at start.
extern const char* const kWorkFolder;  // "C:\ZARBDST"
// The carriage return that most log and report texts end with (vbCr).
constexpr const char* CR = "\r";

// --- the window as the core sees it ----------------------------------------

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No };

// The main window's services that the verification, detection and
// installation runs use. The program's main window implements it; nothing
// in the core shows a window itself.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // A modal message box with that text (CR breaks lines), buttons and
    // title; returns the button the user chose. While it is open the run
    // waits.
    virtual MessageBoxAnswer MessageBox(const std::string& text, MessageBoxButtons buttons,
                                        const std::string& title) = 0;

    // Lets pending window events through (DoEvents): the window repaints,
    // its timer runs, the missing-file window's Abort is handled. Long runs
    // call it at fixed points (each file check, product look-up, searched
    // folder, command and service poll) instead of using threads.
    virtual void DoEvents() = 0;

    // The progress display: the captions of lbl_Status and lbl_Progress, the
    // width of the bar `progress` in twips (15 at a run's start up to 7000,
    // the width of its track), and whether btnPatch and btnClose are shown.
    virtual void SetStatusText(const std::string& caption) = 0;
    virtual void SetProgressText(const std::string& caption) = 0;
    virtual void SetProgressWidth(double twips) = 0;
    virtual void SetPatchButtonVisible(bool visible) = 0;
    virtual void SetCloseButtonVisible(bool visible) = 0;

    // The missing-file window of an installation run: shown without a modal
    // loop (made anew when it was closed) with the name of the installer
    // file that cannot be found, and hidden once the file is there. Its
    // Abort sets frmMain().abortOperation and closes it; any character key
    // closes it without aborting.
    virtual void ShowMissingFile(const std::string& fileName) = 0;
    virtual void HideMissingFile() = 0;
};

// Installs the window the core talks to (the program at start, a test its
// fake); nullptr removes it. The caller keeps ownership.
void InstallWindowServices(WindowServices* window);
// The installed window; a call without one is a programming error
// (std::logic_error), never a silent answer.
WindowServices& Window();

// MsgBox: a box with the program's title unless another is given.
MessageBoxAnswer ShowMessage(const std::string& text, MessageBoxButtons buttons = MessageBoxButtons::Ok,
                             const std::string& title = kProgramTitle);
// Lets pending window events through.
void DoEvents();

// --- shared state -------------------------------------------------------------

// The fields of the main window that the other units read and write.
struct MainState {
    int16_t fLog = 1;             // file number of the log; 1 from the load step on
    std::string hFile;            // the approval text (second line of the content file)
    bool restartNeeded = false;   // a patch of an installation run asks for a restart
    bool abortOperation = false;  // Abort pressed in the missing-file window
    // The patches to install from the last verification run; empty until
    // the first run ("verify first").
    std::optional<XmlNodeList> patchList;
    std::string OS;              // GetOS
    std::string SP;              // GetOSServicePack
    std::string contentVersion;  // first line of the content file: names and heads the log
};

MainState& frmMain();

// The catalog documents of the verification unit: the public catalog
// (Data\mssecure.xml) and the program's own (Data\zarbsecure.xml). Created
// empty on first use, reloaded by every verification run, alive until the
// program ends.
XmlDocument& msSecureDoc();
XmlDocument& zarbSecureDoc();

// Back to the state at program start (tests): fields, documents, log.
void ResetSharedState();

// --- the log ----------------------------------------------------------------

// "C:\ZARBDST\" + the content version + ".txt". The version is made a safe
// file name first: characters Windows does not allow in one, control
// characters and ".." become "_", so a content file cannot place the log
// outside the work folder.
std::string LogFilePath(const std::string& contentVersion);

// Opens the log (LogFilePath of frmMain().contentVersion) for appending,
// creating it, and returns fLog. A failure to open is ignored: the log
// then takes no records until it is opened again, and writes to it are
// dropped. Opening an open log leaves it as it is.
int16_t OpenLog();
// Closes the log; closing a closed log does nothing.
void CloseLog();

// Writes one record: the text and CR LF, in the ANSI code page. Most texts
// end with CR of their own (text + CR), so their lines end CR CR LF. A
// record for a log that is closed raises "Bad file name or number" (52); a
// failed write raises the file error.
void WriteLog(const std::string& text);

// The current local date and time in the user's general date-time form.
std::string NowText();
// GetTickCount as a signed 32-bit decimal number.
std::string TickText();
// An event line: NowText, a blank, TickText, then the event text (as a rule
// beginning with ": ").
std::string EventLine(const std::string& eventText);

}  // namespace zarbpatch
