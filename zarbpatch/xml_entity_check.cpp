// The entity check: libxml2 reads the document once without building a tree
// and without replacing any entity, and tells us of every reference it meets
// (getEntity, getParameterEntity). Each one is counted with the size its
// entity expands to, worked out from the declared text once per entity
// (nested references included) and kept; the parser stops at the first
// reference past the allowance or to an entity the document does not
// declare. Meanwhile the parser is handed a one-character stand-in for
// every general entity, so nothing is expanded here. The same pass watches
// the elements (how deep they nest, how many attributes they have, what
// their defaulted attributes add) and the document type's declarations.
//
// Before that pass, and before any parse of a document, one walk over its
// bytes counts the attributes of every start tag (CheckAttributeCounts).
#include "xml_entity_check.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace zarbpatch {

namespace {

constexpr uint64_t kAllowanceFactor = 10;
constexpr uint64_t kAllowanceFloor = uint64_t(16) << 20;
constexpr uint64_t kAllowanceCeiling = uint64_t(64) << 20;
// What one tag in an entity's text costs besides its characters: the node
// it becomes.
constexpr uint64_t kTagCost = 128;
// libxml2's own limit on entities within entities.
constexpr int kMaxNesting = 40;
// Sizes are added up to this and no further, so that no sum overflows.
constexpr uint64_t kSaturated = uint64_t(1) << 62;

uint64_t plus(uint64_t a, uint64_t b) {
    return std::min(kSaturated, std::min(a, kSaturated) + std::min(b, kSaturated));
}

bool nameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }
bool nameChar(unsigned char c) { return nameStart(c) || std::isdigit(c) || c == '.' || c == '-'; }

std::string text(const xmlChar* p) { return p ? reinterpret_cast<const char*>(p) : ""; }

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool tagNameStart(char32_t c) { return c >= 0x80 || (c < 0x80 && nameStart(static_cast<unsigned char>(c))); }

// A start tag with more than kMaxAttributes attributes: its line and name.
struct CrowdedTag {
    long line = 0;
    std::string name;
};

// The first start tag of a text (units 0 to count - 1, each read as a
// character by unit(i); find(i, c) is the first c or "<" at or after i,
// count when there is none) with more than kMaxAttributes attributes, in
// one pass. Every "<" followed by a name begins a tag wherever it stands
// (in a comment or a declaration too, so no construct can hide a tag from
// the count); an attribute is an equal sign outside a quoted value; a value
// is quoted only right after an equal sign, and ends at its quote or at a
// "<", as the parser ends it.
template <class Unit, class Find>
std::optional<CrowdedTag> firstCrowdedTag(size_t count, const Unit& unit, const Find& find) {
    for (size_t i = find(0, '<'); i < count;) {
        if (i + 1 >= count || !tagNameStart(unit(i + 1))) {
            i = find(i + 1, '<');
            continue;
        }
        int attributes = 0;
        bool valueMayStart = false;
        size_t j = i + 1;
        while (j < count) {
            const char32_t d = unit(j);
            if (d == '<') break;
            ++j;
            if (d == '>') break;
            if (d == '=') {
                if (++attributes > kMaxAttributes) {
                    // Only now are the lines before it counted.
                    CrowdedTag tag{1, ""};
                    for (size_t k = 0; k < i; ++k) tag.line += unit(k) == '\n';
                    for (size_t k = i + 1; k < count && tag.name.size() < 100; ++k) {
                        const char32_t n = unit(k);
                        if (n >= 0x80 || !nameChar(static_cast<unsigned char>(n))) break;
                        tag.name += static_cast<char>(n);
                    }
                    return tag;
                }
                valueMayStart = true;
            } else if (valueMayStart && (d == '"' || d == '\'')) {
                j = find(j, d);
                if (j < count && unit(j) == d) ++j;
                valueMayStart = false;
            } else if (!isBlank(d)) {
                valueMayStart = false;
            }
        }
        i = find(j, '<');
    }
    return std::nullopt;
}

