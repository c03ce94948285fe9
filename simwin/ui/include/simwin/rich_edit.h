// The rich-edit control's reading of rich text, for a wxRichTextCtrl that
// stands in for the control (wxWidgets reads no RTF itself). The text is
// read by simwin/rtf_reader.h.
//
// A program shows an agreement held as a resource either way:
//   simwin::setRtfText(control, bytes);              // the text at hand
//   simwin::EditStream stream{cookie, 0, callback};  // EM_STREAMIN, SF_RTF
//   simwin::streamIn(control, simwin::SF_RTF, stream);
#pragma once

#include "simwin/rtf_reader.h"

#include <cstdint>
#include <string_view>

class wxRichTextCtrl;

namespace simwin {

// Replaces the control's whole content with the document, formatting and
// paragraph alignment kept; the caret goes to the start.
void setRichText(wxRichTextCtrl* control, const RtfDocument& document);
// The same for rich text (or, failing "{\rtf", plain text in code page 1252).
void setRtfText(wxRichTextCtrl* control, std::string_view rtf);

// EM_STREAMIN. The control calls pfnCallback(dwCookie, buffer, size, &given)
// until it gives 0 bytes or returns non-zero (kept in dwError); size is 4096
// here. SF_RTF reads the bytes as rich text, SF_TEXT as plain text in code
// page 1252. Returns the number of bytes taken.
using EditStreamCallback = uint32_t (*)(uintptr_t cookie, unsigned char* buffer, int32_t size, int32_t* given);
struct EditStream {
    uintptr_t dwCookie = 0;
    uint32_t dwError = 0;
    EditStreamCallback pfnCallback = nullptr;
};
constexpr uint32_t SF_TEXT = 0x0001;
constexpr uint32_t SF_RTF = 0x0002;
long streamIn(wxRichTextCtrl* control, uint32_t format, EditStream& stream);

// A rich-edit control in a dialog leaves Tab and Shift+Tab to the dialog,
// which moves the focus to the next or the previous control, also when the
// control can be typed into (wxRichTextCtrl would type a tab character).
// Ctrl+Tab is left as the toolkit handles it. Call once, after creating
// the control.
void passTabToDialog(wxRichTextCtrl* control);

}  // namespace simwin
