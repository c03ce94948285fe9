// The XML document component over libxml2.
#include "xml_document.h"

#include "simwin/files.h"
#include "xml_entity_check.h"
#include "zarbpatch_error.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace zarbpatch {

const char* const kXmlSource = "XML document";

namespace {

// The error number an automation call reports for a failed operation
// (E_FAIL), as the program's handlers show it.
constexpr long kXmlFailure = static_cast<long>(static_cast<int32_t>(0x80004005u));

// The largest document load reads. The catalogs grow with every bulletin
// (10,000 bulletins take some 5 MB) and the tree takes several times the
// bytes: a larger file is refused before anything of it is parsed.
constexpr size_t kMaxDocumentBytes = size_t(64) << 20;

[[noreturn]] void raiseXml(const std::string& description) {
    throw ZarbPatchError(kXmlFailure, description, kXmlSource);
}

const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string s(const xmlChar* p) { return p ? std::string(reinterpret_cast<const char*>(p)) : std::string(); }

// Collects libxml2's messages while a parse or a query runs, and keeps
// every external entity out (noting the first one asked for); both are put
// back afterwards.
class LibxmlGuard {
public:
    LibxmlGuard()
        : structured_(xmlStructuredError),
          structuredContext_(xmlStructuredErrorContext),
          loader_(xmlGetExternalEntityLoader()),
          outer_(current) {
        xmlSetStructuredErrorFunc(this, &LibxmlGuard::collect);
        xmlSetExternalEntityLoader(&LibxmlGuard::refuse);
        current = this;
    }
    ~LibxmlGuard() {
        current = outer_;
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
        xmlSetExternalEntityLoader(loader_);
    }
    LibxmlGuard(const LibxmlGuard&) = delete;
    LibxmlGuard& operator=(const LibxmlGuard&) = delete;

    static void collect(void* self, xmlErrorPtr error) {
        auto* guard = static_cast<LibxmlGuard*>(self);
        if (!error || !guard->message.empty()) return;  // the first error says most
        guard->code = error->code;
        guard->message = error->message ? error->message : "unknown error";
        while (!guard->message.empty() && (guard->message.back() == '\n' || guard->message.back() == ' ')) {
            guard->message.pop_back();
        }
        if (error->line > 0) guard->message += " (line " + std::to_string(error->line) + ")";
    }
    static xmlParserInputPtr refuse(const char* url, const char* publicId, xmlParserCtxtPtr) {
        if (current && !current->refusedEntity) {
            current->refusedEntity = url ? url : (publicId ? publicId : "");
        }
        return nullptr;
    }

    int code = 0;
    std::string message;
    std::optional<std::string> refusedEntity;

private:
    static thread_local LibxmlGuard* current;
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
    xmlExternalEntityLoader loader_;
    LibxmlGuard* outer_;
};

thread_local LibxmlGuard* LibxmlGuard::current = nullptr;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(std::string text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    text.erase(e);
    text.erase(0, b);
    return text;
}

bool allBlank(const xmlChar* content) {
    for (const xmlChar* p = content; p && *p; ++p) {
        if (!isBlank(static_cast<char>(*p))) return false;
    }
    return true;
}

// The first element deeper than kMaxElementDepth, found without recursion; null
// when there is none.
const xmlNode* tooDeep(const xmlNode* root) {
    int depth = 1;
    for (const xmlNode* n = root; n;) {
        if (n->type == XML_ELEMENT_NODE && depth > kMaxElementDepth) return n;
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            ++depth;
            continue;
        }
        while (n && n != root && !n->next) {
            n = n->parent;
            --depth;
        }
        if (!n || n == root) break;
        n = n->next;
    }
    return nullptr;
}

// The element depth while libxml2 builds the tree: an element deeper than
// kMaxElementDepth stops the parse at once, before the rest of a hostile document
// (millions of nested elements) is made into nodes.
struct DepthWatch {
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
    int depth = 0;
    int tooDeepAtLine = 0;
};

void watchedStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nbNamespaces,
                  const xmlChar** namespaces, int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* watch = static_cast<DepthWatch*>(ctxt->_private);
    if (++watch->depth > kMaxElementDepth) {
        if (!watch->tooDeepAtLine) watch->tooDeepAtLine = xmlSAX2GetLineNumber(ctx);
        xmlStopParser(ctxt);
        return;
    }
    watch->start(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted, attributes);
}

void watchedEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    auto* watch = static_cast<DepthWatch*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    --watch->depth;
    watch->end(ctx, localname, prefix, uri);
}

// The tree of text, as xmlReadIO makes it, with the depth watched.
xmlDocPtr parseWatchingDepth(const std::string& text, int options, DepthWatch* watch) {
    const xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return nullptr;
    watch->start = ctxt->sax->startElementNs;
    watch->end = ctxt->sax->endElementNs;
    ctxt->sax->startElementNs = &watchedStart;
    ctxt->sax->endElementNs = &watchedEnd;
    ctxt->_private = watch;
    XmlTextSource source(text);
    xmlDocPtr parsed = xmlCtxtReadIO(ctxt, &XmlTextSource::read, nullptr, &source, "document.xml", nullptr, options);
    if (parsed && watch->tooDeepAtLine) {
        xmlFreeDoc(parsed);
        parsed = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    return parsed;
}

// White-space-only text between elements goes when white space is not
// preserved (except where xml:space="preserve" asks for it).
void dropBlankText(xmlNodePtr node) {
    xmlNodePtr child = node->children;
    while (child) {
        xmlNodePtr next = child->next;
        if (child->type == XML_TEXT_NODE && allBlank(child->content) && xmlNodeGetSpacePreserve(child) != 1) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            dropBlankText(child);
        }
        child = next;
    }
}

std::string qualifiedName(const xmlNode* n) {
    if (n->ns && n->ns->prefix) return s(n->ns->prefix) + ":" + s(n->name);
    return s(n->name);
}

std::string content(const xmlNode* n) {
    // One text child (what most values are): its text, without the copy
    // libxml2 would make first.
    const xmlNode* only = n->children;
    if ((n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) && only && !only->next &&
        only->type == XML_TEXT_NODE) {
        return s(only->content);
    }
    xmlChar* c = xmlNodeGetContent(n);
    std::string out = s(c);
    xmlFree(c);
    return out;
}

// Line breaks as a Windows program writes them: LF becomes CR LF.
void appendWithCrLf(std::string& out, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
}

// Markup characters as the serializer writes them: & < > in text; & < "
// and the white-space controls (which a parser would fold) in attribute values.
std::string escape(const std::string& text, bool attributeValue) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += attributeValue ? ">" : "&gt;";
                break;
            case '"':
                out += attributeValue ? "&quot;" : "\"";
                break;
            case '\n':
                out += attributeValue ? "&#xA;" : "\n";
                break;
            case '\r':
                out += attributeValue ? "&#xD;" : "\r";
                break;
            case '\t':
                out += attributeValue ? "&#x9;" : "\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void serialize(const xmlNode* n, std::string& out) {
    switch (n->type) {
        case XML_ELEMENT_NODE: {
            const std::string name = qualifiedName(n);
            out += "<" + name;
            for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) {
                out += ns->prefix ? " xmlns:" + s(ns->prefix) : std::string(" xmlns");
                out += "=\"" + escape(s(ns->href), true) + "\"";
            }
            for (const xmlAttr* a = n->properties; a; a = a->next) {
                out += " " + qualifiedName(reinterpret_cast<const xmlNode*>(a)) + "=\"" +
                       escape(content(reinterpret_cast<const xmlNode*>(a)), true) + "\"";
            }
            if (!n->children) {
                out += "/>";
                return;
            }
            out += ">";
            for (const xmlNode* c = n->children; c; c = c->next) serialize(c, out);
            out += "</" + name + ">";
            return;
        }
        case XML_TEXT_NODE:
            appendWithCrLf(out, escape(s(n->content), false));
            return;
        case XML_CDATA_SECTION_NODE:
            out += "<![CDATA[";
            appendWithCrLf(out, s(n->content));
            out += "]]>";
            return;
        case XML_COMMENT_NODE:
            out += "<!--" + s(n->content) + "-->";
            return;
        case XML_PI_NODE:
            out += "<?" + s(n->name) + (n->content && *n->content ? " " + s(n->content) : std::string()) + "?>";
            return;
        case XML_ENTITY_REF_NODE:
            out += "&" + s(n->name) + ";";
            return;
        case XML_ATTRIBUTE_NODE:
            out += qualifiedName(n) + "=\"" + escape(content(n), true) + "\"";
            return;
        case XML_DOCUMENT_NODE:
            for (const xmlNode* c = n->children; c; c = c->next) {
                if (c->type == XML_DTD_NODE) continue;
                serialize(c, out);
                out += "\r\n";
            }
            return;
        default:
            return;
    }
}