std::optional<CrowdedTag> firstCrowdedTag(const std::string& text) {
    const char* const data = text.data();
    return firstCrowdedTag(
        text.size(), [&](size_t i) { return char32_t(static_cast<unsigned char>(data[i])); },
        [&](size_t i, char32_t c) {
            if (i >= text.size()) return text.size();
            const void* at = std::memchr(data + i, static_cast<int>(c), text.size() - i);
            const size_t end = at ? static_cast<size_t>(static_cast<const char*>(at) - data) : text.size();
            if (c == '<') return end;
            const void* tag = std::memchr(data + i, '<', end - i);
            return tag ? static_cast<size_t>(static_cast<const char*>(tag) - data) : end;
        });
}

std::string crowdedReason(const CrowdedTag& tag) {
    return "The element \"" + tag.name + "\" has more than " + std::to_string(kMaxAttributes) + " attributes (line " +
           std::to_string(tag.line) + ").";
}

// How a document's bytes hold its characters.
enum class Layout { Bytes, Utf16Le, Utf16Be, Other };

bool startsWith(const std::string& text, size_t at, const char* what) {
    return text.compare(at, std::strlen(what), what) == 0;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The layout libxml2 finds in the first bytes (a byte-order mark, or
// "<?" in a wider encoding).
Layout layoutOf(const std::string& document) {
    for (const char* wide : {"\x00\x00\xFE\xFF", "\xFF\xFE\x00\x00", "\x00\x00\x00\x3C", "\x3C\x00\x00\x00",
                             "\x00\x00\x3C\x00", "\x00\x3C\x00\x00", "\x4C\x6F\xA7\x94"}) {
        if (document.compare(0, 4, wide, 4) == 0) return Layout::Other;  // UCS-4, EBCDIC
    }
    if (startsWith(document, 0, "\xFF\xFE") || document.compare(0, 4, "\x3C\x00\x3F\x00", 4) == 0) {
        return Layout::Utf16Le;
    }
    if (startsWith(document, 0, "\xFE\xFF") || document.compare(0, 4, "\x00\x3C\x00\x3F", 4) == 0) {
        return Layout::Utf16Be;
    }
    return Layout::Bytes;
}

// The encoding that an XML declaration at the start of the text names, in
// small letters; "" when there is none.
std::string declaredEncoding(const std::string& start) {
    size_t at = startsWith(start, 0, "\xEF\xBB\xBF") ? 3 : 0;
    if (!startsWith(start, at, "<?xml")) return "";
    const size_t end = start.find("?>", at);
    if (end == std::string::npos) return "";
    const std::string declaration = start.substr(at, end - at);
    const size_t name = declaration.find("encoding");
    if (name == std::string::npos) return "";
    const size_t open = declaration.find_first_of("\"'", name);
    if (open == std::string::npos) return "";
    const size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string::npos) return "";
    return lowered(declaration.substr(open + 1, close - open - 1));
}

// Encodings that keep every ASCII character as its one byte, and no
// ASCII byte inside another character.
bool keepsAscii(const std::string& encoding) {
    for (const char* plain : {"", "utf-8", "utf8", "us-ascii", "ascii", "latin1", "iso-latin-1"}) {
        if (encoding == plain) return true;
    }
    for (const char* family : {"iso-8859-", "iso8859-", "windows-125", "cp125"}) {
        if (encoding.rfind(family, 0) == 0) return true;
    }
    return false;
}

// A document's layout, and the encoding that makes it unreadable for the
// count ("" when it can be counted).
struct Reading {
    Layout layout = Layout::Bytes;
    std::string refused;
};

Reading readingOf(const std::string& document) {
    Reading r{layoutOf(document), ""};
    if (r.layout == Layout::Other) {
        r.refused = "UCS-4 or EBCDIC";
        return r;
    }
    // The declaration as ASCII: in UTF-16, the low byte of each unit.
    std::string start;
    if (r.layout == Layout::Bytes) {
        start = document.substr(0, 1024);
    } else {
        const size_t low = r.layout == Layout::Utf16Le ? 0 : 1;
        size_t at = (startsWith(document, 0, "\xFF\xFE") || startsWith(document, 0, "\xFE\xFF")) ? 2 : 0;
        for (; at + 1 < document.size() && start.size() < 512; at += 2) {
            if (document[at + 1 - low] != '\0') break;
            start += document[at + low];
        }
    }
    const std::string encoding = declaredEncoding(start);
    if (r.layout == Layout::Bytes) {
        // A document labelled UTF-16 in bytes that are not is refused by
        // the parser itself; its markup is still these bytes.
        if (!keepsAscii(encoding) && encoding != "utf-16" && encoding != "utf16") r.refused = encoding;
        return r;
    }
    // libxml2 goes on in UTF-16 past a declaration of UTF-16; any other
    // name would switch it to another reading of the bytes that follow.
    const char* same = r.layout == Layout::Utf16Le ? "utf-16le" : "utf-16be";
    if (!encoding.empty() && encoding != "utf-16" && encoding != "utf16" && encoding != same) r.refused = encoding;
    return r;
}

// What the parser is given for every general entity it asks for: one
// character, which it takes as it is.
xmlEntity MakeStandIn() {
    xmlEntity e;
    std::memset(&e, 0, sizeof e);
    e.type = XML_ENTITY_DECL;
    e.etype = XML_INTERNAL_PREDEFINED_ENTITY;
    e.name = BAD_CAST "stand-in";
    e.content = BAD_CAST "x";
    e.length = 1;
    return e;
}
xmlEntity standIn = MakeStandIn();

class EntityScan {
public:
    EntityScan(xmlParserCtxtPtr ctxt, uint64_t allowance) : ctxt_(ctxt), allowance_(allowance) {}

    static EntityScan& of(void* ctx) { return *static_cast<EntityScan*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

    void declared(const xmlChar* name, int type, const xmlChar* content) {
        // The parser looks an internal entity up again right after its
        // declaration: that look-up is no reference.
        if (content && (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)) {
            declaredNow_ = text(name);
            declaredParameter_ = type == XML_INTERNAL_PARAMETER_ENTITY;
        }
    }
    bool declarationLookUp(const xmlChar* name, bool parameter) {
        if (declaredNow_.empty() || declaredParameter_ != parameter || declaredNow_ != text(name)) return false;
        declaredNow_.clear();
        return true;
    }

    xmlEntityPtr reference(const xmlChar* name) {
        if (declarationLookUp(name, false)) return xmlGetDocEntity(ctxt_->myDoc, name);
        // After an error of the document itself, that error is the answer.
        if (refusal || !ctxt_->wellFormed) return nullptr;
        const xmlEntityPtr entity = xmlGetDocEntity(ctxt_->myDoc, name);
        if (!entity) {
            refuse(XML_ERR_UNDECLARED_ENTITY, "The entity \"" + text(name) + "\" is not declared in the document");
            return nullptr;
        }
        const std::optional<uint64_t> size = expandedSize(entity, 1);
        if (!size || !use(*size)) return nullptr;
        // In the document type, a reference is in a default value: what it
        // adds is added again to every element that receives the default.
        if (ctxt_->inSubset != 0) {
            defaultAdds_ = plus(defaultAdds_, *size);
            ++defaultReferences_;
        }
        return &standIn;
    }

    // The document type: one that names an external DTD does not load, as
    // what that DTD declares (defaults, entities) would be lost.
    void documentType(const xmlChar* externalId, const xmlChar* systemId) {
        if (refusal || (!externalId && !systemId)) return;
        refuse(XML_IO_LOAD_ERROR, "The document type names the external DTD \"" +
                                      (systemId ? text(systemId) : text(externalId)) +
                                      "\", which is not read: its defaults and entities would be lost");
    }

    // An attribute declared in the document type: at most kMaxAttributes
    // for one element, and what its default value expands to kept for the
    // elements that receive it.
    void attributeDeclared(const xmlChar* element, const xmlChar* name, const xmlChar* defaultValue) {
        const uint64_t adds = defaultAdds_, references = defaultReferences_;
        defaultAdds_ = defaultReferences_ = 0;
        if (refusal) return;
        if (++declaredAttributes_[text(element)] > kMaxAttributes) {
            refuse(XML_ERR_ATTRIBUTE_REDEFINED, "The element \"" + text(element) + "\" is declared with more than " +
                                                    std::to_string(kMaxAttributes) + " attributes");
            return;
        }
        if (!defaultValue) return;
        // Each reference stands in the value as one character.
        const uint64_t written = std::strlen(reinterpret_cast<const char*>(defaultValue));
        const uint64_t size = plus(written > references ? written - references : 0, adds);
        const std::string attribute = text(name);
        if (attribute == "xmlns" || attribute.rfind("xmlns:", 0) == 0) {
            // A namespace declaration the parser adds to every such element.
            uint64_t& namespaces = defaultNamespaces_[text(element)];
            namespaces = plus(namespaces, plus(size, kTagCost));
            return;
        }
        uint64_t& kept = defaultSizes_[text(element) + '\0' + attribute];
        kept = std::max(kept, size);
    }

    // An element as the parser has it (its defaulted attributes last): how
    // deep it is, how many attributes it has, what its defaults add.
    void elementStart(const xmlChar* localname, const xmlChar* prefix, int attributeCount, int defaulted,
                      const xmlChar** attributes) {
        if (refusal) return;
        if (++depth_ > kMaxElementDepth) {
            refusal = EntityRefusal{XML_ERR_INTERNAL_ERROR, ElementsTooDeepReason(line())};
            xmlStopParser(ctxt_);
            return;
        }
        const std::string element = qualified(prefix, localname);
        if (attributeCount > kMaxAttributes) {
            refuse(XML_ERR_ATTRIBUTE_REDEFINED,
                   "The element \"" + element + "\" has more than " + std::to_string(kMaxAttributes) + " attributes");
            return;
        }
        if (const auto namespaces = defaultNamespaces_.find(element); namespaces != defaultNamespaces_.end()) {
            if (!use(namespaces->second)) return;
        }
        for (int i = attributeCount - defaulted; i < attributeCount; ++i) {
            const auto known = defaultSizes_.find(element + '\0' + qualified(attributes[5 * i + 1], attributes[5 * i]));
            const uint64_t size = known == defaultSizes_.end() ? 0 : known->second;
            if (!use(plus(size, kTagCost))) return;
        }
    }
    void elementEnd() { --depth_; }

    xmlEntityPtr parameterReference(const xmlChar* name) {
        if (declarationLookUp(name, true)) return xmlGetParameterEntity(ctxt_->myDoc, name);
        if (refusal || !ctxt_->wellFormed) return nullptr;
        const xmlEntityPtr entity = xmlGetParameterEntity(ctxt_->myDoc, name);
        if (!entity) {
            refuse(XML_ERR_UNDECLARED_ENTITY,
                   "The parameter entity \"%" + text(name) + ";\" is not declared in the document");
            return nullptr;
        }
        if (entity->etype != XML_INTERNAL_PARAMETER_ENTITY) {
            const std::string where = entity->SystemID ? text(entity->SystemID) : text(entity->ExternalID);
            refuse(XML_IO_LOAD_ERROR, "The external entity \"" + where + "\" is not read");
            return nullptr;
        }
        // The parser reads the declarations it holds, once for each use.
        if (!use(static_cast<uint64_t>(std::max(entity->length, 0)))) return nullptr;
        return entity;
    }

    // The first error of the parse itself, with its line.
    void parseError(const xmlError& error) {
        if (error.level < XML_ERR_ERROR || firstError) return;
        std::string message = error.message ? error.message : "unknown error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        if (error.line > 0) message += " (line " + std::to_string(error.line) + ")";
        firstError = EntityRefusal{error.code, message};
    }

    std::optional<EntityRefusal> refusal;
    std::optional<EntityRefusal> firstError;

private:
    int line() const { return ctxt_->inputNr > 0 && ctxt_->inputTab[0] ? ctxt_->inputTab[0]->line : 0; }

    static std::string qualified(const xmlChar* prefix, const xmlChar* name) {
        return prefix ? text(prefix) + ":" + text(name) : text(name);
    }

    void refuse(int code, const std::string& reason) {
        if (!refusal) refusal = EntityRefusal{code, reason + " (line " + std::to_string(line()) + ")."};
        xmlStopParser(ctxt_);
    }

    // Counts what one use adds; false (and the parse stopped) past the
    // allowance.
    bool use(uint64_t size) {
        used_ = plus(used_, size);
        if (used_ <= allowance_) return true;
        refuse(XML_ERR_ENTITY_LOOP,
               "Entity references would add more than " + std::to_string(allowance_) + " characters to the document");
        return false;
    }

    // The size the entity expands to: its text, each tag in it, and what
    // the references in it expand to; the parser goes through an entity's
    // text once more when it first meets it, which is counted here, once.
    // nullopt once refused.
    std::optional<uint64_t> expandedSize(const xmlEntity* entity, int depth) {
        if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) return 0;  // predefined, or external and never read
        if (const auto known = sizes_.find(entity); known != sizes_.end()) return known->second;
        if (depth > kMaxNesting) {
            refuse(XML_ERR_ENTITY_LOOP, "Entities are nested more than " + std::to_string(kMaxNesting) + " deep");
            return std::nullopt;
        }
        if (!open_.insert(entity).second) {
            refuse(XML_ERR_ENTITY_LOOP, "The entity \"" + text(entity->name) + "\" refers to itself");
            return std::nullopt;
        }
        const std::string value = text(entity->content);
        // Its elements are parsed from this text when it is used.
        if (const std::optional<CrowdedTag> crowded = firstCrowdedTag(value)) {
            refuse(XML_ERR_ATTRIBUTE_REDEFINED, "The element \"" + crowded->name + "\" of the entity \"" +
                                                    text(entity->name) + "\" has more than " +
                                                    std::to_string(kMaxAttributes) + " attributes");
            return std::nullopt;
        }
        uint64_t size = value.size();
        for (size_t at = 0; at < value.size() && size <= allowance_;) {
            const char c = value[at];
            if (c == '<') {
                size_t end = std::string::npos;
                if (value.compare(at, 4, "<!--") == 0) {
                    end = value.find("-->", at + 4);
                    at = end == std::string::npos ? value.size() : end + 3;
                } else if (value.compare(at, 9, "<![CDATA[") == 0) {
                    end = value.find("]]>", at + 9);
                    at = end == std::string::npos ? value.size() : end + 3;
                } else if (value.compare(at, 2, "<?") == 0) {
                    end = value.find("?>", at + 2);
                    at = end == std::string::npos ? value.size() : end + 2;
                } else {
                    if (at + 1 < value.size() && nameStart(static_cast<unsigned char>(value[at + 1]))) {
                        size = plus(size, kTagCost);
                    }
                    ++at;
                }
                continue;
            }
            if (c != '&' || at + 1 >= value.size() || value[at + 1] == '#') {
                ++at;
                continue;
            }
            size_t end = at + 1;
            while (end < value.size() && nameChar(static_cast<unsigned char>(value[end]))) ++end;
            if (end == at + 1 || end >= value.size() || value[end] != ';') {
                ++at;  // no reference: the parser tells what is wrong with it when it loads the document
                continue;
            }
            const std::string name = value.substr(at + 1, end - at - 1);
            const xmlEntityPtr nested = xmlGetDocEntity(ctxt_->myDoc, BAD_CAST name.c_str());
            if (!nested) {
                refuse(XML_ERR_UNDECLARED_ENTITY, "The entity \"" + name + "\" (used by the entity \"" +
                                                      text(entity->name) + "\") is not declared in the document");
                return std::nullopt;
            }
            const std::optional<uint64_t> nestedSize = expandedSize(nested, depth + 1);
            if (!nestedSize) return std::nullopt;
            size = plus(size, *nestedSize);
            at = end + 1;
        }
        open_.erase(entity);
        sizes_.emplace(entity, size);
        if (!use(size)) return std::nullopt;
        return size;
    }

    xmlParserCtxtPtr ctxt_;
    uint64_t allowance_;
    uint64_t used_ = 0;
    std::unordered_map<const xmlEntity*, uint64_t> sizes_;
    std::unordered_set<const xmlEntity*> open_;
    std::string declaredNow_;
    bool declaredParameter_ = false;
    int depth_ = 0;
    uint64_t defaultAdds_ = 0;
    uint64_t defaultReferences_ = 0;
    std::unordered_map<std::string, int> declaredAttributes_;
    std::unordered_map<std::string, uint64_t> defaultSizes_;
    std::unordered_map<std::string, uint64_t> defaultNamespaces_;
};

xmlEntityPtr onReference(void* ctx, const xmlChar* name) { return EntityScan::of(ctx).reference(name); }
xmlEntityPtr onParameterReference(void* ctx, const xmlChar* name) {
    return EntityScan::of(ctx).parameterReference(name);
}
void onEntityDeclaration(void* ctx, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                         xmlChar* content) {
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
    EntityScan::of(ctx).declared(name, type, content);
}
void onInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
    xmlSAX2InternalSubset(ctx, name, externalId, systemId);
    EntityScan::of(ctx).documentType(externalId, systemId);
}
void onAttributeDeclaration(void* ctx, const xmlChar* element, const xmlChar* name, int, int,
                            const xmlChar* defaultValue, xmlEnumerationPtr values) {
    xmlFreeEnumeration(values);  // ours to free; nothing keeps it
    EntityScan::of(ctx).attributeDeclared(element, name, defaultValue);
}
void onElementStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                    int attributeCount, int defaulted, const xmlChar** attributes) {
    EntityScan::of(ctx).elementStart(localname, prefix, attributeCount, defaulted, attributes);
}
void onElementEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { EntityScan::of(ctx).elementEnd(); }
void onError(void* ctx, xmlErrorPtr error) {
    if (error) EntityScan::of(ctx).parseError(*error);
}

