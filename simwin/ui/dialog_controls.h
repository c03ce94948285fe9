// What the dialog hook reads from and does to a dialog's controls.
#pragma once

#include "simwin/dialog_script.h"
#include "simwin/uijournal.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include <string>

namespace simwin::detail {

std::string toUtf8(const wxString& s);

// A problem with the script or its journal, on stderr.
void warn(const std::string& text);
// Writes an entry into the UI journal (which fills in the program's own file
// name); a journal that cannot be written is warned about, never raised.
void journal(const simwin::UiEntry& entry);

// The C++ class of the dialog or window without namespaces
// ("ExecutionFailedDialog", "wxMessageDialog"): wx's own class info names
// only the nearest class that declares it, which for most application
// dialogs is plain "wxDialog".
std::string dialogClassName(const wxWindow& dialog);

// The label of the window named "ID_STATICTEXT1", or else of the first static
// text in the dialog (depth first); empty when there is none.
std::string dialogMessage(wxWindow* dialog);

// "name=value" for every text control and check box (1, 0, or 2 for the third
// state), depth first, one a line.
std::string describeControls(wxWindow* dialog);

// Window of that name under root (root included), depth first.
wxWindow* findByName(wxWindow* root, const wxString& name);

// The button an answer names: by window name first, then by label (without
// '&', any case). Null when none.
wxButton* findButton(wxWindow* dialog, const std::string& answer);

// The button a person would get by pressing Enter: the affirmative one
// (wxID_OK unless the dialog changed it), else the default item. Null when
// the dialog has neither.
wxButton* defaultButton(wxDialog* dialog);

// The label a person reads on the button, without mnemonics.
std::string buttonLabel(const wxButton& button);

// Sends the click of a button as the toolkit does; true when some handler
// took the event (the dialog's generic handling skips unknown ids).
bool pressButton(wxButton* button);

// Applies one CONTROL=VALUE setting the way a person would change the
// control, so that the dialog's own change handlers run. False with a
// reason when the control is missing, disabled, read-only or of a kind a
// script cannot set.
bool applySetting(wxWindow* dialog, const ControlSetting& setting, std::string& error);

}  // namespace simwin::detail