void link(xmlNodePtr parent, xmlNodePtr child) {
    // By hand, not xmlAddChild: that merges adjacent text nodes and frees the
    // one given, which a handle may still name.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

void linkAttribute(xmlNodePtr element, xmlAttrPtr attribute) {
    attribute->parent = element;
    attribute->next = nullptr;
    attribute->prev = nullptr;
    if (!element->properties) {
        element->properties = attribute;
        return;
    }
    xmlAttrPtr last = element->properties;
    while (last->next) last = last->next;
    last->next = attribute;
    attribute->prev = last;
}

bool sameName(const xmlNode* a, const xmlNode* b) { return qualifiedName(a) == qualifiedName(b); }

uint64_t newStamp() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

double XPathNumber(const std::string& text) { return xmlXPathCastStringToNumber(x(text)); }

namespace detail {

// One libxml2 document with the nodes made for it that hang nowhere yet
// (created, cloned or taken out), freed with it.
struct XmlDocumentData {
    explicit XmlDocumentData(bool preserve)
        : doc(xmlNewDoc(BAD_CAST "1.0")), preserveWhiteSpace(preserve), stamp(newStamp()) {}
    ~XmlDocumentData() {
        for (xmlNodePtr n : detached) {
            if (!n->parent) xmlFreeNode(n);
        }
        xmlFreeDoc(doc);
    }
    XmlDocumentData(const XmlDocumentData&) = delete;
    XmlDocumentData& operator=(const XmlDocumentData&) = delete;

    void keep(xmlNodePtr n) { detached.push_back(n); }
    void changed() { stamp = newStamp(); }
    void attached(xmlNodePtr n) { detached.erase(std::remove(detached.begin(), detached.end(), n), detached.end()); }

    xmlDocPtr doc;
    bool preserveWhiteSpace;
    long errorCode = 0;
    std::string errorReason;
    std::vector<xmlNodePtr> detached;
    uint64_t stamp;
};

}  // namespace detail

using detail::XmlDocumentData;

// --- XmlNode -------------------------------------------------------------------

_xmlNode* XmlNode::checked() const {
    if (!node_) RaiseError(kErrObjectNotSet);
    return node_;
}

std::string XmlNode::text() const {
    const xmlNodePtr n = checked();
    std::string value = content(n);
    if (n->type == XML_ATTRIBUTE_NODE || doc_->preserveWhiteSpace) return value;
    return trimmed(std::move(value));
}

void XmlNode::setText(const std::string& value) const {
    const xmlNodePtr n = checked();
    if (n->type == XML_DOCUMENT_NODE) raiseXml("The text of a document cannot be written.");
    doc_->changed();
    if (n->type == XML_ATTRIBUTE_NODE) {
        // One text child with the value taken literally (libxml2's own setter
        // would read entity references in it).
        xmlFreeNodeList(n->children);
        n->children = n->last = nullptr;
        const xmlNodePtr textNode = xmlNewDocTextLen(n->doc, x(value), static_cast<int>(value.size()));
        link(n, textNode);
        return;
    }
    if (n->type != XML_ELEMENT_NODE) {
        xmlNodeSetContentLen(n, x(value), static_cast<int>(value.size()));
        return;
    }
    // The old content is taken out, not freed: a handle may still name it.
    while (xmlNodePtr child = n->children) {
        xmlUnlinkNode(child);
        doc_->keep(child);
    }
    if (!value.empty()) link(n, xmlNewDocTextLen(n->doc, x(value), static_cast<int>(value.size())));
}

XmlNodeList XmlNode::selectNodes(const std::string& query, const XPathVariables& variables) const {
    return evaluate(doc_, checked(), query, variables);
}

XmlNode XmlNode::selectSingleNode(const std::string& query, const XPathVariables& variables) const {
    return selectNodes(query, variables).item(0);
}

XmlNode XmlNode::appendChild(const XmlNode& child) const {
    const xmlNodePtr parent = checked();
    const xmlNodePtr c = child.checked();
    if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE) {
        raiseXml("Only an element or a document takes child nodes.");
    }
    if (c->type == XML_ATTRIBUTE_NODE || c->type == XML_DOCUMENT_NODE) {
        raiseXml("An attribute or a document cannot be appended as a child node.");
    }
    if (parent->type == XML_DOCUMENT_NODE && c->type == XML_ELEMENT_NODE &&
        xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent))) {
        raiseXml("A document has only one root element.");
    }
    doc_->changed();
    if (child.doc_ != doc_) {
        const xmlNodePtr copy = xmlDocCopyNode(c, doc_->doc, 1);
        if (!copy) raiseXml("The node could not be copied.");
        link(parent, copy);
        return XmlNode(doc_, copy);
    }
    for (xmlNodePtr up = parent; up; up = up->parent) {
        if (up == c) raiseXml("A node cannot be appended to itself or to a node inside it.");
    }
    if (c->parent) {
        xmlUnlinkNode(c);
    } else {
        doc_->attached(c);
    }
    link(parent, c);
    return XmlNode(doc_, c);
}