// Whether the bytes are text whose markup can be read as ASCII: they begin
// with "<" (after a UTF-8 byte-order mark and blanks), and the encoding an
// XML declaration names, if any, is one of those that keep ASCII as it is.
bool readableAsAscii(const std::string& document) {
    size_t at = startsWith(document, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < document.size() && std::strchr(" \t\r\n", document[at]) && document[at] != '\0') ++at;
    if (at >= document.size() || document[at] != '<') return false;
    if (!startsWith(document, at, "<?xml")) return true;
    const size_t end = document.find("?>", at);
    if (end == std::string::npos) return false;
    return keepsAscii(declaredEncoding(document.substr(at, end + 2 - at)));
}

// Whether the document may use an entity at all: it declares some (a
// DOCTYPE), or it refers to one that is not one of the five predefined. In
// any other encoding the bytes say nothing, and the parser must read them.
bool mayUseEntities(const std::string& document) {
    if (!readableAsAscii(document)) return true;
    if (document.find("<!DOCTYPE") != std::string::npos) return true;
    for (size_t at = document.find('&'); at != std::string::npos; at = document.find('&', at + 1)) {
        if (!startsWith(document, at + 1, "#") && !startsWith(document, at + 1, "amp;") &&
            !startsWith(document, at + 1, "lt;") && !startsWith(document, at + 1, "gt;") &&
            !startsWith(document, at + 1, "quot;") && !startsWith(document, at + 1, "apos;")) {
            return true;
        }
    }
    return false;
}

}  // namespace

