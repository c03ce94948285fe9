// XML text to the toolkit's document tree and back, each in one linear pass.
//
// Every file the engine keeps or reads goes through here: product files,
// install lists and execution lists. The trees are the ones wxXmlDocument's
// own loader builds (same nodes, same text, same dropped white space), and
// the text written is byte for byte what its Save writes with an indent step
// of one; only the cost differs. Nodes carry no line numbers: nothing asks. The toolkit's loader joins the pieces of a
// long text by copying the whole text each time, and its saver converts every
// string through the C library's character-set converter: both grow faster
// than the file does.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <wx/string.h>
#include <wx/xml/xml.h>

namespace quorvane {

// Parses UTF-8 XML text into doc, replacing what it held. Elements nested
// deeper than maxDepth are refused as soon as the parser reaches them (the
// tree's own code descends recursively). False when the text is not
// well-formed or too deep; *why is then " (elements nested deeper than N
// levels)" for the depth, empty otherwise, and doc is left as it was.
//
// As the toolkit's loader does: text that starts with white space alone (up
// to a line end or a reference) drops that white space, and text between
// elements that is only white space makes no node; comments, processing
// instructions and CDATA sections are kept; references to entities a
// document type declares itself are left out.
//
// With stopAfter set, parsing ends where the first element of that name
// ends: doc holds the document up to there (what follows is not checked)
// and *stopped says whether it ended early.
bool ParseXmlTree(std::string_view utf8, wxXmlDocument& doc, size_t maxDepth, wxString* why,
                  const char* stopAfter = nullptr, bool* stopped = nullptr);

// Which elements a written copy leaves out, and which attributes of the
// elements it keeps. Null functions leave nothing out.
struct XmlWriteFilter {
    std::function<bool(const wxXmlNode& element)> skipElement;
    std::function<bool(const wxXmlNode& element, const wxXmlAttribute& attribute)> skipAttribute;
};

// The text of a document holding root as its only node: the declaration
// <?xml version="1.0" encoding="utf-8"?>, the root with every child on a
// line of its own, indented by one blank per level (text stays where it
// is), and a final line feed. What filter leaves out is not written, as if
// it were not in the tree. Appends to out; false when the root itself is
// left out, or a text holds a character UTF-8 cannot hold.
bool WriteXmlTree(const wxXmlNode& root, const XmlWriteFilter& filter, std::string& out);

}  // namespace quorvane
