// The two searches by part of an attribute value, written literally over a
// node list, as the tests hold them: the query helpers' own cases, and the
// answers the catalog index must give (catalog_index.h answers the same
// look-ups without scanning).
#pragma once

#include "query_helpers.h"
#include "xml_document.h"
#include "zarbpatch_error.h"

#include <string>
#include <vector>

namespace zarbpatch::test_support {

inline bool ContainsFolded(const std::string& value, const std::string& foldedText) {
    return FoldCase(value).find(foldedText) != std::string::npos;
}

// The node that resultQuery selects from the first node of the list whose
// key value (the text of what keyQuery selects from it) contains text,
// compared without regard to case (an empty text is in every value); none
// when no node matches or the result query selects nothing. A node whose
// key query selects nothing fails the search.
inline XmlNode FindNodeBySubstring(const XmlNodeList& nodes, const std::string& keyQuery, const std::string& text,
                                   const std::string& resultQuery) {
    const std::string wanted = FoldCase(text);
    for (const XmlNode node : nodes) {
        if (ContainsFolded(node.selectSingleNode(keyQuery).text(), wanted)) return node.selectSingleNode(resultQuery);
    }
    return {};
}

// Deep copies of what resultQuery selects from every matching node, in list
// order, as the children of a new document's ROOT; an empty list (never
// none) when nothing matches. A matching node whose result query selects
// nothing fails.
inline XmlNodeList FindNodesBySubstring(const XmlNodeList& nodes, const std::string& keyQuery, const std::string& text,
                                        const std::string& resultQuery) {
    const std::string wanted = FoldCase(text);
    std::vector<XmlNode> matches;
    for (const XmlNode node : nodes) {
        if (!ContainsFolded(node.selectSingleNode(keyQuery).text(), wanted)) continue;
        const XmlNode result = node.selectSingleNode(resultQuery);
        if (result.isNone()) RaiseError(kErrObjectNotSet);
        matches.push_back(result);
    }
    return CopiesUnderNewRoot(matches);
}

}  // namespace zarbpatch::test_support