int XmlTextSource::read(void* self, char* buffer, int length) {
    auto& source = *static_cast<XmlTextSource*>(self);
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), source.text.size() - source.at);
    std::memcpy(buffer, source.text.data() + source.at, count);
    source.at += count;
    return static_cast<int>(count);
}

std::string ElementsTooDeepReason(long line) {
    return "Elements nest more than " + std::to_string(kMaxElementDepth) + " deep (line " + std::to_string(line) + ").";
}

std::optional<EntityRefusal> CheckAttributeCounts(const std::string& document) {
    const Reading reading = readingOf(document);
    if (!reading.refused.empty()) {
        return EntityRefusal{XML_ERR_UNSUPPORTED_ENCODING,
                             "The document's encoding (" + reading.refused +
                                 ") is not read: only UTF-8, UTF-16 and encodings that keep ASCII are."};
    }
    std::optional<CrowdedTag> crowded;
    if (reading.layout == Layout::Bytes) {
        crowded = firstCrowdedTag(document);
    } else {
        const size_t high = reading.layout == Layout::Utf16Le ? 1 : 0;
        const size_t count = document.size() / 2;
        const auto unit = [&](size_t i) {
            return char32_t(static_cast<unsigned char>(document[2 * i + high]) << 8 |
                            static_cast<unsigned char>(document[2 * i + 1 - high]));
        };
        crowded = firstCrowdedTag(count, unit, [&](size_t i, char32_t c) {
            while (i < count && unit(i) != c && unit(i) != '<') ++i;
            return i;
        });
    }
    if (crowded) return EntityRefusal{XML_ERR_ATTRIBUTE_REDEFINED, crowdedReason(*crowded)};
    return std::nullopt;
}

