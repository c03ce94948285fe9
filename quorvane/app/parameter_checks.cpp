#include "parameter_checks.h"

#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/regex.h>

#include "common_constants.h"
#include "event_log.h"
#include "xml_data.h"
#include "xml_keys.h"

namespace quorvane {

namespace {

// An optional value prefix: the glue marker alone or followed by ":", "=" or "@".
wxString ValuePrefixPattern() {
    const wxString m = CommonConstants::VALUE_GLUE_MARKER;
    return wxT("(") + m + wxT("|") + m + wxT(":|") + m + wxT("=|") + m + wxT("@)?");
}

wxString IpAddressPattern() {
    return wxT("^(") + ValuePrefixPattern() +
           wxT("(((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
               "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)))$");
}

wxString DecimalNumberPattern() {
    return wxT("^(") + ValuePrefixPattern() + wxT("[-+]?([1-9]+[0-9]*\\.?[0-9]+|0\\.[0-9]+|[1-9]+[0-9]*)|0)$");
}

wxString HexNumberPattern() { return wxT("^(") + ValuePrefixPattern() + wxT("[0]?([xX]+[0-9A-Fa-f]+))$"); }

wxString OctalNumberPattern() { return wxT("^(") + ValuePrefixPattern() + wxT("[0]?([oO]+[0-7]+))$"); }

// The pattern must cover the whole value: "$" alone would also accept a value
// that ends in a line break.
bool MatchesWhole(const wxString& pattern, const wxString& value) {
    wxRegEx re(pattern, wxRE_ADVANCED);
    if (!re.IsValid() || !re.Matches(value)) return false;
    size_t start = 0;
    size_t length = 0;
    return re.GetMatch(&start, &length, 0) && start == 0 && length == value.length();
}

const wxString& Content(const ParameterMap& map) {
    static const wxString empty;
    const auto it = map.find(PARAMETER_CONTENT_KEY);
    return it == map.end() ? empty : it->second;
}

wxString Attribute(const ParameterMap& map, const wxString& name) {
    const auto it = map.find(name);
    return it == map.end() ? wxString() : it->second;
}

}  // namespace

ValueCheck CheckParameterValue(const wxString& type, const wxString& value) {
    if (type == wxT("ip_address"))
        return MatchesWhole(IpAddressPattern(), value) ? ValueCheck::Ok : ValueCheck::BadIpAddress;
    if (type == wxT("number")) {
        const bool ok = MatchesWhole(DecimalNumberPattern(), value) || MatchesWhole(HexNumberPattern(), value) ||
                        MatchesWhole(OctalNumberPattern(), value);
        return ok ? ValueCheck::Ok : ValueCheck::BadNumber;
    }
    if (type == wxT("password") || type == wxT("string")) return value.empty() ? ValueCheck::Blank : ValueCheck::Ok;
    return ValueCheck::UnknownType;
}

wxString ValueCheckMessage(ValueCheck check) {
    switch (check) {
        case ValueCheck::BadIpAddress:
            return wxT("Given IP address is incorrect.");
        case ValueCheck::BadNumber:
            return wxT("Given number is incorrect.");
        case ValueCheck::Blank:
            return wxT("This field cannot be blank.");
        case ValueCheck::Ok:
        case ValueCheck::UnknownType:
            break;
    }
    return wxString();
}

bool ValidateParameterValue(const wxString& type, const wxString& value) {
    const ValueCheck check = CheckParameterValue(type, value);
    if (check == ValueCheck::Ok) return true;
    const wxString message = ValueCheckMessage(check);
    if (!message.empty()) wxMessageBox(message, wxT("Warning"), wxOK | wxICON_EXCLAMATION, nullptr);
    return false;
}

wxString RegistryValueCheckType(const wxString& type) {
    if (type == wxT("ip_address") || type == wxT("number") || type == wxT("password") || type == wxT("string"))
        return type;
    return wxT("string");
}

bool ParametersComplete(const ParameterMapList& switches, const ParameterMapList& registryValues) {
    for (const ParameterMap& map : switches) {
        if (Attribute(map, wxT("type")) != XmlKeys::XML_SWITCH && Content(map).empty()) return false;
    }
    for (const ParameterMap& map : registryValues) {
        if (Content(map).empty()) return false;
    }
    return true;
}

StatusIcon StatusIconForApp(const XmlData& model, const wxString& id) {
    wxXmlNode* app = nullptr;
    wxXmlNode* status = nullptr;
    if (model.FindApp(id, app) && model.FindElement(XmlKeys::XML_STATUS, status, app)) {
        const wxString text = status->GetNodeContent();
        if (text == XmlKeys::XML_SUCCESS) return ICON_INSTALLED;
        if (text == XmlKeys::XML_FAILED) return ICON_FAIL;
        if (text == XmlKeys::XML_SKIPPED) return ICON_SKIPPED;
    }
    ParameterMapList switches;
    ParameterMapList registryValues;
    model.GetAppParameters(id, &switches, &registryValues);
    return ParametersComplete(switches, registryValues) ? ICON_READY : ICON_WARNING;
}

bool StoreEditedParameters(XmlData& model, const wxString& id, ParameterRowList& rows) {
    try {
        model.SetAppParameters(id, &rows);
    } catch (const wxString& message) {
        ShowError(message, true);
        return false;
    }
    return true;
}

bool UpdateStatusIcons(wxListCtrl* list, XmlData* model, int index) {
    if (list == nullptr) return false;
    long first = 0;
    long last = list->GetItemCount() - 1;
    if (index != -1) {
        if (index < 0 || index > last) return true;
        first = last = index;
    }
    bool ready = true;
    for (long item = first; item <= last; ++item) {
        const auto* id = reinterpret_cast<const wxString*>(list->GetItemData(item));
        if (id == nullptr || model == nullptr) return false;
        StatusIcon icon = ICON_WARNING;
        try {
            icon = StatusIconForApp(*model, *id);
        } catch (const wxString&) {
            return false;
        }
        list->SetItemImage(item, icon);
        if (icon == ICON_WARNING) ready = false;
    }
    return ready;
}

}  // namespace quorvane
