// ZarbPatch's XML query helpers (its MSXMLFunction unit): the case folding
// and the copies of the searches by part of an attribute value (which the
// catalog index makes, catalog_index.h), and an element's content in its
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

// Deep copies of the nodes, in their order, as the children of a new
// document's ROOT: what a search of the catalog for the patches whose name
// holds a text returns (CatalogIndex::PatchCopiesByName). The copies belong
// to the new document, so changes to them never reach the catalog.
XmlNodeList CopiesUnderNewRoot(const std::vector<XmlNode>& nodes);

// The element's content as serialized: its markup without a start tag of
// the length of its name + 2 and an end tag of the name + 3, counted in
// 16-bit characters. Escaped characters stay escaped, line breaks are CR LF.
// An element without content (one self-closing tag) gives a negative length
// and fails (5); lengths beyond 16 bits overflow (6); none fails (91).
std::string InnerXml(const XmlNode& element);

}  // namespace zarbpatch