uint64_t EntityExpansionAllowance(uint64_t documentBytes) {
    const uint64_t scaled = documentBytes > kAllowanceCeiling ? kAllowanceCeiling : documentBytes * kAllowanceFactor;
    return std::min(kAllowanceCeiling, std::max(kAllowanceFloor, scaled));
}

std::optional<EntityRefusal> CheckEntityUse(const std::string& document) {
    if (!mayUseEntities(document)) return std::nullopt;

    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    // The document, its DTD and the declarations it holds, its elements as
    // the parser meets them; no text, no external subset, nothing resolved,
    // no tree.
    sax.startElementNs = &onElementStart;
    sax.endElementNs = &onElementEnd;
    sax.internalSubset = &onInternalSubset;
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.characters = nullptr;
    sax.ignorableWhitespace = nullptr;
    sax.cdataBlock = nullptr;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
    sax.attributeDecl = &onAttributeDeclaration;
    sax.elementDecl = nullptr;
    sax.notationDecl = nullptr;
    sax.externalSubset = nullptr;
    sax.resolveEntity = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = &onError;
    sax.entityDecl = &onEntityDeclaration;
    sax.getEntity = &onReference;
    sax.getParameterEntity = &onParameterReference;

    XmlTextSource source(document);
    // With no user data of its own, the callbacks get the parser context.
    const xmlParserCtxtPtr ctxt =
        xmlCreateIOParserCtxt(&sax, nullptr, &XmlTextSource::read, nullptr, &source, XML_CHAR_ENCODING_NONE);
    if (!ctxt) return EntityRefusal{XML_ERR_NO_MEMORY, "No memory to read the document."};
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_HUGE);

    EntityScan scan(ctxt, EntityExpansionAllowance(document.size()));
    ctxt->_private = &scan;
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);

    if (scan.refusal) return scan.refusal;
    if (!wellFormed) {
        return scan.firstError ? scan.firstError
                               : EntityRefusal{XML_ERR_DOCUMENT_END, "The document is not well-formed."};
    }
    return std::nullopt;
}

}  // namespace zarbpatch
