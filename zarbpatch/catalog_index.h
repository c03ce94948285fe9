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

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarbpatch {

// Texts searched for a part of them without regard to case (FoldCase),
// each read and folded once, when the index is made. A text of up to
// kShortText characters is kept folded, and each of its three-byte pieces,
// hashed to one of up to 2^18 buckets, points back to it, so a search
// verifies only the texts in the rarest bucket of what it looks for. A
// longer text is kept folded beside a bitmap of the buckets of its pieces
// (8 KiB) and a count of each byte value (1 KiB): it is searched only when
// every piece of what is looked for may be in it, for the byte of the part
// it holds least often. A search thus does less than the literal one, which
// reads, folds and searches every text for the part's first byte: it
// searches some of the same folded texts, for a byte no more frequent. The
// memory is a few bytes per character of the short texts, and one byte per
// character of the long ones with 9 KiB for each; building takes one pass
// over every text. A text may be missing (a node without its key).
class SubstringIndex {
public:
    static constexpr size_t kMissing = static_cast<size_t>(-1);
    static constexpr size_t kShortText = 2048;

    // The text at a position (from 0), nullopt when missing: what the index
    // is built from.
    using Texts = std::function<std::optional<std::string>(size_t)>;

    SubstringIndex() = default;
    SubstringIndex(size_t count, const Texts& textAt);
    size_t size() const { return count_; }

    // The position of the first text that holds part, or kMissing.
    size_t first(const std::string& part) const;
    // The positions of all texts that hold part, in order.
    std::vector<size_t> all(const std::string& part) const;
    // The position of the first missing text, or kMissing.
    size_t firstMissing() const { return firstMissing_; }

private:
    struct LongText {
        size_t position;
        std::string folded;
        std::vector<uint64_t> bits;            // one bit for each of 2^16 buckets
        std::array<uint32_t, 256> bytes = {};  // how often each byte value is in it
    };

    // The positions of the texts that hold part, in order; only the first
    // when onlyFirst.
    std::vector<size_t> find(const std::string& part, bool onlyFirst) const;
    uint32_t bucket(const std::string& folded, size_t at) const;

    size_t count_ = 0;
    size_t longest_ = 0;  // no longer part is in any text
    size_t firstMissing_ = kMissing;
    int bucketBits_ = 0;
    std::vector<size_t> shortPositions_;   // the positions of the short texts, in order
    std::vector<std::string> shortTexts_;  // folded, beside their positions
    std::vector<uint32_t> bucketStart_;    // 2^bucketBits_ + 1 offsets into postings_
    std::vector<uint32_t> postings_;       // indexes into shortTexts_, in order within each bucket
    std::vector<LongText> longTexts_;      // in order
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
