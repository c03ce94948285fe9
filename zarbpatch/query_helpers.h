// ZarbPatch's XML query helpers (its MSXMLFunction unit): finding catalog
// entries by part of an attribute value, and an element's content in its
// serialized form. They keep no state and handle no error: each failure
// goes to the caller as an error.
#pragma once

#include "xml_document.h"

#include <string>
#include <vector>

namespace zarbpatch {

// A text as the searches compare it without regard to case: ASCII and
// Latin-1 letters of UTF-8 text in upper case.
std::string FoldCase(const std::string& text);

// The node that resultQuery selects from the first node of the list whose
// key value (the text of what keyQuery selects from it) contains text,
// compared without regard to case (an empty text is in every value); none
// when no node matches or the result query selects nothing. A node whose
// key query selects nothing fails the search.
XmlNode FindNodeBySubstring(const XmlNodeList& nodes, const std::string& keyQuery, const std::string& text,
                            const std::string& resultQuery);

// Deep copies of what resultQuery selects from every matching node, in list
// order, as the children of a new document's ROOT; an empty list (never
// none) when nothing matches. The copies belong to the new document: changes
// to them never reach the list's document. A matching node whose result
// query selects nothing fails.
XmlNodeList FindNodesBySubstring(const XmlNodeList& nodes, const std::string& keyQuery, const std::string& text,
                                 const std::string& resultQuery);

// Deep copies of the nodes, in their order, as the children of a new
// document's ROOT (what FindNodesBySubstring returns for its matches).
XmlNodeList CopiesUnderNewRoot(const std::vector<XmlNode>& nodes);

// The element's content as serialized: its markup without a start tag of
// the length of its name + 2 and an end tag of the name + 3, counted in
// 16-bit characters. Escaped characters stay escaped, line breaks are CR LF.
// An element without content (one self-closing tag) gives a negative length
// and fails (5); lengths beyond 16 bits overflow (6); none fails (91).
std::string InnerXml(const XmlNode& element);

}  // namespace zarbpatch
