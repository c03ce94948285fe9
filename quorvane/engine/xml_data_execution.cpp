// Turning a loaded execution list into the entries the executor runs.
#include <algorithm>
#include <climits>
#include <vector>

#include "common_constants.h"
#include "execution_entry.h"
#include "parameter_nodes.h"
#include "status_type.h"
#include "xml_data.h"
#include "xml_keys.h"

namespace quorvane {

namespace {

const wxString TRUE_TEXT = wxS("true");
const wxString YES_TEXT = wxS("yes");
const wxString SWITCH_TYPE = wxS("switch");
const wxString PASSWORD_TYPE = wxS("password");
const wxString PASSWORD_MASK = wxS(" ******");

// The text of a map entry; a missing key reads as empty.
wxString Get(const ParameterMap& map, const wxString& key) {
    const auto it = map.find(key);
    return it == map.end() ? wxString() : it->second;
}

// A whole decimal 32-bit number: white space before it and a sign allowed,
// nothing after the digits (a trailing blank makes the text no number, as
// C's whole-text number check has it).
bool ParseWholeNumber(wxString text, int& number) {
    text.Trim(false);
    size_t pos = 0;
    bool negative = false;
    if (pos < text.length() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.length()) {
        return false;
    }
    long long value = 0;
    for (; pos < text.length(); ++pos) {
        const wxUniChar c = text[pos];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c.GetValue() - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX || value < INT_MIN) {
        return false;
    }
    number = static_cast<int>(value);
    return true;
}

wxString Quoted(const wxString& path) { return wxS("\"") + path + wxS("\""); }

wxString MissingFilePathMessage() {
    return wxS("Element <") + XmlKeys::XML_FILE_PATH + wxS("> doesn't exist or doesn't have a valid content");
}

class ExecutionListBuilder {
public:
    ExecutionListBuilder(const XmlData& data, std::vector<ExecutionEntry>& entries, wxString& interruptedFilePath)
        : data_(data), entries_(entries), interrupted_(interruptedFilePath) {}

    // Every node from start on, children before their parent, then the
    // following siblings: the statuses come out in document order. Iterative,
    // so that a deeply nested hand-edited list cannot exhaust the stack.
    void Walk(wxXmlNode* start) {
        std::vector<wxXmlNode*> ancestors;
        wxXmlNode* node = start;
        while (node) {
            if (node->GetType() == wxXML_ELEMENT_NODE && node->GetChildren()) {
                ancestors.push_back(node);
                node = node->GetChildren();
                continue;
            }
            Visit(node);
            while (!node->GetNext() && !ancestors.empty()) {
                node = ancestors.back();
                ancestors.pop_back();
                Visit(node);
            }
            node = node->GetNext();
        }
    }

private:
    void Visit(wxXmlNode* node) {
        if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != XmlKeys::XML_STATUS) {
            return;
        }
        const wxString status = node->GetNodeContent();
        wxXmlNode* app = node->GetParent();
        if (status == Status_Type::SKIP && app && IsToInstall(app)) {
            entries_.push_back(SkipEntry(app));
        } else if (status == Status_Type::PENDING && app && IsToInstall(app)) {
            entries_.push_back(FullEntry(app));
        } else if (status == Status_Type::ACTIVE) {
            // A reboot interrupted this installer: it counts as installed.
            SetElementText(node, Status_Type::SUCCESS);
            wxXmlNode* filePath = nullptr;
            if (app && data_.FindElement(XmlKeys::XML_FILE_PATH, filePath, app)) {
                interrupted_ = filePath->GetNodeContent();
            }
        }
    }

    bool IsToInstall(wxXmlNode* app) const {
        wxXmlNode* install = nullptr;
        return data_.FindElement(XmlKeys::XML_INSTALL, install, app) && install->GetNodeContent() == TRUE_TEXT;
    }

    // Content of the application's element, empty when it has none.
    wxString Content(const wxString& name, wxXmlNode* app) const {
        wxXmlNode* element = nullptr;
        return data_.FindElement(name, element, app) ? element->GetNodeContent() : wxString();
    }

    ExecutionEntry SkipEntry(wxXmlNode* app) const {
        ExecutionEntry entry;
        entry.id = XmlData::GetAppId(app);
        entry.filePath = data_.GetElementContent(XmlKeys::XML_FILE_PATH, app);
        entry.skip = true;
        entry.displayText = Quoted(entry.filePath);
        return entry;
    }

