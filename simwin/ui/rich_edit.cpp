// Rich text into a wxRichTextCtrl.
#include "simwin/rich_edit.h"

#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextctrl.h>

#include <algorithm>
#include <string>

namespace simwin {
namespace {

wxTextAttrAlignment toWx(RtfAlignment alignment) {
    switch (alignment) {
        case RtfAlignment::Center:
            return wxTEXT_ALIGNMENT_CENTRE;
        case RtfAlignment::Right:
            return wxTEXT_ALIGNMENT_RIGHT;
        case RtfAlignment::Justify:
            return wxTEXT_ALIGNMENT_JUSTIFIED;
        case RtfAlignment::Left:
            break;
    }
    return wxTEXT_ALIGNMENT_LEFT;
}

wxRichTextAttr characterStyle(const RtfCharFormat& format) {
    wxRichTextAttr attr;
    attr.SetFontWeight(format.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    attr.SetFontStyle(format.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    attr.SetFontUnderlined(format.underline);
    // Whole points only: half points round up.
    attr.SetFontPointSize((format.fontSizeHalfPoints + 1) / 2);
    return attr;
}

// A run's text with its line breaks as the control's own line-break mark.
wxString runText(const std::string& utf8) {
    wxString text = wxString::FromUTF8(utf8.data(), utf8.size());
    text.Replace(wxS("\n"), wxString(wxRichTextLineBreakChar));
    return text;
}

}  // namespace

void setRichText(wxRichTextCtrl* control, const RtfDocument& document) {
    control->Freeze();
    control->Clear();
    control->SetInsertionPoint(0);
    for (size_t index = 0; index < document.paragraphs.size(); ++index) {
        const RtfParagraph& paragraph = document.paragraphs[index];
        if (index > 0) control->Newline();
        const long start = control->GetInsertionPoint();
        for (const RtfRun& run : paragraph.runs) {
            control->BeginStyle(characterStyle(run.format));
            control->WriteText(runText(run.text));
            control->EndStyle();
        }
        wxRichTextAttr alignment;
        alignment.SetAlignment(toWx(paragraph.alignment));
        control->SetStyleEx(wxRichTextRange(start, control->GetInsertionPoint()), alignment,
                            wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
    }
    control->Thaw();
    control->SetInsertionPoint(0);
    control->ShowPosition(0);
}

void setRtfText(wxRichTextCtrl* control, std::string_view rtf) { setRichText(control, parseRtf(rtf)); }

long streamIn(wxRichTextCtrl* control, uint32_t format, EditStream& stream) {
    std::string bytes;
    if (stream.pfnCallback) {
        unsigned char buffer[4096];
        for (;;) {
            int32_t given = 0;
            stream.dwError = stream.pfnCallback(stream.dwCookie, buffer, sizeof buffer, &given);
            if (stream.dwError != 0 || given <= 0) break;
            bytes.append(reinterpret_cast<const char*>(buffer),
                         static_cast<size_t>(std::min<int32_t>(given, sizeof buffer)));
        }
    }
    // SF_TEXT: plain text, whatever it begins with.
    setRichText(control, (format & SF_RTF) ? parseRtf(bytes) : parsePlainText(bytes));
    return static_cast<long>(bytes.size());
}

void passTabToDialog(wxRichTextCtrl* control) {
    // Before the control's own handling, which types the tab as a
    // character or, read-only, may keep it.
    control->Bind(wxEVT_KEY_DOWN, [control](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown()) {
            event.Skip();
            return;
        }
        control->Navigate(wxNavigationKeyEvent::FromTab |
                          (event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward));
    });
}

}  // namespace simwin
