#include "catalog_index.h"

#include "query_helpers.h"
#include "zarbpatch_error.h"

#include <algorithm>
#include <cmath>

namespace zarbpatch {

namespace {

uint32_t piece(const std::string& text, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[at])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[at + 2]));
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

void SubstringIndex::add(const std::optional<std::string>& text) {
    const size_t position = present_.size();
    present_.push_back(text.has_value());
    folded_.push_back(text ? FoldCase(*text) : std::string());
    if (!text) {
        if (firstMissing_ == kMissing) firstMissing_ = position;
        return;
    }
    const std::string& folded = folded_.back();
    longest_ = std::max(longest_, folded.size());
    for (size_t at = 0; at + 3 <= folded.size(); ++at) {
        std::vector<uint32_t>& positions = pieces_[piece(folded, at)];
        if (positions.empty() || positions.back() != position) positions.push_back(static_cast<uint32_t>(position));
    }
}

const std::vector<uint32_t>* SubstringIndex::candidates(const std::string& foldedPart, bool& none) const {
    none = false;
    if (foldedPart.size() < 3) return nullptr;
    const std::vector<uint32_t>* rarest = nullptr;
    for (size_t at = 0; at + 3 <= foldedPart.size(); ++at) {
        const auto found = pieces_.find(piece(foldedPart, at));
        if (found == pieces_.end()) {
            none = true;
            return nullptr;
        }
        if (!rarest || found->second.size() < rarest->size()) rarest = &found->second;
    }
    return rarest;
}

bool SubstringIndex::holds(size_t position, const std::string& foldedPart) const {
    return present_[position] && folded_[position].find(foldedPart) != std::string::npos;
}

size_t SubstringIndex::first(const std::string& part) const {
    // Folding keeps a text's length: a part longer than every text is in none.
    if (part.size() > longest_) return kMissing;
    const std::string wanted = FoldCase(part);
    bool none = false;
    const std::vector<uint32_t>* positions = candidates(wanted, none);
    if (none) return kMissing;
    if (!positions) {
        for (size_t p = 0; p < size(); ++p) {
            if (holds(p, wanted)) return p;
        }
        return kMissing;
    }
    for (const uint32_t p : *positions) {
        if (holds(p, wanted)) return p;
    }
    return kMissing;
}

std::vector<size_t> SubstringIndex::all(const std::string& part) const {
    std::vector<size_t> found;
    if (part.size() > longest_) return found;
    const std::string wanted = FoldCase(part);
    bool none = false;
    const std::vector<uint32_t>* positions = candidates(wanted, none);
    if (none) return found;
    if (!positions) {
        for (size_t p = 0; p < size(); ++p) {
            if (holds(p, wanted)) found.push_back(p);
        }
        return found;
    }
    for (const uint32_t p : *positions) {
        if (holds(p, wanted)) found.push_back(p);
    }
    return found;
}

// --- CatalogIndex --------------------------------------------------------------

CatalogIndex::CatalogIndex(const XmlDocument& catalog)
    : locations_(nodesOf(catalog, "//Location")), patches_(nodesOf(catalog, "//Patch")) {
    for (const XmlNode& location : locations_) {
        locationPaths_.add(attribute(location, "@Path"));
        if (const auto id = attribute(location, "@LocationID")) locationsById_.emplace(*id, location);
    }
    for (const XmlNode& patch : patches_) {
        patchNames_.add(attribute(patch, "@PatchName"));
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
    for (const size_t p : patchNames_.all(text)) matches.push_back(patches_[p]);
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