    ExecutionEntry FullEntry(wxXmlNode* app) const {
        ExecutionEntry entry;
        wxXmlNode* filePath = nullptr;
        if (!data_.FindElement(XmlKeys::XML_FILE_PATH, filePath, app) || filePath->GetNodeContent().empty()) {
            throw MissingFilePathMessage();
        }
        entry.filePath = filePath->GetNodeContent();
        entry.id = XmlData::GetAppId(app);
        entry.skip = false;

        entry.interpreter = filePath->GetAttribute(wxS("interpreter"), wxString());
        entry.interpreterArguments = filePath->GetAttribute(wxS("interpreterArguments"), wxString());
        if (entry.interpreter.empty() && !entry.interpreterArguments.empty()) {
            throw wxString(wxS("Arguments were specified for an interpreter without defining the interpreter."));
        }

        entry.force32bit = Content(XmlKeys::XML_FORCE32BIT, app) == TRUE_TEXT;
        entry.skipIfInstalled = Content(XmlKeys::XML_SKIP_IF_INSTALLED, app);
        entry.disableContinue = app->GetAttribute(XmlKeys::XML_DISABLE_CONTINUE, wxString()) == YES_TEXT;
        ReadRetry(app, entry);

        entry.displayText = Quoted(entry.filePath);
        entry.arguments.clear();

        // The parameters of this very node: ids are unique after loading, but
        // a list that was never numbered must not borrow another's switches.
        ParameterMapList switches;
        ParameterMapList registryValues;
        ReadAppParameters(app, &switches, &registryValues);
        for (const ParameterMap& map : switches) {
            AppendSwitch(map, entry);
        }
        for (const ParameterMap& map : registryValues) {
            // Always four cells, so that a value lacking an attribute cannot
            // shift the values after it.
            entry.registryValues.Add(Get(map, XmlKeys::XML_NAME));
            entry.registryValues.Add(Get(map, wxS("regPath")));
            entry.registryValues.Add(Get(map, wxS("type")));
            entry.registryValues.Add(Get(map, PARAMETER_CONTENT_KEY));
        }
        return entry;
    }

    void ReadRetry(wxXmlNode* app, ExecutionEntry& entry) const {
        entry.retry = 0;
        entry.wait = DEFAULT_RETRY_WAIT_SECONDS;
        wxXmlNode* retryNode = nullptr;
        if (!data_.FindElement(XmlKeys::XML_RETRY, retryNode, app)) {
            return;
        }
        int retry = 0;
        const wxString retryText = retryNode->GetNodeContent();
        if (retryText.empty() || !ParseWholeNumber(retryText, retry)) {
            return;
        }
        entry.retry = std::clamp(retry, 0, MAX_RETRY_COUNT);
        int wait = 0;
        wxString waitText;
        if (retryNode->GetAttribute(wxS("wait"), &waitText) && ParseWholeNumber(waitText, wait)) {
            entry.wait = std::clamp(wait, 0, MAX_RETRY_WAIT_SECONDS);
        }
    }

    static void AppendPart(ExecutionEntry& entry, const wxString& text, bool value) {
        if (text.empty()) {
            return;
        }
        entry.arguments += text;
        entry.argumentParts.push_back(ArgumentPart{text, value});
    }

    static void AppendSwitch(const ParameterMap& map, ExecutionEntry& entry) {
        const wxString type = Get(map, wxS("type"));
        if (Get(map, wxS("valueOnly")) != YES_TEXT || type == SWITCH_TYPE) {
            const wxString name = wxS(" ") + Get(map, XmlKeys::XML_NAME);
            AppendPart(entry, name, false);
            entry.displayText += name;
        }
        wxString prefix = Get(map, wxS("valuePrefix"));
        wxString content = Get(map, PARAMETER_CONTENT_KEY);
        wxString suffix = Get(map, wxS("valueSuffix"));
        const wxString value = prefix + content + suffix;
        if (value.empty() || type == SWITCH_TYPE) {
            return;
        }
        // The marker and at least one more character: glued to the name,
        // without the marker.
        const bool glued = value.length() > VALUE_GLUE_MARKER.length() && value.StartsWith(VALUE_GLUE_MARKER);
        const wxString piece = glued ? value.Mid(VALUE_GLUE_MARKER.length()) : wxS(" ") + value;
        if (glued) {
            // The marker goes from whichever part it begins.
            wxString& first = !prefix.empty() ? prefix : (!content.empty() ? content : suffix);
            first = first.Mid(VALUE_GLUE_MARKER.length());
        }
        // The product's prefix and suffix stay as written; the content is the
        // value to keep whole.
        AppendPart(entry, (glued ? wxString() : wxString(wxS(" "))) + prefix, false);
        AppendPart(entry, content, true);
        AppendPart(entry, suffix, false);
        entry.displayText += type == PASSWORD_TYPE ? PASSWORD_MASK : piece;
    }

    const XmlData& data_;
    std::vector<ExecutionEntry>& entries_;
    wxString& interrupted_;
};

}  // namespace

void XmlData::BuildExecutionList(wxXmlNode* node, std::vector<ExecutionEntry>& entries, wxString& interruptedFilePath) {
    ExecutionListBuilder(*this, entries, interruptedFilePath).Walk(node);
}

}  // namespace quorvane
