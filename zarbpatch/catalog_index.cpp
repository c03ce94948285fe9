#include "catalog_index.h"

#include "query_helpers.h"
#include "zarbpatch_error.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace zarbpatch {

namespace {

uint32_t piece(const std::string& text, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[at])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[at + 2]));
}

// A piece's hash: its high bits pick a bucket.
uint32_t hashed(uint32_t piece) { return piece * 0x9E3779B1u; }

constexpr int kLongTextBits = 16;
constexpr size_t kLongTextWords = (size_t(1) << kLongTextBits) / 64;

uint32_t longTextBit(const std::string& folded, size_t at) { return hashed(piece(folded, at)) >> (32 - kLongTextBits); }

// Whether the folded text holds the folded part: std::string::find's way,
// each place of one byte of the part found and the part compared there,
// with the byte of the part at anchor looked for instead of its first (the
// one rarest in a long text), and the part's ends compared before the
// whole, so that a text full of near misses costs one or two bytes for
// each.
bool holds(const std::string& folded, const std::string& wanted, size_t anchor = 0) {
    const size_t n = wanted.size();
    if (n == 0) return true;
    if (n > folded.size()) return false;
    using Traits = std::char_traits<char>;
    const char* at = folded.data() + anchor;
    const char* const end = at + (folded.size() - n) + 1;  // the places of the anchor byte where the part fits
    while (at < end) {
        at = Traits::find(at, static_cast<size_t>(end - at), wanted[anchor]);
        if (!at) return false;
        const char* const start = at - anchor;
        if (start[0] == wanted[0] && start[n - 1] == wanted[n - 1] && Traits::compare(start, wanted.data(), n) == 0) {
            return true;
        }
        ++at;
    }
    return false;
}

// The text of an attribute of the node, as the query "@name" reads it.
std::optional<std::string> attribute(const XmlNode& node, const char* query) {
    const XmlNode a = node.selectSingleNode(query);
    if (a.isNone()) return std::nullopt;
    return a.text();
}

std::vector<XmlNode> nodesOf(const XmlDocument& catalog, const char* query) {
    std::vector<XmlNode> nodes;
    for (const XmlNode node : catalog.selectNodes(query)) nodes.push_back(node);
    return nodes;
}

}  // namespace

// --- SubstringIndex ------------------------------------------------------------

