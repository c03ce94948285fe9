#include "simwin/text_wrap.h"

#include <wx/display.h>
#include <wx/window.h>

namespace simwin {

namespace {

// Adds one line of the text (no line feed in it) to out, broken to fit.
void wrapLine(const wxString& line, int maxWidth, const std::function<int(const wxString&)>& width, wxString& out) {
    wxString current;  // the line being filled
    size_t start = 0;
    while (start < line.length()) {
        // The next word, with the blanks before it.
        size_t wordStart = start;
        while (wordStart < line.length() && line[wordStart] == ' ') ++wordStart;
        size_t wordEnd = wordStart;
        while (wordEnd < line.length() && line[wordEnd] != ' ') ++wordEnd;
        const wxString blanks = line.substr(start, wordStart - start);
        wxString word = line.substr(wordStart, wordEnd - wordStart);
        start = wordEnd;

        if (width(current + blanks + word) <= maxWidth) {
            current += blanks + word;
            continue;
        }
        if (current.empty()) {
            current = blanks;  // blanks that begin the line stay
        } else {
            // A break in place of the first blank; the line so far stays whole.
            out += current + wxS('\n');
            current = blanks.substr(1);
        }
        // A word wider than a whole line is cut where the line is full, at
        // least one character a line.
        while (width(current + word) > maxWidth && word.length() > 1) {
            size_t fits = 0;
            while (fits + 1 < word.length() && width(current + word.substr(0, fits + 1)) <= maxWidth) ++fits;
            if (fits == 0 && current.empty()) fits = 1;
            out += current + word.substr(0, fits) + wxS('\n');
            current.clear();
            word = word.substr(fits);
        }
        current += word;
    }
    out += current;
}

}  // namespace

wxString wrapToWidth(const wxString& text, int maxWidth, const std::function<int(const wxString&)>& width) {
    wxString out;
    size_t start = 0;
    while (true) {
        const size_t feed = text.find(wxS('\n'), start);
        wrapLine(text.substr(start, feed == wxString::npos ? wxString::npos : feed - start), maxWidth, width, out);
        if (feed == wxString::npos) break;
        out += wxS('\n');
        start = feed + 1;
    }
    return out;
}

int messageLineWidth(const wxWindow* near) {
    const int index = near != nullptr ? wxDisplay::GetFromWindow(near) : wxNOT_FOUND;
    const wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    return display.GetClientArea().GetWidth() * 5 / 8;
}

}  // namespace simwin
