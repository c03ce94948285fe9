// Validation of product files against the schema carried in the program's
// resources (type 256, name 2).
#include <string>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <simwin/paths.h>
#include <simwin/resources.h>
#include <simwin/text.h>

#include "xml_data.h"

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

// Everything one validation allocates, freed in the order: file document,
// validation context, schema, schema parser context, schema document.
struct ValidationResources {
    xmlDocPtr schemaDoc = nullptr;
    xmlSchemaParserCtxtPtr parserContext = nullptr;
    xmlSchemaPtr schema = nullptr;
    xmlSchemaValidCtxtPtr validContext = nullptr;
    xmlDocPtr fileDoc = nullptr;

    ValidationResources() = default;
    ValidationResources(const ValidationResources&) = delete;
    ValidationResources& operator=(const ValidationResources&) = delete;
    ~ValidationResources() {
        if (fileDoc) xmlFreeDoc(fileDoc);
        if (validContext) xmlSchemaFreeValidCtxt(validContext);
        if (schema) xmlSchemaFree(schema);
        if (parserContext) xmlSchemaFreeParserCtxt(parserContext);
        if (schemaDoc) xmlFreeDoc(schemaDoc);
    }
};

}  // namespace

bool XmlData::ValidateAgainstSchema(const wxString& path) {
    QuietLibxml quiet;

    // The resources are the running program's own table: there is no module
    // handle to fail to obtain.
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

    ValidationResources r;
    r.schemaDoc = xmlReadMemory(static_cast<const char*>(bytes), static_cast<int>(size), "schema.xsd",
                                nullptr, XML_PARSE_NONET);
    if (!r.schemaDoc) {
        throw wxString(wxS("Cannot parse schema"));
    }
    r.parserContext = xmlSchemaNewDocParserCtxt(r.schemaDoc);
    if (!r.parserContext) {
        throw wxString(wxS("Cannot create a parser context for the schema"));
    }
    xmlSchemaSetParserStructuredErrors(r.parserContext, IgnoreStructuredError, nullptr);
    r.schema = xmlSchemaParse(r.parserContext);
    if (!r.schema) {
        throw wxString(wxS("The schema is invalid"));
    }
    r.validContext = xmlSchemaNewValidCtxt(r.schema);
    if (!r.validContext) {
        throw wxString(wxS("Cannot create a validation context for the schema"));
    }
    xmlSchemaSetValidStructuredErrors(r.validContext, IgnoreStructuredError, nullptr);

    const wxScopedCharBuffer utf8 = path.utf8_str();
    const std::string hostPath = simwin::toHostPath(std::string(utf8.data(), utf8.length()));
    // Through the shared reader: a pipe or a device in the file's place
    // would hang the parser or feed it without end.
    std::string content;
    simwin::ReadFailure failure = simwin::ReadFailure::None;
    if (simwin::readWholeFile(hostPath, &content, &failure)) {
        // libxml2's own limits stay in force (no XML_PARSE_HUGE): elements
        // nested at most 256 deep, text nodes of at most 10 MB.
        r.fileDoc = xmlReadMemory(content.data(), static_cast<int>(content.size()), hostPath.c_str(), nullptr,
                                  XML_PARSE_NONET);
    }
    if (!r.fileDoc) {
        const bool fileFault = failure == simwin::ReadFailure::NotAFile || failure == simwin::ReadFailure::TooLarge;
        throw wxString(wxS("Failed to parse xml: ") + path +
                       (fileFault ? wxS(" (the file ") + wxString::FromUTF8(simwin::readFailureText(failure)) + wxS(")")
                                  : wxString()));
    }
    return xmlSchemaValidateDoc(r.validContext, r.fileDoc) == 0;
}