XmlNode XmlNode::cloneNode(bool deep) const {
    const xmlNodePtr n = checked();
    if (n->type == XML_DOCUMENT_NODE) raiseXml("A document cannot be cloned as a node.");
    const xmlNodePtr copy = xmlDocCopyNode(n, doc_->doc, deep ? 1 : 2);
    if (!copy) raiseXml("The node could not be copied.");
    copy->parent = nullptr;
    doc_->keep(copy);
    return XmlNode(doc_, copy);
}

XmlNode XmlNode::parentNode() const {
    const xmlNodePtr n = checked();
    if (n->type == XML_ATTRIBUTE_NODE || !n->parent) return {};
    return XmlNode(doc_, n->parent);
}

std::string XmlNode::baseName() const {
    const xmlNodePtr n = checked();
    return (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE || n->type == XML_PI_NODE) ? s(n->name)
                                                                                                    : std::string();
}

std::string XmlNode::nodeName() const {
    const xmlNodePtr n = checked();
    switch (n->type) {
        case XML_TEXT_NODE:
            return "#text";
        case XML_CDATA_SECTION_NODE:
            return "#cdata-section";
        case XML_COMMENT_NODE:
            return "#comment";
        case XML_DOCUMENT_NODE:
            return "#document";
        default:
            return qualifiedName(n);
    }
}

std::string XmlNode::xml() const {
    std::string out;
    serialize(checked(), out);
    return out;
}

XmlNode XmlNode::getNamedItem(const std::string& name) const {
    const xmlNodePtr n = checked();
    if (n->type != XML_ELEMENT_NODE) return {};
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
        if (qualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name)
            return XmlNode(doc_, reinterpret_cast<xmlNodePtr>(a));
    }
    return {};
}

XmlNode XmlNode::setNamedItem(const XmlNode& attribute) const {
    const xmlNodePtr element = checked();
    const xmlNodePtr a = attribute.checked();
    if (element->type != XML_ELEMENT_NODE) raiseXml("Only an element has attributes.");
    if (a->type != XML_ATTRIBUTE_NODE) raiseXml("Only an attribute can be set as a named item.");
    if (a->parent == element) return attribute;
    doc_->changed();
    xmlAttrPtr toLink = nullptr;
    if (attribute.doc_ == doc_ && !a->parent) {
        toLink = reinterpret_cast<xmlAttrPtr>(a);
        doc_->attached(a);
    } else {
        toLink = xmlCopyProp(element, reinterpret_cast<xmlAttrPtr>(a));
        if (!toLink) raiseXml("The attribute could not be copied.");
    }
    for (xmlAttrPtr old = element->properties; old; old = old->next) {
        if (sameName(reinterpret_cast<xmlNodePtr>(old), reinterpret_cast<xmlNodePtr>(toLink))) {
            xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(old));
            doc_->keep(reinterpret_cast<xmlNodePtr>(old));
            break;
        }
    }
    linkAttribute(element, toLink);
    return XmlNode(doc_, reinterpret_cast<xmlNodePtr>(toLink));
}

