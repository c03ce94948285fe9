// The switches and registry values of an application, as maps for reading and
// as editor rows for storing.
#include "parameter_nodes.h"

#include <vector>

#include "password_cipher.h"
#include "xml_data.h"
#include "xml_keys.h"

namespace quorvane {

namespace {

const wxString PASSWORD_TYPE = wxS("password");
const wxString TYPE_ATTRIBUTE = wxS("type");
const wxString VALUE_ONLY_ATTRIBUTE = wxS("valueOnly");
const wxString APP_NOT_FOUND = wxS("Application not found in xml file");

// Every attribute of the element (the first of a repeated name wins) and its
// content under "content".
ParameterMap MapOfElement(const wxXmlNode* element, bool decryptPassword) {
    ParameterMap map;
    for (const wxXmlAttribute* attr = element->GetAttributes(); attr; attr = attr->GetNext()) {
        map.emplace(attr->GetName(), attr->GetValue());
    }
    wxString content = element->GetNodeContent();
    if (decryptPassword && !content.empty()) {
        const auto type = map.find(TYPE_ATTRIBUTE);
        if (type != map.end() && type->second == PASSWORD_TYPE) {
            content = DecryptPassword(content);
        }
    }
    map[PARAMETER_CONTENT_KEY] = content;
    return map;
}

void AppendMaps(const wxXmlNode* section, const wxString& childName, bool decryptPassword, ParameterMapList* target) {
    if (!section || !target) {
        return;
    }
    for (const wxXmlNode* child = XmlData::FirstChildElement(section); child;
         child = XmlData::NextSiblingElement(child)) {
        if (child->GetName() == childName) {
            target->push_back(MapOfElement(child, decryptPassword));
        }
    }
}

wxString Cell(const ParameterRow& row, size_t index) { return index < row.size() ? row[index] : wxString(); }

bool HasPasswordType(const wxXmlNode* element) {
    return element->GetAttribute(TYPE_ATTRIBUTE, wxString()) == PASSWORD_TYPE;
}

// The deployment's key, loaded once per store and only when a password
// needs it.
class StoreKey {
public:
    // The cipher text of a password. Without a key an empty password stays
    // empty (it reads back empty either way); any other throws the key's
    // message.
    wxString Encrypt(const wxString& plain) {
        if (!m_tried) {
            m_tried = true;
            m_loaded = LoadPasswordKey(m_key, &m_error);
        }
        if (!m_loaded) {
            if (plain.empty()) {
                return wxString();
            }
            throw m_error;
        }
        return EncryptPassword(plain, m_key);
    }

private:
    PasswordKey m_key;
    wxString m_error;
    bool m_tried = false;
    bool m_loaded = false;
};

// One change a row asks for, worked out before anything is written.
struct StoreStep {
    wxXmlNode* element;
    wxString text;
    bool isSwitch;
    bool valueOnly;
};

StoreStep PlanSwitchRow(wxXmlNode* switchNode, const ParameterRow& row, StoreKey& key) {
    wxString value = row.Last();
    // The element's own type counts too: a row that lost its type cell must
    // not put a password into the file in clear.
    if (Cell(row, ParameterRowCell::TYPE) == PASSWORD_TYPE || HasPasswordType(switchNode)) {
        value = key.Encrypt(value);
    }
    return {switchNode, value, true, Cell(row, ParameterRowCell::PASS_VALUE_ONLY) == wxS("1")};
}

void ApplyStep(const StoreStep& step) {
    if (step.isSwitch) {
        if (!step.element->HasAttribute(VALUE_ONLY_ATTRIBUTE)) {
            step.element->AddAttribute(VALUE_ONLY_ATTRIBUTE, wxS("no"));
        }
        const wxString valueOnly = step.valueOnly ? wxS("yes") : wxS("no");
        for (wxXmlAttribute* attr = step.element->GetAttributes(); attr; attr = attr->GetNext()) {
            if (attr->GetName() == VALUE_ONLY_ATTRIBUTE) {
                attr->SetValue(valueOnly);
            }
        }
    }
    SetElementText(step.element, step.text);
}

// Calls plan(element, row) for every element of the section whose `name`
// attribute equals a row's first cell, rows in list order.
template <typename Plan>
void PlanMatchingRows(wxXmlNode* section, const ParameterRowList& rows, Plan plan) {
    for (wxXmlNode* element = XmlData::FirstChildElement(section); element;
         element = XmlData::NextSiblingElement(element)) {
        for (const wxXmlAttribute* attr = element->GetAttributes(); attr; attr = attr->GetNext()) {
            if (attr->GetName() != XmlKeys::XML_NAME) {
                continue;
            }
            for (const ParameterRow& row : rows) {
                if (!row.empty() && row[ParameterRowCell::NAME] == attr->GetValue()) {
                    plan(element, row);
                }
            }
        }
    }
}

}  // namespace

void ReadAppParameters(const wxXmlNode* app, ParameterMapList* switches, ParameterMapList* registryValues) {
    const wxXmlNode* switchSection = nullptr;
    const wxXmlNode* registrySection = nullptr;
    for (const wxXmlNode* child = XmlData::FirstChildElement(app); child; child = XmlData::NextSiblingElement(child)) {
        if (child->GetName() == XmlKeys::XML_INSTALL_SWITCHES) {
            switchSection = child;
        } else if (child->GetName() == XmlKeys::XML_REGISTRY_KEYS) {
            registrySection = child;
        }
    }
    AppendMaps(switchSection, XmlKeys::XML_SWITCH, true, switches);
    // Registry data is kept as written, whatever its type.
    AppendMaps(registrySection, XmlKeys::XML_KEY, false, registryValues);
}

void SetElementText(wxXmlNode* element, const wxString& text) {
    for (wxXmlNode* child = element->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE) {
            // A CDATA section could not hold every text ("]]>"): turn it
            // into an ordinary, escaped text node.
            child->SetType(wxXML_TEXT_NODE);
            child->SetContent(text);
            return;
        }
    }
    element->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxS("text"), text));
}

void XmlData::GetAppParameters(const wxString& id, ParameterMapList* switches, ParameterMapList* registryValues) const {
    wxXmlNode* app = nullptr;
    if (!FindApp(id, app)) {
        throw APP_NOT_FOUND;
    }
    ReadAppParameters(app, switches, registryValues);
}

void XmlData::SetAppParameters(const wxString& id, ParameterRowList* rows) {
    wxXmlNode* app = nullptr;
    if (!FindApp(id, app)) {
        throw APP_NOT_FOUND;
    }
    if (!rows) {
        return;
    }
    // Every value is worked out first, passwords encrypted, and only then
    // written: a password that cannot be encrypted (no key) leaves the whole
    // application as it was instead of half stored.
    StoreKey key;
    std::vector<StoreStep> steps;
    for (wxXmlNode* child = FirstChildElement(app); child; child = NextSiblingElement(child)) {
        if (child->GetName() == XmlKeys::XML_INSTALL_SWITCHES) {
            PlanMatchingRows(child, *rows, [&](wxXmlNode* element, const ParameterRow& row) {
                steps.push_back(PlanSwitchRow(element, row, key));
            });
        } else if (child->GetName() == XmlKeys::XML_REGISTRY_KEYS) {
            // Registry data is stored as typed, never encrypted.
            PlanMatchingRows(child, *rows, [&](wxXmlNode* element, const ParameterRow& row) {
                steps.push_back({element, row.Last(), false, false});
            });
        }
    }
    for (const StoreStep& step : steps) {
        ApplyStep(step);
    }
}

}  // namespace quorvane