SubstringIndex::SubstringIndex(size_t count, const Texts& textAt) : count_(count) {
    size_t shortCharacters = 0;
    for (size_t p = 0; p < count; ++p) {
        const std::optional<std::string> text = textAt(p);
        if (!text) {
            if (firstMissing_ == kMissing) firstMissing_ = p;
            continue;
        }
        std::string folded = FoldCase(*text);
        longest_ = std::max(longest_, folded.size());
        if (folded.size() > kShortText) {
            LongText& long_ =
                longTexts_.emplace_back(LongText{p, std::move(folded), std::vector<uint64_t>(kLongTextWords), {}});
            for (size_t at = 0; at + 3 <= long_.folded.size(); ++at) {
                const uint32_t bit = longTextBit(long_.folded, at);
                long_.bits[bit / 64] |= uint64_t(1) << (bit % 64);
            }
            for (const char c : long_.folded) ++long_.bytes[static_cast<unsigned char>(c)];
            continue;
        }
        shortCharacters += folded.size();
        shortPositions_.push_back(p);
        shortTexts_.push_back(std::move(folded));
    }
    if (shortTexts_.empty()) return;

    // About one bucket for every character, 2^10 to 2^18 of them; each text
    // is in a bucket once, however often its pieces fall into it.
    bucketBits_ = 10;
    while (bucketBits_ < 18 && (size_t(1) << bucketBits_) < shortCharacters) ++bucketBits_;
    const size_t buckets = size_t(1) << bucketBits_;
    const uint32_t none = UINT32_MAX;
    std::vector<uint32_t> lastText(buckets, none);
    bucketStart_.assign(buckets + 1, 0);
    // Each text once in every bucket one of its pieces falls into: counted
    // first, then placed.
    const auto eachTextInItsBuckets = [&](auto&& visit) {
        std::fill(lastText.begin(), lastText.end(), none);
        for (uint32_t k = 0; k < shortTexts_.size(); ++k) {
            const std::string& folded = shortTexts_[k];
            for (size_t at = 0; at + 3 <= folded.size(); ++at) {
                const uint32_t b = bucket(folded, at);
                if (lastText[b] != k) {
                    lastText[b] = k;
                    visit(b, k);
                }
            }
        }
    };
    eachTextInItsBuckets([&](uint32_t b, uint32_t) { ++bucketStart_[b + 1]; });
    for (size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    postings_.resize(bucketStart_[buckets]);
    std::vector<uint32_t> next(bucketStart_.begin(), bucketStart_.end() - 1);
    eachTextInItsBuckets([&](uint32_t b, uint32_t k) { postings_[next[b]++] = k; });
}

uint32_t SubstringIndex::bucket(const std::string& folded, size_t at) const {
    return hashed(piece(folded, at)) >> (32 - bucketBits_);
}

std::vector<size_t> SubstringIndex::find(const std::string& part, bool onlyFirst) const {
    std::vector<size_t> shortMatches, longMatches;
    // Folding keeps a text's length: a part longer than every text is in none.
    if (part.size() > longest_) return shortMatches;
    const std::string wanted = FoldCase(part);
    const bool filtered = wanted.size() >= 3;

    if (!shortTexts_.empty()) {
        // The texts of the rarest bucket of the part's pieces, or of all
        // when the part is too short to have one.
        size_t from = 0, to = shortTexts_.size();
        bool direct = true;
        if (filtered) {
            direct = false;
            from = 0;
            to = postings_.size() + 1;
            for (size_t at = 0; at + 3 <= wanted.size(); ++at) {
                const uint32_t b = bucket(wanted, at);
                if (bucketStart_[b + 1] - bucketStart_[b] < to - from) {
                    from = bucketStart_[b];
                    to = bucketStart_[b + 1];
                }
            }
        }
        for (size_t i = from; i < to; ++i) {
            const uint32_t k = direct ? static_cast<uint32_t>(i) : postings_[i];
            if (!holds(shortTexts_[k], wanted)) continue;
            shortMatches.push_back(shortPositions_[k]);
            if (onlyFirst) break;
        }
    }

    if (longTexts_.empty()) return shortMatches;
    std::vector<uint32_t> bits;
    if (filtered) {
        for (size_t at = 0; at + 3 <= wanted.size(); ++at) bits.push_back(longTextBit(wanted, at));
    }
    for (const LongText& text : longTexts_) {
        if (onlyFirst && !shortMatches.empty() && text.position > shortMatches.front()) break;
        const bool mayHold = std::all_of(bits.begin(), bits.end(),
                                         [&](uint32_t bit) { return (text.bits[bit / 64] >> (bit % 64) & 1) != 0; });
        if (!mayHold) continue;
        // The search looks for the part's byte that is rarest in the text,
        // never for one more frequent than its first byte, which the
        // literal search looks for.
        const auto inText = [&](size_t at) { return text.bytes[static_cast<unsigned char>(wanted[at])]; };
        size_t anchor = 0;
        for (size_t at = 1; at < wanted.size(); ++at) {
            if (inText(at) < inText(anchor)) anchor = at;
        }
        if (!wanted.empty() && inText(anchor) == 0) continue;
        if (!holds(text.folded, wanted, anchor)) continue;
        longMatches.push_back(text.position);
        if (onlyFirst) break;
    }

    if (longMatches.empty()) return shortMatches;
    if (shortMatches.empty()) return longMatches;
    if (onlyFirst) return {std::min(shortMatches.front(), longMatches.front())};
    std::vector<size_t> found;
    std::merge(shortMatches.begin(), shortMatches.end(), longMatches.begin(), longMatches.end(),
               std::back_inserter(found));
    return found;
}

size_t SubstringIndex::first(const std::string& part) const {
    const std::vector<size_t> found = find(part, true);
    return found.empty() ? kMissing : found.front();
}

std::vector<size_t> SubstringIndex::all(const std::string& part) const { return find(part, false); }

// --- CatalogIndex --------------------------------------------------------------

CatalogIndex::CatalogIndex(const XmlDocument& catalog)
    : locations_(nodesOf(catalog, "//Location")),
      locationPaths_(locations_.size(), [this](size_t i) { return attribute(locations_[i], "@Path"); }),
      patches_(nodesOf(catalog, "//Patch")),
      patchNames_(patches_.size(), [this](size_t i) { return attribute(patches_[i], "@PatchName"); }) {
    for (const XmlNode& location : locations_) {
        if (const auto id = attribute(location, "@LocationID")) locationsById_.emplace(*id, location);
    }
    for (const XmlNode& patch : patches_) {
        if (const auto id = attribute(patch, "@PatchLocationID")) {
            const double number = XPathNumber(*id);
            if (!std::isnan(number)) patchesByLocation_[number].push_back(patch);
        }
    }
    // Either attribute may name a file change; the first in document order
    // with that name is the one.
    for (const XmlNode& change : nodesOf(catalog, "//FileChange")) {
        for (const char* query : {"@FileChangeID", "@SFileChangeID"}) {
            if (const auto id = attribute(change, query)) fileChanges_.emplace(*id, change);
        }
    }
    // A ServicePack without a ServicePackID gives nothing to the query, so
    // a later one of the same name answers.
    for (const XmlNode& servicePack : nodesOf(catalog, "//ServicePack")) {
        const auto name = attribute(servicePack, "@Name");
        const XmlNode id = servicePack.selectSingleNode("@ServicePackID");
        if (name && id) servicePackIds_.emplace(*name, id);
    }
}

XmlNode CatalogIndex::LocationIdByPath(const std::string& text) const {
    const size_t match = locationPaths_.first(text);
    const size_t missing = locationPaths_.firstMissing();
    if (missing != SubstringIndex::kMissing && missing < match) RaiseError(kErrObjectNotSet);
    if (match == SubstringIndex::kMissing) return {};
    return locations_[match].selectSingleNode("@LocationID");
}

XmlNodeList CatalogIndex::PatchCopiesByName(const std::string& text) const {
    if (patchNames_.firstMissing() != SubstringIndex::kMissing) RaiseError(kErrObjectNotSet);
    std::vector<XmlNode> matches;
    for (const size_t p : patchNames_.all(text)) {
        matches.push_back(patches_[p]);
    }
    return CopiesUnderNewRoot(matches);
}

XmlNodeList CatalogIndex::PatchesAtLocation(const std::string& locationId) const {
    const double number = XPathNumber(locationId);
    if (std::isnan(number)) return {};
    const auto found = patchesByLocation_.find(number);
    return found == patchesByLocation_.end() ? XmlNodeList() : XmlNodeList(found->second);
}

namespace {
XmlNode lookUp(const std::unordered_map<std::string, XmlNode>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? XmlNode() : found->second;
}
}  // namespace

XmlNode CatalogIndex::FileChange(const std::string& id) const { return lookUp(fileChanges_, id); }
XmlNode CatalogIndex::Location(const std::string& id) const { return lookUp(locationsById_, id); }
XmlNode CatalogIndex::ServicePackId(const std::string& name) const { return lookUp(servicePackIds_, name); }

const CatalogIndex& IndexOf(const XmlDocument& catalog) { return catalog.derived<CatalogIndex>(); }

}  // namespace zarbpatch