// --- XmlNodeList ---------------------------------------------------------------

XmlNode XmlNodeList::item(long index) const {
    if (index < 0 || index >= length()) return {};
    return nodes_[static_cast<size_t>(index)];
}

// --- XmlDocument ---------------------------------------------------------------

XmlDocument::XmlDocument() : data_(std::make_shared<XmlDocumentData>(false)) {}

void XmlDocument::setPreserveWhiteSpace(bool preserve) { data_->preserveWhiteSpace = preserve; }
bool XmlDocument::preserveWhiteSpace() const { return data_->preserveWhiteSpace; }

long FileErrorCode(uint32_t fileError) {
    return static_cast<long>(static_cast<int32_t>(0x80070000u | (fileError & 0xFFFFu)));
}

bool XmlDocument::load(const std::string& path) {
    std::string bytes;
    const simwin::DWORD rc = simwin::readFile(path, &bytes, nullptr, kMaxDocumentBytes);
    if (rc == simwin::ERROR_FILE_TOO_LARGE) {
        // The system's text for it speaks of saving; this only reads.
        return refuse(FileErrorCode(rc), "The file is larger than the " + std::to_string(kMaxDocumentBytes >> 20) +
                                             " MiB that can be read.");
    }
    if (rc != simwin::ERROR_SUCCESS) return refuse(FileErrorCode(rc), simwin::fileErrorText(rc));
    return loadXML(bytes);
}

bool XmlDocument::refuse(long code, const std::string& reason) {
    // Handles into the old content keep it; the document starts afresh.
    data_ = std::make_shared<XmlDocumentData>(data_->preserveWhiteSpace);
    data_->errorCode = code;
    data_->errorReason = reason;
    return false;
}

bool XmlDocument::loadXML(const std::string& text) {
    if (text.size() > static_cast<size_t>(INT_MAX)) return refuse(XML_ERR_DOCUMENT_END, "The document is too large.");
    LibxmlGuard guard;
    // libxml2 compares each attribute of an element with every earlier one:
    // an element of too many is refused before any parser reads it.
    if (const std::optional<EntityRefusal> crowded = CheckAttributeCounts(text)) {
        return refuse(crowded->code, crowded->reason);
    }
    // What entities would add, and whether each one used is declared, is
    // known before anything is expanded: past the bound, or with a
    // reference to an entity the document does not declare (its text would
    // be lost), the document does not load.
    if (const std::optional<EntityRefusal> refusal = CheckEntityUse(text)) {
        return refuse(refusal->code, refusal->reason);
    }
    // Entities are replaced by their text once, here, so that no read of a
    // value expands anything and every field reads the same text. No
    // network, no DTD loaded; an external entity is never read, and a
    // document that needs one does not load (its text would be incomplete).
    // The defaults that the document type declares are supplied, as every
    // XML processor must: a default reads as the attribute written out.
    // libxml2's limits for huge documents: what one text or value may hold
    // is bounded by the largest file load reads and by the entity check, and
    // how deep elements nest is watched while the tree is made (and checked
    // again on the tree, for the elements that entities bring).
    DepthWatch depth;
    const xmlDocPtr parsed =
        parseWatchingDepth(text, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_HUGE, &depth);
    if (depth.tooDeepAtLine) return refuse(XML_ERR_INTERNAL_ERROR, ElementsTooDeepReason(depth.tooDeepAtLine));
    if (parsed && guard.refusedEntity) {
        xmlFreeDoc(parsed);
        return refuse(XML_IO_LOAD_ERROR, "The external entity \"" + *guard.refusedEntity + "\" is not read.");
    }
    if (!parsed || !xmlDocGetRootElement(parsed)) {
        if (parsed) xmlFreeDoc(parsed);
        return refuse(guard.code ? guard.code : XML_ERR_DOCUMENT_EMPTY,
                      guard.message.empty() ? "The document is empty." : guard.message);
    }
    if (const xmlNode* deep = tooDeep(xmlDocGetRootElement(parsed))) {
        const long line = xmlGetLineNo(deep);
        xmlFreeDoc(parsed);
        return refuse(XML_ERR_INTERNAL_ERROR, ElementsTooDeepReason(line));
    }
    auto fresh = std::make_shared<XmlDocumentData>(data_->preserveWhiteSpace);
    xmlFreeDoc(fresh->doc);
    fresh->doc = parsed;
    if (!fresh->preserveWhiteSpace) dropBlankText(xmlDocGetRootElement(parsed));
    data_ = fresh;
    return true;
}

