// Validation of product files against the schema carried in the program's
// resources (type 256, name 2).
#include <string>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include "simwin/files.h"
#include "simwin/resources.h"
#include "simwin/text.h"

#include "xml_data.h"
#include "xml_limits.h"

namespace quorvane {

namespace {

constexpr uint32_t SCHEMA_RESOURCE_TYPE = 256;
constexpr uint32_t SCHEMA_RESOURCE_NAME = 2;

// libxml2 reports problems on stderr unless told otherwise; the user sees our
// own messages only.
void IgnoreStructuredError(void*, xmlErrorPtr) {}
void IgnoreGenericError(void*, const char*, ...) {}

class QuietLibxml {
public:
    QuietLibxml()
        : m_structured(xmlStructuredError),
          m_structuredContext(xmlStructuredErrorContext),
          m_generic(xmlGenericError),
          m_genericContext(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
        // Nothing a product file or the schema names may be fetched from the network.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    }
    ~QuietLibxml() {
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
};

// The product schema, compiled from the program's resources once per
// process: every validation after the first only parses the file.
class CompiledSchema {
public:
    CompiledSchema() = default;
    CompiledSchema(const CompiledSchema&) = delete;
    CompiledSchema& operator=(const CompiledSchema&) = delete;
    ~CompiledSchema() { Clear(); }

    // The schema; throws the plain message of the step that failed. The
    // resource is looked up every time (a table look-up); it is compiled
    // again only when it is not the one compiled before.
    xmlSchemaPtr Get() {
        // The resources are the running program's own table: there is no
        // module handle to fail to obtain.
        simwin::HRSRC resource = simwin::findResource(SCHEMA_RESOURCE_NAME, SCHEMA_RESOURCE_TYPE);
        if (!resource) {
            throw wxString(wxS("Function FindResource() failed to determine the location of a schema"));
        }
        simwin::HGLOBAL handle = simwin::loadResource(resource);
        if (!handle) {
            throw wxString(wxS("Function LoadResource() failed to retrieve the schema handle"));
        }
        const uint32_t size = simwin::sizeofResource(resource);
        if (size == 0) {
            throw wxString(wxS("Function SizeofResource() failed to retrieve the schema size"));
        }
        const void* bytes = simwin::lockResource(handle);
        if (!bytes) {
            throw wxString(wxS("Function LockResource() failed to retrieve the schema pointer"));
        }
        if (m_schema && bytes == m_source && size == m_sourceSize) {
            return m_schema;
        }
        Clear();
        m_schemaDoc = xmlReadMemory(static_cast<const char*>(bytes), static_cast<int>(size), "schema.xsd", nullptr,
                                    XML_PARSE_NONET);
        if (!m_schemaDoc) {
            throw wxString(wxS("Cannot parse schema"));
        }
        m_parserContext = xmlSchemaNewDocParserCtxt(m_schemaDoc);
        if (!m_parserContext) {
            Clear();
            throw wxString(wxS("Cannot create a parser context for the schema"));
        }
        xmlSchemaSetParserStructuredErrors(m_parserContext, IgnoreStructuredError, nullptr);
        m_schema = xmlSchemaParse(m_parserContext);
        if (!m_schema) {
            Clear();
            throw wxString(wxS("The schema is invalid"));
        }
        m_source = bytes;
        m_sourceSize = size;
        return m_schema;
    }

private:
    void Clear() {
        if (m_schema) xmlSchemaFree(m_schema);
        if (m_parserContext) xmlSchemaFreeParserCtxt(m_parserContext);
        if (m_schemaDoc) xmlFreeDoc(m_schemaDoc);
        m_schema = nullptr;
        m_parserContext = nullptr;
        m_schemaDoc = nullptr;
        m_source = nullptr;
        m_sourceSize = 0;
    }

    xmlDocPtr m_schemaDoc = nullptr;
    xmlSchemaParserCtxtPtr m_parserContext = nullptr;
    xmlSchemaPtr m_schema = nullptr;
    const void* m_source = nullptr;
    uint32_t m_sourceSize = 0;
};

CompiledSchema& ProductSchema() {
    static CompiledSchema schema;
    return schema;
}

// Notes whether the parser met a fault of form (the file is not XML at
// all) as opposed to a breach of the schema, which the validator reports.
void NoteParseFault(void* seen, xmlErrorPtr error) {
    if (error && error->domain == XML_FROM_PARSER && error->level >= XML_ERR_ERROR) {
        *static_cast<bool*>(seen) = true;
    }
}

// What one validation allocates besides the schema.
struct ValidationContext {
    xmlSchemaValidCtxtPtr context = nullptr;

    ValidationContext() = default;
    ValidationContext(const ValidationContext&) = delete;
    ValidationContext& operator=(const ValidationContext&) = delete;
    ~ValidationContext() {
        if (context) xmlSchemaFreeValidCtxt(context);
    }
};

}  // namespace

bool XmlData::ValidateAgainstSchema(const wxString& path) {
    const wxScopedCharBuffer utf8 = path.utf8_str();
    // Through the shared reader: a pipe or a device in the file's place
    // would hang the parser or feed it without end.
    std::string content;
    simwin::ReadFailure failure = simwin::ReadFailure::None;
    const bool read = simwin::readFile(std::string(utf8.data(), utf8.length()), &content, &failure, MAX_FILE_BYTES) ==
                      simwin::ERROR_SUCCESS;
    return ValidateAgainstSchema(path, read ? &content : nullptr, failure);
}

bool XmlData::ValidateAgainstSchema(const wxString& path, const std::string* content, simwin::ReadFailure failure) {
    QuietLibxml quiet;
    ValidationContext v;
    v.context = xmlSchemaNewValidCtxt(ProductSchema().Get());
    if (!v.context) {
        throw wxString(wxS("Cannot create a validation context for the schema"));
    }
    xmlSchemaSetValidStructuredErrors(v.context, IgnoreStructuredError, nullptr);

    // The bytes are validated as they are parsed: no tree of them is built.
    // libxml2's own limits stay in force (no XML_PARSE_HUGE): elements
    // nested at most 256 deep, text nodes of at most 10 MB.
    bool parseFault = content == nullptr;
    int result = -1;
    if (content) {
        xmlParserInputBufferPtr input =
            xmlParserInputBufferCreateMem(content->data(), static_cast<int>(content->size()), XML_CHAR_ENCODING_NONE);
        if (!input) {
            throw wxString(wxS("Failed to parse xml: ") + path);
        }
        xmlSetStructuredErrorFunc(&parseFault, NoteParseFault);
        // The stream takes the input over and frees it.
        result = xmlSchemaValidateStream(v.context, input, XML_CHAR_ENCODING_NONE, nullptr, nullptr);
        xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
    }
    if (parseFault || result < 0) {
        const bool fileFault = failure == simwin::ReadFailure::NotAFile || failure == simwin::ReadFailure::TooLarge;
        throw wxString(wxS("Failed to parse xml: ") + path +
                       (fileFault ? wxS(" (the file ") +
                                        wxString::FromUTF8(simwin::readFailureText(failure, MAX_FILE_BYTES)) + wxS(")")
                                  : wxString()));
    }
    return result == 0;
}

}  // namespace quorvane
