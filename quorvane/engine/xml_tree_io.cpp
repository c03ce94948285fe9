#include "xml_tree_io.h"

#include <expat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvane {

namespace {

// Most of a file is ASCII: widened directly, without the converter's two
// passes.
wxString FromUtf8(const char* text, size_t length) {
    thread_local std::vector<wchar_t> wide;
    wide.resize(length);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            return wxString::FromUTF8(text, length);
        }
        wide[i] = static_cast<wchar_t>(c);
    }
    return wxString(wide.data(), length);
}

wxString FromUtf8(const char* text) { return FromUtf8(text, std::strlen(text)); }

// Element and attribute names: few distinct ones, each converted once.
class NameCache {
public:
    const wxString& Get(const char* name) {
        const auto found = m_names.find(std::string_view(name));
        if (found != m_names.end()) {
            return found->second;
        }
        return m_names.emplace(std::string(name), FromUtf8(name)).first->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, wxString, Hash, std::equal_to<>> m_names;
};

bool IsWhiteOnly(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

// What the parser's callbacks build. Text arrives in pieces (a line, a line
// end, a reference); the pieces of one text node are gathered in `text` and
// become the node once something else follows.
class TreeBuilder {
public:
    TreeBuilder(XML_Parser parser, size_t maxDepth, const char* stopAfter)
        : m_parser(parser),
          m_maxDepth(maxDepth),
          m_stopAfter(stopAfter),
          m_document(new wxXmlNode(wxXML_DOCUMENT_NODE, wxEmptyString)) {
        m_levels.push_back(Level{m_document.get(), nullptr});
    }

    bool DepthExceeded() const { return m_depthExceeded; }
    bool Stopped() const { return m_stopped; }
    const wxString& Version() const { return m_version; }
    const wxString& Encoding() const { return m_encoding; }

    // The finished tree, once the whole text is parsed.
    wxXmlNode* Release() {
        FlushText();
        return m_document.release();
    }

    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<TreeBuilder*>(self)->Start(name, attributes);
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) { static_cast<TreeBuilder*>(self)->End(name); }
    static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
        static_cast<TreeBuilder*>(self)->Text(text, static_cast<size_t>(length));
    }
    static void XMLCALL OnCdataStart(void* self) { static_cast<TreeBuilder*>(self)->CdataStart(); }
    static void XMLCALL OnCdataEnd(void* self) { static_cast<TreeBuilder*>(self)->FlushText(); }
    static void XMLCALL OnComment(void* self, const XML_Char* data) {
        auto* builder = static_cast<TreeBuilder*>(self);
        builder->Add(new wxXmlNode(wxXML_COMMENT_NODE, wxS("comment"), FromUtf8(data)));
    }
    static void XMLCALL OnInstruction(void* self, const XML_Char* target, const XML_Char* data) {
        auto* builder = static_cast<TreeBuilder*>(self);
        builder->Add(new wxXmlNode(wxXML_PI_NODE, FromUtf8(target), FromUtf8(data)));
    }
    static void XMLCALL OnDeclaration(void* self, const XML_Char* version, const XML_Char* encoding, int) {
        auto* builder = static_cast<TreeBuilder*>(self);
        if (version) {
            builder->m_version = FromUtf8(version);
        }
        if (encoding) {
            builder->m_encoding = FromUtf8(encoding);
        }
    }
    // With a default handler set, references to entities that a document
    // type declares reach it instead of being expanded: they are left out.
    static void XMLCALL OnOther(void*, const XML_Char*, int) {}

private:
    struct Level {
        wxXmlNode* node;
        wxXmlNode* lastChild;
    };

    // Appends after the last child in O(1); the toolkit's AddChild walks
    // the whole list of children first.
    void Add(wxXmlNode* node) {
        FlushText();
        Level& level = m_levels.back();
        level.node->InsertChildAfter(node, level.lastChild);
        level.lastChild = node;
    }

