// What the windowed programs need of the GTK toolkit under wxWidgets, where
// wxWidgets itself has no call for it.
#pragma once

#include <string>

#include <wx/gdicmn.h>

class wxTopLevelWindow;

namespace simwin {

// The window shows which control has the keyboard focus from the moment it
// is shown, as Windows draws the focus rectangle of a dialog's first
// control. GTK hides the focus until the first key press in the window, so
// a button that Enter or Space would press looks like any other. Call once,
// before or after the window is first shown; it holds for every later
// showing too.
void showFocusFromTheStart(wxTopLevelWindow& window);

// Whether the window draws its focus now (GTK's focus-visible).
bool showsFocus(const wxTopLevelWindow& window);

// The window cannot be made smaller than `least` inside its frame. wx
// counts a top-level window's least size with the frame a window manager
// puts around it, which it learns only once the window is shown: a least
// client size set before that would come out short by the title bar. This
// one is set again whenever the window's size (or its frame) changes, and
// the window's controls are laid out only into at least that much room.
void keepLeastClientSize(wxTopLevelWindow& window, const wxSize& least);

// The toolkit's own complaints: a GLib or GTK critical (a failed check of
// the toolkit's callers, "Gtk-CRITICAL **: ... assertion '...' failed") or
// warning of any library in the process, as the line GLib would print
// ("Gtk-CRITICAL: gtk_box_gadget_distribute: assertion 'size >= 0'
// failed"). From then on each goes to the handler, which may be called on
// any thread; messages of lower levels go to GLib's own output as before.
// A null handler gives every message back to GLib.
enum class ToolkitComplaint { Critical, Warning };
using ToolkitComplaintHandler = void (*)(ToolkitComplaint kind, const std::string& line);
void onToolkitComplaints(ToolkitComplaintHandler handler);

}  // namespace simwin
