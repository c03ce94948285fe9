// ZarbPatch's XML document component: documents, nodes and node lists with
// the operations the program relies on (load, queries in XPath 1.0, text,
// attributes, append, clone, parent, serialization), over libxml2.
//
// Nodes and lists are handles: copying one copies the handle, and every
// handle keeps its document alive. A handle may name no node ("none", as a
// query that selects nothing gives it); every call on none raises error 91,
// and an invalid query raises an error named after this component. Values
// from data files go into queries as XPath variables ($name), never into the
// query text.
//
// Loading reads through the simulated machine's file functions and never
// reaches the network or an external entity. Entities are replaced by their
// text while the document loads, and the attribute defaults its document
// type declares are supplied; a document that nests too deep, has an
// element of too many attributes, whose entities would add more than their
// bound (xml_entity_check.h), that uses an entity it does not declare, or
// needs an external entity or DTD does not load.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

struct _xmlNode;

namespace zarbpatch {

namespace detail {
struct XmlDocumentData;
}

class XmlNode;
class XmlNodeList;

// The source named by the errors of this component.
extern const char* const kXmlSource;  // "XML document"

// A value for an XPath variable: a text, or a number (compared as XPath
// compares a node with a number).
struct XPathValue {
    std::string text;
    std::optional<double> number;
    XPathValue(std::string t) : text(std::move(t)) {}
    XPathValue(const char* t) : text(t) {}
    static XPathValue Number(double n) {
        XPathValue v("");
        v.number = n;
        return v;
    }
};
// Variables by name, without the '$'.
using XPathVariables = std::vector<std::pair<std::string, XPathValue>>;

// The number the query language reads from a text, as number() and a
// comparison of a node with a number read it ("012" and " 12.0" are 12);
// NaN for a text that is no number.
double XPathNumber(const std::string& text);

class XmlNode {
public:
    XmlNode() = default;  // none

    bool isNone() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    // text: an element's character content (without its leading and trailing
    // white space when its document does not preserve white space), an
    // attribute's value. Writing an element's text replaces its content.
    std::string text() const;
    void setText(const std::string& value) const;

    XmlNodeList selectNodes(const std::string& query, const XPathVariables& variables = {}) const;
    XmlNode selectSingleNode(const std::string& query, const XPathVariables& variables = {}) const;

    // Appends child as this node's last child and returns it. A node of this
    // document is moved; a node of another document is appended as a deep
    // copy (the original stays as it was), and the copy is returned.
    XmlNode appendChild(const XmlNode& child) const;
    // A copy of this node (deep: with its content) that belongs to the same
    // document and has no parent yet.
    XmlNode cloneNode(bool deep) const;
    XmlNode parentNode() const;    // none for a root's document, an attribute, an unattached node
    std::string baseName() const;  // local name, without a prefix
    std::string nodeName() const;  // qualified name ("#text" for text)

    // The node's markup: start tag, content and end tag, an empty element as
    // one self-closing tag, content escaped as serialized (& < > in text,
    // & < " in attribute values) and line breaks in text as CR LF.
    std::string xml() const;

    // The element's attributes (IXMLDOMNamedNodeMap): the attribute of that
    // name or none; setNamedItem adds or replaces one (an attribute of
    // another document, or one set on another element, is copied first) and
    // returns the attribute now on the element.
    XmlNode getNamedItem(const std::string& name) const;
    XmlNode setNamedItem(const XmlNode& attribute) const;

private:
    friend class XmlDocument;
    friend class XmlNodeList;
    XmlNode(std::shared_ptr<detail::XmlDocumentData> doc, _xmlNode* node) : doc_(std::move(doc)), node_(node) {}
    _xmlNode* checked() const;
    static XmlNodeList evaluate(const std::shared_ptr<detail::XmlDocumentData>& doc, _xmlNode* context,
                                const std::string& query, const XPathVariables& variables);

    std::shared_ptr<detail::XmlDocumentData> doc_;
    _xmlNode* node_ = nullptr;
};

class XmlNodeList {
public:
    XmlNodeList() = default;  // an empty list
    explicit XmlNodeList(std::vector<XmlNode> nodes) : nodes_(std::move(nodes)) {}

    long length() const { return static_cast<long>(nodes_.size()); }
    // The node at index (from 0), or none outside the list.
    XmlNode item(long index) const;

    class iterator {
    public:
        iterator(const XmlNodeList* list, long index) : list_(list), index_(index) {}
        XmlNode operator*() const { return list_->item(index_); }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return index_ != other.index_; }

    private:
        const XmlNodeList* list_;
        long index_;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, length()); }

private:
    friend class XmlNode;
    friend class XmlDocument;
    // Each node's own document is held, so a list may mix documents' nodes.
    std::vector<XmlNode> nodes_;
};

// parseErrorCode() of a file that could not be read: the file error as an
// HRESULT (0x8007xxxx).
long FileErrorCode(uint32_t fileError);

// A document object: loading replaces its content (nodes taken from the old
// content stay valid). Not copyable, as one object is one document.
class XmlDocument {
public:
    XmlDocument();  // a new, empty document
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Set before load: whether white-space-only text and leading and
    // trailing white space of texts are kept (off by default).
    void setPreserveWhiteSpace(bool preserve);
    bool preserveWhiteSpace() const;

    // Loads a file (a Windows path, relative to the current folder) or a
    // text. Returns whether it loaded; otherwise the document is empty and
    // parseErrorCode() is not 0.
    bool load(const std::string& path);
    bool loadXML(const std::string& text);
    long parseErrorCode() const;
    std::string parseErrorReason() const;

    XmlNode documentElement() const;
    // The document itself as a node: queries from the document, xml of it.
    XmlNode node() const;
    XmlNodeList selectNodes(const std::string& query, const XPathVariables& variables = {}) const;
    XmlNode selectSingleNode(const std::string& query, const XPathVariables& variables = {}) const;

    XmlNode createElement(const std::string& name) const;
    XmlNode createAttribute(const std::string& name) const;

    // A number for the document's present content: every load, and every
    // change made through one of its nodes, gives it one never used before.
    uint64_t contentStamp() const;

    // Something worked out from the present content (an index of it: T
    // built from the document), made on the first call after a load or a
    // change and kept with this document object until the next one.
    template <class T>
    const T& derived() const {
        if (!derived_ || derivedStamp_ != contentStamp() || derivedType_ != &typeid(T)) {
            derived_.reset();  // the old one may hold the old content
            derived_ = std::make_shared<const T>(*this);
            derivedStamp_ = contentStamp();
            derivedType_ = &typeid(T);
        }
        return *static_cast<const T*>(derived_.get());
    }

private:
    // Empties the document after a load that failed; always false.
    bool refuse(long code, const std::string& reason);

    std::shared_ptr<detail::XmlDocumentData> data_;
    mutable std::shared_ptr<const void> derived_;
    mutable uint64_t derivedStamp_ = 0;
    mutable const std::type_info* derivedType_ = nullptr;
};

}  // namespace zarbpatch