    void Start(const XML_Char* name, const XML_Char** attributes) {
        if (m_levels.size() > m_maxDepth) {
            m_depthExceeded = true;
            XML_StopParser(m_parser, XML_FALSE);
            return;
        }
        auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, m_names.Get(name));
        wxXmlAttribute* last = nullptr;
        for (const XML_Char** a = attributes; *a; a += 2) {
            auto* attribute = new wxXmlAttribute(m_names.Get(a[0]), FromUtf8(a[1]));
            if (last) {
                last->SetNext(attribute);
            } else {
                element->SetAttributes(attribute);
            }
            last = attribute;
        }
        Add(element);
        m_levels.push_back(Level{element, nullptr});
    }

    void End(const XML_Char* name) {
        FlushText();
        m_levels.pop_back();
        if (m_stopAfter && std::strcmp(name, m_stopAfter) == 0) {
            m_stopped = true;
            XML_StopParser(m_parser, XML_FALSE);
        }
    }

    void Text(const char* text, size_t length) {
        if (!m_inText) {
            if (IsWhiteOnly(text, length)) {
                return;
            }
            m_inText = true;
            m_textType = wxXML_TEXT_NODE;
            m_text.assign(text, length);
            return;
        }
        m_text.append(text, length);
    }

    void CdataStart() {
        FlushText();
        m_inText = true;
        m_textType = wxXML_CDATA_SECTION_NODE;
        m_text.clear();
    }

    void FlushText() {
        if (!m_inText) {
            return;
        }
        m_inText = false;
        const wxString name = m_textType == wxXML_TEXT_NODE ? wxS("text") : wxS("cdata");
        auto* node = new wxXmlNode(m_textType, name, FromUtf8(m_text.data(), m_text.size()));
        m_text.clear();
        Add(node);
    }

    XML_Parser m_parser;
    size_t m_maxDepth;
    const char* m_stopAfter;
    std::unique_ptr<wxXmlNode> m_document;
    std::vector<Level> m_levels;
    bool m_depthExceeded = false;
    bool m_stopped = false;
    bool m_inText = false;
    wxXmlNodeType m_textType = wxXML_TEXT_NODE;
    NameCache m_names;
    std::string m_text;
    wxString m_version;
    wxString m_encoding;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool ParseXmlTree(std::string_view utf8, wxXmlDocument& doc, size_t maxDepth, wxString* why, const char* stopAfter,
                  bool* stopped) {
    if (why) {
        why->clear();
    }
    if (stopped) {
        *stopped = false;
    }
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser || utf8.size() > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    TreeBuilder builder(parser.get(), maxDepth, stopAfter);
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), TreeBuilder::OnStart, TreeBuilder::OnEnd);
    XML_SetCharacterDataHandler(parser.get(), TreeBuilder::OnText);
    XML_SetCdataSectionHandler(parser.get(), TreeBuilder::OnCdataStart, TreeBuilder::OnCdataEnd);
    XML_SetCommentHandler(parser.get(), TreeBuilder::OnComment);
    XML_SetProcessingInstructionHandler(parser.get(), TreeBuilder::OnInstruction);
    XML_SetXmlDeclHandler(parser.get(), TreeBuilder::OnDeclaration);
    XML_SetDefaultHandler(parser.get(), TreeBuilder::OnOther);

    const bool parsed = XML_Parse(parser.get(), utf8.data(), static_cast<int>(utf8.size()), XML_TRUE) == XML_STATUS_OK;
    if (builder.DepthExceeded()) {
        if (why) {
            *why = wxString::Format(wxS(" (elements nested deeper than %zu levels)"), maxDepth);
        }
        return false;
    }
    if (!parsed && !builder.Stopped()) {
        return false;
    }
    if (stopped) {
        *stopped = builder.Stopped();
    }
    wxXmlNode* document = builder.Release();
    // A fresh document keeps nothing of what doc held (version, encoding,
    // document type): as a load into it would.
    doc = wxXmlDocument();
    doc.SetDocumentNode(document);
    if (!builder.Version().empty()) {
        doc.SetVersion(builder.Version());
    }
    doc.SetFileEncoding(builder.Encoding().empty() ? wxString(wxS("UTF-8")) : builder.Encoding());
    return true;
}

// ----- Writing ---------------------------------------------------------------

