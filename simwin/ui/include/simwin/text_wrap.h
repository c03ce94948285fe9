// Breaking a message into lines that fit a width, as a Windows message box
// does with its text.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

namespace simwin {

// The text with line breaks put in so that no line is wider than maxWidth
// as `width` measures it: at a blank where one fits (the blank is replaced
// by the break), inside a word only where the word alone is wider (a long
// path), never inside a character. The text's own line breaks stay, and a
// line that fits is left as it is; every character other than the blanks
// that became breaks is kept, in order.
wxString wrapToWidth(const wxString& text, int maxWidth, const std::function<int(const wxString&)>& width);

// The widest line of a message box's text on the screen that shows `near`
// (the primary screen without one): five eighths of the screen's usable
// width, so that the box, its icon and its margins fit on any screen.
int messageLineWidth(const wxWindow* near);

}  // namespace simwin
