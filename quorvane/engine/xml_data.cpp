// XmlData: construction, lookups, numbering, statuses, moves, duplicates and
// saving. Loading lives in xml_data_load.cpp, validation in
// xml_data_schema.cpp.
#include "xml_data.h"

#include <algorithm>
#include <set>
#include <string>

#include "simwin/files.h"
#include "simwin/paths.h"

#include "qvn_exception.h"
#include "status_type.h"
#include "xml_keys.h"
#include "xml_tree_io.h"

namespace quorvane {

namespace {

const wxString APP_NOT_FOUND = wxS("Application not found in xml file");
const wxString YES = wxS("yes");
const wxString NO = wxS("no");
const wxString TRUE_TEXT = wxS("true");
const wxString FALSE_TEXT = wxS("false");

bool IsElement(const wxXmlNode* node, const wxString& name) {
    return node && node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == name;
}

// The value of the first attribute of that name, or an empty text.
wxString AttributeOf(const wxXmlNode* node, const wxString& name) {
    wxString value;
    if (node) {
        node->GetAttribute(name, &value);
    }
    return value;
}

bool IsAncestorOf(const wxXmlNode* ancestor, const wxXmlNode* node) {
    for (const wxXmlNode* p = node ? node->GetParent() : nullptr; p; p = p->GetParent()) {
        if (p == ancestor) {
            return true;
        }
    }
    return false;
}

void DeleteAllAttributes(wxXmlNode* node, const wxString& name) {
    while (node->DeleteAttribute(name)) {
    }
}

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

}  // namespace

size_t WxStringHash::operator()(const wxString& text) const {
    return std::hash<std::wstring_view>()(std::wstring_view(text.wc_str(), text.length()));
}

// ----- Construction and lifetime -------------------------------------------

XmlData::XmlData() : m_globalVars(std::make_unique<VariableList>()) {}

XmlData::XmlData(const XmlData& other) : wxXmlDocument(), m_globalVars(std::make_unique<VariableList>()) {
    if (other.GetRoot()) {
        SetRoot(new wxXmlNode(*other.GetRoot()));
    }
    m_idCounter = other.m_idCounter;
    ReadGlobalVariablesFlag();
}

XmlData& XmlData::operator=(const XmlData& other) {
    if (this != &other) {
        wxXmlDocument::operator=(wxXmlDocument());
        if (other.GetRoot()) {
            SetRoot(new wxXmlNode(*other.GetRoot()));
        }
        m_idCounter = other.m_idCounter;
        m_globalVars = std::make_unique<VariableList>();
        m_appIndex.reset();
        ReadGlobalVariablesFlag();
    }
    return *this;
}

XmlData::~XmlData() = default;

// ----- Element walks --------------------------------------------------------

wxXmlNode* XmlData::FirstChildElement(const wxXmlNode* node) {
    wxXmlNode* child = node ? node->GetChildren() : nullptr;
    while (child && child->GetType() != wxXML_ELEMENT_NODE) {
        child = child->GetNext();
    }
    return child;
}

wxXmlNode* XmlData::NextSiblingElement(const wxXmlNode* node) {
    wxXmlNode* next = node ? node->GetNext() : nullptr;
    while (next && next->GetType() != wxXML_ELEMENT_NODE) {
        next = next->GetNext();
    }
    return next;
}

// ----- Lookups ----------------------------------------------------------------

namespace {

wxXmlNode* FindFirst(wxXmlNode* node, const wxString& name) {
    if (!node || node->GetType() != wxXML_ELEMENT_NODE) {
        return nullptr;
    }
    if (node->GetName() == name) {
        return node;
    }
    for (wxXmlNode* c = XmlData::FirstChildElement(node); c; c = XmlData::NextSiblingElement(c)) {
        if (wxXmlNode* found = FindFirst(c, name)) {
            return found;
        }
    }
    return nullptr;
}

wxXmlNode* FindFirstApp(wxXmlNode* node, const wxString& id) {
    if (!node || node->GetType() != wxXML_ELEMENT_NODE) {
        return nullptr;
    }
    if (node->GetName() == XmlKeys::XML_APP && XmlData::GetAppId(node) == id) {
        return node;
    }
    for (wxXmlNode* c = XmlData::FirstChildElement(node); c; c = XmlData::NextSiblingElement(c)) {
        if (wxXmlNode* found = FindFirstApp(c, id)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

bool XmlData::FindElement(const wxString& name, wxXmlNode*& node, wxXmlNode* start) const {
    if (!GetRoot()) {
        return false;
    }
    wxXmlNode* found = FindFirst(start ? start : GetRoot(), name);
    if (!found) {
        return false;
    }
    node = found;
    return true;
}

wxString XmlData::GetAppId(const wxXmlNode* node) { return AttributeOf(node, XmlKeys::XML_ID); }

namespace {

// Every `app` element below node, node first, in document order. False
// when an id is given twice.
bool IndexApps(wxXmlNode* node, std::unordered_map<wxString, wxXmlNode*, WxStringHash>& index) {
    if (!node || node->GetType() != wxXML_ELEMENT_NODE) {
        return true;
    }
    bool unique = true;
    if (node->GetName() == XmlKeys::XML_APP) {
        unique = index.emplace(XmlData::GetAppId(node), node).second;  // the first of an id stays
    }
    for (wxXmlNode* c = XmlData::FirstChildElement(node); c; c = XmlData::NextSiblingElement(c)) {
        unique = IndexApps(c, index) && unique;
    }
    return unique;
}

bool HoldsApp(wxXmlNode* node) { return FindFirst(node, XmlKeys::XML_APP) != nullptr; }

}  // namespace

const std::unordered_map<wxString, wxXmlNode*, WxStringHash>& XmlData::AppIndex() const {
    // A tree replaced through the document's own calls is indexed anew.
    if (!m_appIndex || m_indexedRoot != GetRoot()) {
        m_indexedRoot = GetRoot();
        auto index = std::make_unique<std::unordered_map<wxString, wxXmlNode*, WxStringHash>>();
        m_appIdsUnique = IndexApps(GetRoot(), *index);
        m_appIndex = std::move(index);
    }
    return *m_appIndex;
}

bool XmlData::FindApp(const wxString& id, wxXmlNode*& node, wxXmlNode* start) const {
    if (!GetRoot()) {
        return false;
    }
    const auto& index = AppIndex();
    const auto found = index.find(id);
    wxXmlNode* app = found == index.end() ? nullptr : found->second;
    if (app && start && app != start && !IsAncestorOf(start, app)) {
        // The first of that id lies elsewhere: another one may still lie
        // below start.
        app = FindFirstApp(start, id);
    }
    if (!app) {
        return false;
    }
    node = app;
    return true;
}

wxString XmlData::GetElementContent(const wxString& name, wxXmlNode* start) const {
    wxXmlNode* element = nullptr;
    wxString content;
    if (FindElement(name, element, start)) {
        content = element->GetNodeContent();
    }
    if (content.empty()) {
        throw wxString(wxS("Element <") + name + wxS("> doesn't exist or doesn't have a valid content"));
    }
    return content;
}

void XmlData::GetAppElementContent(const wxString& id, const wxString& elementName, wxString& content) const {
    wxXmlNode* app = nullptr;
    if (!FindApp(id, app)) {
        app = nullptr;
    }
    content = GetElementContent(elementName, app);
}

void XmlData::GetAppName(const wxString& id, wxString& name) const {
    GetAppElementContent(id, XmlKeys::XML_APP_NAME, name);
}

void XmlData::GetAppFilePath(const wxString& id, wxString& filePath) const {
    GetAppElementContent(id, XmlKeys::XML_FILE_PATH, filePath);
}

void XmlData::CollectIds(wxXmlNode* start, const wxString& installValue, wxArrayString* ids) const {
    for (wxXmlNode* node = start; node; node = NextSiblingElement(node)) {
        if (node->GetType() != wxXML_ELEMENT_NODE) {
            continue;
        }
        CollectIds(FirstChildElement(node), installValue, ids);
        if (node->GetName() == XmlKeys::XML_INSTALL && node->GetNodeContent() == installValue) {
            ids->Add(GetAppId(node->GetParent()));
        }
    }
}

void XmlData::GetAppIdsToInstall(wxXmlNode* start, wxArrayString* ids) const {
    if (ids) {
        CollectIds(start, TRUE_TEXT, ids);
    }
}

void XmlData::GetAppIdsNotToInstall(wxXmlNode* start, wxArrayString* ids) const {
    if (ids) {
        CollectIds(start, FALSE_TEXT, ids);
    }
}

bool XmlData::IsContinueDisabledForAll() const {
    wxXmlNode* applications = nullptr;
    if (!FindElement(XmlKeys::XML_APPLICATIONS, applications)) {
        throw wxString(wxS("Global disableContinue tag cannot be checked. No application tag found."));
    }
    bool disabledForAll = true;
    for (wxXmlNode* app = FirstChildElement(applications); app; app = NextSiblingElement(app)) {
        if (AttributeOf(app, XmlKeys::XML_DISABLE_CONTINUE) == YES) {
            continue;
        }
        for (wxXmlNode* c = FirstChildElement(app); c; c = NextSiblingElement(c)) {
            if (c->GetName() == XmlKeys::XML_INSTALL && c->GetNodeContent() == TRUE_TEXT) {
                disabledForAll = false;
            }
        }
    }
    return disabledForAll;
}

void XmlData::ReadGlobalVariablesFlag() {
    wxXmlNode* variables = nullptr;
    m_globalVariables =
        FindElement(XmlKeys::XML_VARIABLES, variables) && AttributeOf(variables, XmlKeys::XML_GLOBAL) == TRUE_TEXT;
}

// ----- Edits --------------------------------------------------------------------

void XmlData::SetChildElement(wxXmlNode* parent, const wxString& name, const wxString& textName,
                              const wxString& content, bool replace) {
    if (!parent) {
        return;
    }
    wxXmlNode* existing = FindFirst(parent, name);
    if (existing && !replace) {
        return;
    }
    if (existing && parent->RemoveChild(existing)) {
        if (HoldsApp(existing)) {
            m_appIndex.reset();
        }
        delete existing;
    }
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    element->AddChild(new wxXmlNode(wxXML_TEXT_NODE, textName, content));
    if (wxXmlNode* first = parent->GetChildren()) {
        parent->InsertChild(element, first);
    } else {
        parent->AddChild(element);
    }
}

void XmlData::SetInstall(bool install, const wxString& id) {
    wxXmlNode* app = nullptr;
    if (!FindApp(id, app)) {
        throw APP_NOT_FOUND;
    }
    SetChildElement(app, XmlKeys::XML_INSTALL, XmlKeys::XML_INSTALL, install ? TRUE_TEXT : FALSE_TEXT, true);
}

void XmlData::SetStatus(const wxString& id, const wxString& status, wxXmlNode* start) {
    wxXmlNode* app = nullptr;
    if (!FindApp(id, app, start)) {
        throw APP_NOT_FOUND;
    }
    SetChildElement(app, XmlKeys::XML_STATUS, XmlKeys::XML_STATUS, status, true);
}

void XmlData::InitStatuses() {
    wxXmlNode* applications = nullptr;
    if (!FindElement(XmlKeys::XML_APPLICATIONS, applications)) {
        throw wxString(wxS("Installation can not be performed. No application to install found."));
    }
    for (wxXmlNode* app = FirstChildElement(applications); app; app = NextSiblingElement(app)) {
        wxString status = Status_Type::PENDING;
        bool toInstall = false;
        bool conditionFailed = false;
        for (wxXmlNode* c = FirstChildElement(app); c; c = NextSiblingElement(c)) {
            if (c->GetName() == XmlKeys::XML_INSTALL && c->GetNodeContent() == TRUE_TEXT) {
                toInstall = true;
            }
            if (c->GetName() != XmlKeys::XML_CONDITIONS || conditionFailed) {
                continue;
            }
            for (wxXmlNode* cond = FirstChildElement(c); cond; cond = NextSiblingElement(cond)) {
                wxString expected;
                if (cond->GetName() != XmlKeys::XML_CONDITION || !cond->GetAttribute(XmlKeys::XML_VALUE, &expected)) {
                    continue;
                }
                if (cond->GetNodeContent() != expected) {
                    status = Status_Type::SKIP;
                    conditionFailed = true;
                    break;
                }
            }
        }
        if (toInstall) {
            SetChildElement(app, XmlKeys::XML_STATUS, XmlKeys::XML_STATUS, status, false);
        }
    }
}

void XmlData::ClearStatuses() {
    wxXmlNode* applications = nullptr;
    if (!FindElement(XmlKeys::XML_APPLICATIONS, applications)) {
        return;
    }
    for (wxXmlNode* app = FirstChildElement(applications); app; app = NextSiblingElement(app)) {
        for (wxXmlNode* c = FirstChildElement(app); c; c = NextSiblingElement(c)) {
            if (c->GetName() == XmlKeys::XML_STATUS) {
                RemoveNode(c);
                break;
            }
        }
    }
}

void XmlData::ApplyApplicationsDisableContinue() {
    wxXmlNode* applications = nullptr;
    if (FindElement(XmlKeys::XML_APPLICATIONS, applications)) {
        PushDisableContinue(applications);
    }
}

void XmlData::PushDisableContinue(wxXmlNode* node) {
    if (!node || AttributeOf(node, XmlKeys::XML_DISABLE_CONTINUE) != YES) {
        return;
    }
    for (wxXmlNode* c = FirstChildElement(node); c; c = NextSiblingElement(c)) {
        if (!c->HasAttribute(XmlKeys::XML_DISABLE_CONTINUE)) {
            c->AddAttribute(XmlKeys::XML_DISABLE_CONTINUE, YES);
        }
    }
    DeleteAllAttributes(node, XmlKeys::XML_DISABLE_CONTINUE);
}

void XmlData::RemoveNode(wxXmlNode* node) {
    if (!node) {
        return;
    }
    if (HoldsApp(node)) {
        m_appIndex.reset();
    }
    if (node == GetRoot()) {
        delete DetachRoot();
        return;
    }
    if (wxXmlNode* parent = node->GetParent()) {
        parent->RemoveChild(node);
    }
    delete node;
}

void XmlData::RemoveElements(const wxString& name, wxXmlNode* start) {
    if (!GetRoot()) {
        return;
    }
    m_appIndex.reset();
    wxXmlNode* node = start ? start : GetRoot();
    if (IsElement(node, name)) {
        RemoveNode(node);
        return;
    }
    wxXmlNode* child = FirstChildElement(node);
    while (child) {
        wxXmlNode* next = NextSiblingElement(child);
        if (child->GetName() == name) {
            node->RemoveChild(child);
            delete child;
        } else {
            RemoveElements(name, child);
        }
        child = next;
    }
}

void XmlData::MoveApp(bool before, const wxString& movedId, const wxString& targetId) {
    wxXmlNode* moved = nullptr;
    wxXmlNode* target = nullptr;
    if (!FindApp(movedId, moved) || !FindApp(targetId, target)) {
        throw wxString(wxS("Can't move node. Application not found in xml file"));
    }
    // Moving next to itself, or into its own subtree, would lose the node.
    wxXmlNode* parent = moved->GetParent();
    wxXmlNode* targetParent = target->GetParent();
    if (moved == target || !parent || !targetParent || IsAncestorOf(moved, target)) {
        return;
    }
    // Already in place: nothing to unlink (finding a node's predecessor
    // walks its parent's children).
    if ((!before && target->GetNext() == moved) || (before && moved->GetNext() == target)) {
        return;
    }
    // Which of two applications with one id comes first may change.
    if (!m_appIdsUnique) {
        m_appIndex.reset();
    }
    parent->RemoveChild(moved);
    if (before) {
        targetParent->InsertChild(moved, target);
    } else {
        targetParent->InsertChildAfter(moved, target);
    }
}

void XmlData::NumberApps(wxXmlNode* start, bool renumber) {
    if (!start || start->GetType() != wxXML_ELEMENT_NODE) {
        return;
    }
    if (start->GetName() == XmlKeys::XML_APP) {
        m_appIndex.reset();
        DeleteAllAttributes(start, XmlKeys::XML_ID);
        if (renumber) {
            ++m_idCounter;
            start->AddAttribute(XmlKeys::XML_ID, wxString(std::to_wstring(m_idCounter)));
        }
    }
    for (wxXmlNode* c = FirstChildElement(start); c; c = NextSiblingElement(c)) {
        NumberApps(c, renumber);
    }
}

void XmlData::AssignIds(wxXmlNode* start) {
    m_idCounter = 0;
    NumberApps(start ? start : GetRoot(), true);
}

void XmlData::StripIds(wxXmlNode* start) { NumberApps(start ? start : GetRoot(), false); }

void XmlData::CreateFromFiles(const wxArrayString& paths) {
    auto* installer = new wxXmlNode(wxXML_ELEMENT_NODE, XmlKeys::XML_INSTALLER);
    auto* applications = new wxXmlNode(wxXML_ELEMENT_NODE, XmlKeys::XML_APPLICATIONS);
    for (const wxString& path : paths) {
        auto* app = new wxXmlNode(wxXML_ELEMENT_NODE, XmlKeys::XML_APP);
        SetChildElement(app, XmlKeys::XML_REGISTRY_KEYS, XmlKeys::XML_REGISTRY_KEYS, wxEmptyString, true);
        SetChildElement(app, XmlKeys::XML_INSTALL_SWITCHES, XmlKeys::XML_INSTALL_SWITCHES, wxEmptyString, true);
        SetChildElement(app, XmlKeys::XML_INSTALL, XmlKeys::XML_INSTALL, FALSE_TEXT, true);
        SetChildElement(app, XmlKeys::XML_FILE_PATH, XmlKeys::XML_FILE_PATH, path, true);
        applications->AddChild(app);
    }
    installer->AddChild(applications);
    m_appIndex.reset();
    wxXmlDocument::operator=(wxXmlDocument());
    SetRoot(installer);
}

void XmlData::RemoveDuplicateApps() {
    wxXmlNode* applications = nullptr;
    if (!FindElement(XmlKeys::XML_APPLICATIONS, applications)) {
        return;
    }
    std::set<wxString> seen;
    wxXmlNode* app = FirstChildElement(applications);
    while (app) {
        wxXmlNode* next = NextSiblingElement(app);

        wxString signature;
        if (wxXmlNode* filePath = FindFirst(app, XmlKeys::XML_FILE_PATH)) {
            const wxString raw = filePath->GetNodeContent();
            const std::string full = simwin::getFullPathName(ToUtf8(raw));
            signature = full.empty() ? raw : wxString::FromUTF8(full.data(), full.size());
        }
        if (wxXmlNode* switches = FindFirst(app, XmlKeys::XML_INSTALL_SWITCHES)) {
            std::vector<wxString> parts;
            for (wxXmlNode* s = FirstChildElement(switches); s; s = NextSiblingElement(s)) {
                if (AttributeOf(s, wxS("valueOnly")) == YES) {
                    parts.push_back(AttributeOf(s, wxS("valuePrefix")) + s->GetNodeContent() +
                                    AttributeOf(s, wxS("valueSuffix")));
                } else {
                    parts.push_back(AttributeOf(s, XmlKeys::XML_NAME));
                }
            }
            std::sort(parts.begin(), parts.end());
            for (const wxString& part : parts) {
                signature += wxS(" ") + part;
            }
        }

        const bool firstOfItsKind = seen.insert(signature).second;
        if (!firstOfItsKind && AttributeOf(app, XmlKeys::XML_SKIP_DUPLICATE) == YES) {
            m_appIndex.reset();
            applications->RemoveChild(app);
            delete app;
        }
        app = next;
    }
}

void XmlData::SaveFile(const wxString& path, bool clean) const {
    // Written straight from the tree: what a saved copy leaves out (ids,
    // variables; for a clean one also statuses and the run's own elements)
    // is passed over, not removed from a copy.
    XmlWriteFilter filter;
    filter.skipElement = [clean](const wxXmlNode& element) {
        const wxString& name = element.GetName();
        return name == XmlKeys::XML_VARIABLES ||
               (clean && (name == XmlKeys::XML_STATUS || name == XmlKeys::XML_WORKING_DIR ||
                          name == XmlKeys::XML_INVOKE_COMMAND));
    };
    filter.skipAttribute = [](const wxXmlNode& element, const wxXmlAttribute& attribute) {
        return attribute.GetName() == XmlKeys::XML_ID && element.GetName() == XmlKeys::XML_APP;
    };
    std::string bytes;
    if (!GetRoot() || filter.skipElement(*GetRoot())) {
        throw qvnXmlIoException(wxS("Could not save file '") + path +
                                wxS("', because list of software hasn't been created."));
    }
    bytes.reserve(m_lastSaveSize + m_lastSaveSize / 8);
    if (!WriteXmlTree(*GetRoot(), filter, bytes)) {
        throw qvnXmlIoException(wxS("Could not save file '") + path + wxS("'"));
    }
    m_lastSaveSize = bytes.size();
    // Atomic: a temporary file in the same folder, flushed, renamed over the
    // list; a kill at any instant leaves the old list or the new one.
    if (simwin::writeFile(ToUtf8(path), bytes) != simwin::ERROR_SUCCESS) {
        throw qvnXmlIoException(wxS("Could not save file '") + path + wxS("'"));
    }
}

}  // namespace quorvane