namespace {

enum class Escape { None, Text, Attribute };

// Appends the text as UTF-8, escaped as mode says, straight from the
// string's own characters: no converted copy is made. False for a
// character UTF-8 cannot hold (a lone surrogate), which fails the save as
// the toolkit's converter fails it.
bool AppendUtf8(std::string& out, const wxString& text, Escape mode = Escape::None) {
    const wxChar* p = text.wx_str();
    const size_t length = text.length();
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint32_t>(p[i]);
        if (c < 0x80) {
            if (mode != Escape::None) {
                switch (c) {
                    case '<':
                        out += "&lt;";
                        continue;
                    case '>':
                        out += "&gt;";
                        continue;
                    case '&':
                        out += "&amp;";
                        continue;
                    case '\r':
                        out += "&#xD;";
                        continue;
                    default:
                        break;
                }
                if (mode == Escape::Attribute) {
                    switch (c) {
                        case '"':
                            out += "&quot;";
                            continue;
                        case '\t':
                            out += "&#x9;";
                            continue;
                        case '\n':
                            out += "&#xA;";
                            continue;
                        default:
                            break;
                    }
                }
            }
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            return false;
        }
    }
    return true;
}

void AppendLineStart(std::string& out, size_t indent) {
    out += '\n';
    out.append(indent, ' ');
}

class TreeWriter {
public:
    TreeWriter(const XmlWriteFilter& filter, std::string& out) : m_filter(filter), m_out(out) {}

    // False once a text could not be written.
    bool Ok() const { return m_ok; }

    bool Skipped(const wxXmlNode& node) const {
        return node.GetType() == wxXML_ELEMENT_NODE && m_filter.skipElement && m_filter.skipElement(node);
    }

    void Write(const wxXmlNode& node, size_t indent) {
        switch (node.GetType()) {
            case wxXML_ELEMENT_NODE:
                WriteElement(node, indent);
                break;
            case wxXML_TEXT_NODE:
                Put(node.GetContent(), Escape::Text);
                break;
            case wxXML_CDATA_SECTION_NODE:
                m_out += "<![CDATA[";
                Put(node.GetContent());
                m_out += "]]>";
                break;
            case wxXML_COMMENT_NODE:
                m_out += "<!--";
                Put(node.GetContent());
                m_out += "-->";
                break;
            case wxXML_PI_NODE:
                m_out += "<?";
                Put(node.GetName());
                m_out += ' ';
                Put(node.GetContent());
                m_out += "?>";
                break;
            default:
                break;
        }
    }

private:
    void Put(const wxString& text, Escape mode = Escape::None) { m_ok = AppendUtf8(m_out, text, mode) && m_ok; }

    void WriteElement(const wxXmlNode& element, size_t indent) {
        m_out += '<';
        Put(element.GetName());
        for (const wxXmlAttribute* a = element.GetAttributes(); a; a = a->GetNext()) {
            if (m_filter.skipAttribute && m_filter.skipAttribute(element, *a)) {
                continue;
            }
            m_out += ' ';
            Put(a->GetName());
            m_out += "=\"";
            Put(a->GetValue(), Escape::Attribute);
            m_out += '"';
        }
        const wxXmlNode* last = nullptr;
        for (const wxXmlNode* child = element.GetChildren(); child; child = child->GetNext()) {
            if (Skipped(*child)) {
                continue;
            }
            if (!last) {
                m_out += '>';
            }
            // Text stays where it stands; every other child gets a line.
            if (child->GetType() != wxXML_TEXT_NODE) {
                AppendLineStart(m_out, indent + 1);
            }
            Write(*child, indent + 1);
            last = child;
        }
        if (!last) {
            m_out += "/>";
            return;
        }
        if (last->GetType() != wxXML_TEXT_NODE) {
            AppendLineStart(m_out, indent);
        }
        m_out += "</";
        Put(element.GetName());
        m_out += '>';
    }

    const XmlWriteFilter& m_filter;
    std::string& m_out;
    bool m_ok = true;
};

}  // namespace

bool WriteXmlTree(const wxXmlNode& root, const XmlWriteFilter& filter, std::string& out) {
    TreeWriter writer(filter, out);
    if (writer.Skipped(root)) {
        return false;
    }
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    writer.Write(root, 0);
    out += '\n';
    return writer.Ok();
}

}  // namespace quorvane
