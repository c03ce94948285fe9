// Helpers for GUI tests (binaries built with qvn_gui_test, whose main comes
// from simwin_gui_test_main).
//
// The test main starts wxWidgets without a window, installs the dialog hook,
// sends wx log messages to stderr, turns wx asserts and the criticals of
// GTK and GLib ("Gtk-CRITICAL: ... assertion '...' failed") into test
// failures, sets SIMWIN_FAIL_ON_ASSERT=1 for every program a test starts (an
// assertion there ends it with an error, simwin/assert_handler.h) and aborts
// the binary when a test makes no progress for QVN_GUI_WATCHDOG seconds
// (default 240).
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
#include <wx/image.h>
#include <wx/window.h>

#include <functional>
#include <ostream>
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
template <class T>
T* findChild(wxWindow* parent, const wxString& name) {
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

// The number of pixels in which two PNGs of one size differ (ImageMagick's
// AE metric), within the rectangle `within` (pixels of the images) when it
// is not empty; -1 when they cannot be read or compared.
long differingPixels(const std::string& firstPng, const std::string& secondPng, const wxRect& within = wxRect());

// Runs a host tool (no shell) and returns its exit status (-1 when it cannot
// start); its standard output goes to out when given. Used for X tools such
// as xdotool; events are not processed while it runs.
int runTool(const std::vector<std::string>& argv, std::string* out = nullptr);
bool haveTool(const std::string& name);

// --- Windows of programs a test started ------------------------------------
// Found and driven from outside, as a person would: the X server's windows
// through xdotool (keys and clicks as real input events), the close request
// as a window manager's close box sends it. Xvfb runs no window manager, so
// a window's X rectangle is its client area. Windows are named by their X
// id in decimal, as xdotool prints it. No wait gives up on a time: after ms
// it says on stderr that it is still waiting, and goes on.

// The visible windows with exactly that title.
std::vector<std::string> visibleWindows(const std::string& title);
// Waits for a visible window with exactly that title that is not one of
// `known`; empty when none came, or as soon as keepWaiting() says false
// (the program ended).
std::string waitForWindow(const std::string& title, const std::vector<std::string>& known = {},
                          const std::function<bool()>& keepWaiting = {}, int ms = 30000);
// Waits until the window is no longer visible.
bool waitForWindowGone(const std::string& window, int ms = 30000);
// Its place on the screen and its size; empty when it is gone.
wxRect windowRect(const std::string& window);
// Gives it the keyboard focus and types the keys (xdotool's names:
// "Return", "space", "Escape", "Tab") one after the other.
void typeKeys(const std::string& window, const std::vector<std::string>& keys);
// Moves the real mouse to a point of the window and clicks the left button.
void clickAt(const std::string& window, const wxPoint& where);
// Asks the window to close (WM_DELETE_WINDOW), as the close box does.
bool askToClose(const std::string& window);
// A screenshot of the window once its picture has settled (a shot alike to
// one of the last few, with more than a few colours, so a blinking caret
// does not keep it waiting): the path, or empty when the tools are missing
// or the window went away.
std::string windowScreenshot(const std::string& window, const std::string& pngPath, int ms = 10000);

// What the pixels of a PNG area (all of it when area is empty) are made of:
// how many, how many strongly red (an error icon), how many of any strong
// colour rather than grey, black or white (any icon, where the rest of a
// box is grey and black).
struct PixelCensus {
    int pixels = 0;
    int red = 0;
    int coloured = 0;
};
PixelCensus pixelCensus(const std::string& pngPath, const wxRect& area = wxRect());

// The icon a message box of this style shows (wxICON_ERROR, wxICON_WARNING,
// wxICON_INFORMATION, wxICON_QUESTION), as this process's theme draws it.
wxImage messageBoxIcon(long iconStyle);
// Where a picture appears in a PNG, drawn over the PNG's background (the
// colour of its top left pixel), each channel within tolerance: the
// picture's top left corner, or (-1,-1) when it is nowhere.
wxPoint findPicture(const std::string& pngPath, const wxImage& picture, int tolerance = 24);

}  // namespace simwin::testing

// A point in test messages as "(x, y)" (beside wxPoint, where GoogleTest
// looks for it).
inline void PrintTo(const wxPoint& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

namespace simwin::testing {}  // namespace simwin::testing