long XmlDocument::parseErrorCode() const { return data_->errorCode; }
std::string XmlDocument::parseErrorReason() const { return data_->errorReason; }

XmlNode XmlDocument::documentElement() const {
    const xmlNodePtr root = xmlDocGetRootElement(data_->doc);
    return root ? XmlNode(data_, root) : XmlNode();
}

uint64_t XmlDocument::contentStamp() const { return data_->stamp; }

XmlNode XmlDocument::node() const { return XmlNode(data_, reinterpret_cast<xmlNodePtr>(data_->doc)); }

XmlNodeList XmlDocument::selectNodes(const std::string& query, const XPathVariables& variables) const {
    return node().selectNodes(query, variables);
}

XmlNode XmlDocument::selectSingleNode(const std::string& query, const XPathVariables& variables) const {
    return node().selectSingleNode(query, variables);
}

XmlNode XmlDocument::createElement(const std::string& name) const {
    if (xmlValidateName(x(name), 0) != 0) raiseXml("\"" + name + "\" is not a valid element name.");
    const xmlNodePtr n = xmlNewDocNode(data_->doc, nullptr, x(name), nullptr);
    data_->keep(n);
    return XmlNode(data_, n);
}

XmlNode XmlDocument::createAttribute(const std::string& name) const {
    if (xmlValidateName(x(name), 0) != 0) raiseXml("\"" + name + "\" is not a valid attribute name.");
    const xmlAttrPtr a = xmlNewDocProp(data_->doc, x(name), nullptr);
    data_->keep(reinterpret_cast<xmlNodePtr>(a));
    return XmlNode(data_, reinterpret_cast<xmlNodePtr>(a));
}

XmlNodeList XmlNode::evaluate(const std::shared_ptr<XmlDocumentData>& data, xmlNodePtr context,
                              const std::string& query, const XPathVariables& variables) {
    LibxmlGuard guard;
    xmlXPathContextPtr ctx = xmlXPathNewContext(data->doc);
    if (!ctx) raiseXml("No memory for a query.");
    ctx->node = context;
    ctx->error = &LibxmlGuard::collect;
    ctx->userData = &guard;
    for (const auto& [name, value] : variables) {
        xmlXPathObjectPtr v = value.number ? xmlXPathNewFloat(*value.number) : xmlXPathNewString(x(value.text));
        if (xmlXPathRegisterVariable(ctx, x(name), v) != 0) {
            xmlXPathFreeObject(v);
            xmlXPathFreeContext(ctx);
            raiseXml("The query variable $" + name + " could not be set.");
        }
    }
    xmlXPathObjectPtr result = xmlXPathEvalExpression(x(query), ctx);
    xmlXPathFreeContext(ctx);
    if (!result) {
        raiseXml("Invalid query \"" + query + "\"" + (guard.message.empty() ? "" : ": " + guard.message));
    }
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        raiseXml("The query \"" + query + "\" does not select nodes.");
    }
    XmlNodeList list;
    if (result->nodesetval) {
        xmlXPathNodeSetSort(result->nodesetval);
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            const xmlNodePtr n = result->nodesetval->nodeTab[i];
            if (n->type == XML_NAMESPACE_DECL) continue;  // libxml2 hands out copies of these
            list.nodes_.push_back(XmlNode(data, n));
        }
    }
    xmlXPathFreeObject(result);
    return list;
}

}  // namespace zarbpatch
