// The look-ups a verification makes in a bulletin catalog, answered from an
// index made once for each loaded catalog instead of a query that scans the
// whole document for every patch. Each answer is exactly what its query
// gives on the same document (named below), errors included: the first node
// in document order, location numbers compared as numbers, ids and names as
// exact text.
//
// The index belongs to the catalog document (XmlDocument::derived): it is
// made at the first look-up after a load, and made anew after any change
// to the document, so an answer never comes from old content.
#pragma once

#include "xml_document.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarbpatch {

// Texts searched for a part of them without regard to case (FoldCase):
// every text's three-byte pieces point back to the texts that hold them, so
// a search verifies only the texts that hold the rarest piece of what it
// looks for. A text may be missing (a node without its key).
class SubstringIndex {
public:
    static constexpr size_t kMissing = static_cast<size_t>(-1);

    // The texts in order; nullopt for a missing one.
    void add(const std::optional<std::string>& text);
    size_t size() const { return present_.size(); }

    // The position of the first text that holds part, or kMissing.
    size_t first(const std::string& part) const;
    // The positions of all texts that hold part, in order.
    std::vector<size_t> all(const std::string& part) const;
    // The position of the first missing text, or kMissing.
    size_t firstMissing() const { return firstMissing_; }

private:
    // Positions whose texts may hold part (each must still be verified), in
    // order; nullptr means every position.
    const std::vector<uint32_t>* candidates(const std::string& foldedPart, bool& none) const;
    bool holds(size_t position, const std::string& foldedPart) const;

    std::vector<std::string> folded_;
    std::vector<bool> present_;
    size_t longest_ = 0;  // no longer part is in any text
    size_t firstMissing_ = kMissing;
    std::unordered_map<uint32_t, std::vector<uint32_t>> pieces_;
};

class CatalogIndex {
public:
    explicit CatalogIndex(const XmlDocument& catalog);

    // FindNodeBySubstring(the catalog's "//Location", "@Path", text,
    // "@LocationID"): the LocationID of the first location whose path holds
    // the text. A location without Path before the first match fails (91),
    // as reading its key does.
    XmlNode LocationIdByPath(const std::string& text) const;
    // FindNodesBySubstring(the catalog's "//Patch", "@PatchName", text, "."):
    // copies of the patches whose name holds the text. Any patch without a
    // PatchName fails (91).
    XmlNodeList PatchCopiesByName(const std::string& text) const;
    // "//Patch[@PatchLocationID = number($id)]".
    XmlNodeList PatchesAtLocation(const std::string& locationId) const;
    // The first of "//FileChange[@FileChangeID = $id or @SFileChangeID = $id]".
    XmlNode FileChange(const std::string& id) const;
    // The first of "//Location[@LocationID = $id]".
    XmlNode Location(const std::string& id) const;
    // The first of "//ServicePack[@Name = $name]/@ServicePackID".
    XmlNode ServicePackId(const std::string& name) const;

private:
    std::vector<XmlNode> locations_;
    SubstringIndex locationPaths_;
    std::vector<XmlNode> patches_;
    SubstringIndex patchNames_;
    // Location numbers apart from NaN, which equals nothing; -0 and 0 are
    // one key, as they are one number.
    std::map<double, std::vector<XmlNode>> patchesByLocation_;
    std::unordered_map<std::string, XmlNode> fileChanges_;
    std::unordered_map<std::string, XmlNode> locationsById_;
    std::unordered_map<std::string, XmlNode> servicePackIds_;
};

// The index of a catalog document, made when its content is first asked
// after a load or a change.
const CatalogIndex& IndexOf(const XmlDocument& catalog);

}  // namespace zarbpatch
