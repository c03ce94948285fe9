// What one product file, answer file, list or history may hold and grow to
// while it is read: the limits that keep the work and memory of a load
// bounded, whatever the file holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <wx/string.h>

namespace quorvane {

// Bytes of a file as it is read: a larger one is refused before anything of
// it is parsed.
constexpr size_t MAX_FILE_BYTES = size_t(16) << 20;
// Elements nested deeper than this are refused, in every file, validated or
// not: the depth libxml2 allows without its "huge" option.
constexpr size_t MAX_XML_DEPTH = 256;
// Characters of one variable's value once its references are expanded.
constexpr size_t MAX_VARIABLE_VALUE_LENGTH = size_t(1) << 20;
// Bytes of a file once its references are expanded.
constexpr size_t MAX_EXPANDED_FILE_BYTES = size_t(16) << 20;

// An expansion that would pass a limit. The loader turns it into its load
// failure, naming the file; the text says what grew too large.
class XmlLimitExceeded {
public:
    explicit XmlLimitExceeded(const wxString& reason) : m_reason(reason) {}
    const wxString& GetReason() const { return m_reason; }

private:
    wxString m_reason;
};

// Replaces every occurrence of from by to in text, as wxString::Replace
// does; false, and text unchanged, when the result would be longer than
// limit characters. The length is known before anything is built, so a
// value that doubles at each step cannot fill the memory first.
bool ReplaceAllWithin(wxString& text, const wxString& from, const wxString& to, size_t limit);
// The same for UTF-8 text; the limit counts bytes.
bool ReplaceAllWithin(std::string& text, std::string_view from, std::string_view to, size_t limit);

// True when the elements of xml (UTF-8 or any ASCII-compatible text) nest
// deeper than limit. Reads the markup once, linearly; comments, CDATA
// sections, processing instructions, the document type and quoted attribute
// values hold no elements.
bool XmlNestsDeeperThan(std::string_view xml, size_t limit);

// "1 MB", "16 MB", or "N bytes" for a limit.
wxString LimitText(size_t limit);

}  // namespace quorvane
