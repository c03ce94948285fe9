// Helpers for GUI tests (binaries built with qvn_gui_test, whose main comes
// from simwin_gui_test_main).
//
// The test main starts wxWidgets without a window, installs the dialog hook,
// sends wx log messages to stderr, turns wx asserts into test failures and
// aborts the binary when a test makes no progress for QVN_GUI_WATCHDOG
// seconds (default 240).
//
// Before every test the dialog script is reset to the binary's baseline: the
// file SIMWIN_UI_SCRIPT named when the binary started, or else an empty script
// (every modal dialog gets its default answer, so no test can hang on one).
// A test that wants a dialog to really show calls clearDialogScript().
// When SIMWIN_ROOT is not set, the binary uses a temporary machine folder of
// its own, so the journal of a test without a TempMachine never reaches the
// user's machine.
#pragma once

#include <wx/button.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

namespace simwin::testing {

// Lets events through (wxYield) until cond() holds; returns true then. No
// time ends the wait, since a busy machine only makes things come later:
// after ms milliseconds a note goes to stderr, and a wait that never ends
// is ended by the watchdog (QVN_GUI_WATCHDOG), which names the test.
bool waitFor(const std::function<bool()>& cond, int ms = 5000);

// Lets pending events through for about ms milliseconds, then until the X
// server has handled every request made so far and what it answered has
// been handled (on a busy machine that takes longer, never less).
void pumpEvents(int ms = 50);

// Writes text to a temporary script file, points SIMWIN_UI_SCRIPT at it and
// reloads the hook's rules (which also forgets the used marks of `once`).
void setDialogScript(const std::string& text);
// No script: modal dialogs show for real and wait for a person (or a test
// that dismisses them itself).
void clearDialogScript();

// How many times the window rules of the script have had their turn so far
// (every timer tick of theirs while the event loop runs, also those that
// found nothing to do). A test counts turns where it would otherwise wait a
// time: "the rules had ten chances to act" holds on any machine.
int windowRuleLooks();
// The window rules act now, as on their next turn after any pause: at most
// one action, on the first idle window a rule names.
void lookWithWindowRulesNow();

// Window of the given name (wxWindow::GetName) under parent, depth first,
// parent included; null when none. T narrows the type.
wxWindow* findWindowByName(wxWindow* parent, const wxString& name);
template <class T> T* findChild(wxWindow* parent, const wxString& name) {
    return dynamic_cast<T*>(findWindowByName(parent, name));
}

// Clicks a button by sending it wxEVT_BUTTON, as the toolkit does for a real
// click; returns false (and sends nothing) when the button is disabled or
// hidden. The dialog's own handlers run before this returns.
bool clickButton(wxButton* button);
// Clicks with the real mouse (wxUIActionSimulator) in the middle of the
// window, then lets events through until idle.
void mouseClick(wxWindow* window);

// Folder for test artefacts such as screenshots: <build dir>/screenshots
// (the parent of QVN_BIN_DIR, else of the test binary's folder), created on
// demand.
std::string artefactDir();

// Takes a PNG screenshot of the whole X screen into pngPath (folders are
// created). A non-empty crop keeps only that rectangle (screen
// coordinates). Returns pngPath on success, or an empty string when the
// tools (ImageMagick's import, or xwd + convert) are missing or fail.
std::string screenshot(const std::string& pngPath, const wxRect& crop = wxRect());

// Copies a file (a screenshot) into artefactDir() under name; returns the
// new path, or an empty string on failure. The copy appears whole or not at all.
std::string keepArtefact(const std::string& file, const std::string& name);

// Number of distinct colours in a PNG (ImageMagick's %k); -1 when it cannot
// be read. A window drawn for real has many; a blank or unmapped area has one.
int colourCount(const std::string& pngPath);

// Runs a host tool (no shell) and returns its exit status (-1 when it cannot
// start); its standard output goes to out when given. Used for X tools such
// as xdotool; events are not processed while it runs.
int runTool(const std::vector<std::string>& argv, std::string* out = nullptr);
bool haveTool(const std::string& name);

}  // namespace simwin::testing
