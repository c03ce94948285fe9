// Bounded expansion and the depth check of the XML read for use.
#include "xml_limits.h"

#include <algorithm>
#include <string>

namespace quorvane {

namespace {

// One rule for both kinds of text: the length of the result is counted
// before anything is built.
template <class Text, class Piece>
bool ReplaceAllWithinText(Text& text, const Piece& from, const Piece& to, size_t limit) {
    if (from.empty()) {
        return text.length() <= limit;
    }
    size_t count = 0;
    for (size_t pos = text.find(from); pos != Text::npos; pos = text.find(from, pos + from.length())) {
        ++count;
    }
    if (count == 0) {
        return text.length() <= limit;
    }
    const size_t kept = text.length() - count * from.length();
    if (to.length() > 0 && count > (limit - std::min(kept, limit)) / to.length()) {
        return false;
    }
    if (kept + count * to.length() > limit) {
        return false;
    }
    Text result;
    result.reserve(kept + count * to.length());
    size_t start = 0;
    for (size_t pos = text.find(from); pos != Text::npos; pos = text.find(from, start)) {
        result.append(text, start, pos - start);
        result.append(to);
        start = pos + from.length();
    }
    result.append(text, start, Text::npos);
    text.swap(result);
    return true;
}

}  // namespace

bool ReplaceAllWithin(wxString& text, const wxString& from, const wxString& to, size_t limit) {
    return ReplaceAllWithinText(text, from, to, limit);
}

bool ReplaceAllWithin(std::string& text, std::string_view from, std::string_view to, size_t limit) {
    return ReplaceAllWithinText(text, from, to, limit);
}

namespace {

// The position after the first occurrence of end at or after pos, or the
// text's size when there is none (the parser reports the broken markup).
size_t After(std::string_view xml, size_t pos, std::string_view end) {
    const size_t found = xml.find(end, pos);
    return found == std::string_view::npos ? xml.size() : found + end.size();
}

// The position after the '>' that ends the markup beginning at pos: quoted
// values may hold '>', and so may the internal subset in [ ] of a document
// type declaration.
size_t AfterMarkup(std::string_view xml, size_t pos) {
    char quote = 0;
    int brackets = 0;
    for (; pos < xml.size(); ++pos) {
        const char c = xml[pos];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return pos + 1;
        }
    }
    return xml.size();
}

}  // namespace

bool XmlNestsDeeperThan(std::string_view xml, size_t limit) {
    size_t depth = 0;
    size_t pos = 0;
    while (pos < xml.size()) {
        pos = xml.find('<', pos);
        if (pos == std::string_view::npos) {
            break;
        }
        const std::string_view rest = xml.substr(pos);
        if (rest.substr(0, 4) == "<!--") {
            pos = After(xml, pos + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            pos = After(xml, pos + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            pos = After(xml, pos + 2, "?>");
        } else if (rest.substr(0, 2) == "<!") {
            pos = AfterMarkup(xml, pos + 2);
        } else if (rest.substr(0, 2) == "</") {
            if (depth > 0) {
                --depth;
            }
            pos = AfterMarkup(xml, pos + 2);
        } else {
            const size_t end = AfterMarkup(xml, pos + 1);
            const bool empty = end >= 2 && end <= xml.size() && xml[end - 1] == '>' && xml[end - 2] == '/';
            if (!empty && ++depth > limit) {
                return true;
            }
            pos = end;
        }
    }
    return false;
}

wxString LimitText(size_t limit) {
    if (limit >= (size_t(1) << 20) && limit % (size_t(1) << 20) == 0) {
        return wxString::Format(wxS("%zu MB"), limit >> 20);
    }
    return wxString::Format(wxS("%zu bytes"), limit);
}

}  // namespace quorvane
