// The one in-memory model of installation data: the document tree of a
// product file, an install list or an execution list, the numbering of its
// applications and the variables collected while loading it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "simwin/text.h"

#include "execution_entry.h"
#include "parameters.h"
#include "variable_entry.h"

namespace quorvane {

// Hash of a text for the id index.
struct WxStringHash {
    size_t operator()(const wxString& text) const;
};

class XmlData : public wxXmlDocument {
public:
    // ----- Construction and lifetime -----------------------------------------

    // An empty document (no root), no ids given yet, no global variables.
    XmlData();
    // Deep copy of the other's tree and id counter; the global-variable flag
    // is read again from the copied tree; global variables are not copied.
    XmlData(const XmlData& other);
    // Same meaning as the copy constructor.
    XmlData& operator=(const XmlData& other);
    ~XmlData() override;

    // ----- Schema validation ---------------------------------------------------

    // True when the file is valid against the product schema carried in the
    // program's resources, false when it is well-formed but invalid. Every
    // other failure (resource, schema, unreadable or malformed file) is thrown
    // as a plain wxString message.
    static bool ValidateAgainstSchema(const wxString& path);
    // The same for bytes already read from path (null when reading failed,
    // failure then says why): the schema is compiled once per process.
    static bool ValidateAgainstSchema(const wxString& path, const std::string* bytes, simwin::ReadFailure failure);

    // ----- Lookups (none changes the document) ---------------------------------

    // Depth-first from start (the root when null), start itself first: the
    // first element of that name. False when there is no root or no match.
    bool FindElement(const wxString& name, wxXmlNode*& node, wxXmlNode* start = nullptr) const;
    // The node's `id` attribute, or an empty text.
    static wxString GetAppId(const wxXmlNode* node);
    // The first `app` element in document order (from start on, start itself
    // first) whose id equals the given one; found through an index of the
    // ids, kept until the applications change.
    bool FindApp(const wxString& id, wxXmlNode*& node, wxXmlNode* start = nullptr) const;
    // Content of the element FindElement finds; throws the plain message
    // "Element <name> doesn't exist or doesn't have a valid content" when it
    // is missing or its content is empty.
    wxString GetElementContent(const wxString& name, wxXmlNode* start = nullptr) const;
    // The element searched from the application with that id (from the root
    // when there is none); throws as GetElementContent.
    void GetAppElementContent(const wxString& id, const wxString& elementName, wxString& content) const;
    void GetAppName(const wxString& id, wxString& name) const;
    void GetAppFilePath(const wxString& id, wxString& filePath) const;
    // Appends, in document order, the ids of the applications whose `install`
    // is exactly "true" (resp. "false"); the walk covers start, its subtree and
    // its following siblings.
    void GetAppIdsToInstall(wxXmlNode* start, wxArrayString* ids) const;
    void GetAppIdsNotToInstall(wxXmlNode* start, wxArrayString* ids) const;
    // True unless an application to install lacks disableContinue="yes".
    // Throws a plain message when there is no `applications` element.
    bool IsContinueDisabledForAll() const;
    // m_globalVariables from the `global` attribute of the first `variables`.
    void ReadGlobalVariablesFlag();

    // ----- Edits ------------------------------------------------------------------

    // Gives parent a first child `name` holding one text node named textName.
    // An existing element of that name anywhere below parent is kept as it is
    // when replace is false; when replace is true a direct child of that name
    // is deleted first.
    void SetChildElement(wxXmlNode* parent, const wxString& name, const wxString& textName, const wxString& content,
                         bool replace);
    // Throw "Application not found in xml file" when no application has the id.
    void SetInstall(bool install, const wxString& id);
    void SetStatus(const wxString& id, const wxString& status, wxXmlNode* start = nullptr);
    // "pending", or "skip" when a condition does not hold, for every
    // application to install that has no status yet.
    void InitStatuses();
    void ClearStatuses();
    void ApplyApplicationsDisableContinue();
    void PushDisableContinue(wxXmlNode* node);
    // Unlinks and deletes; a null node is ignored.
    void RemoveNode(wxXmlNode* node);
    void RemoveElements(const wxString& name, wxXmlNode* start = nullptr);
    // Moves an application directly before (or after) another one of the same
    // parent. Throws "Can't move node. Application not found in xml file".
    void MoveApp(bool before, const wxString& movedId, const wxString& targetId);
    // Gives every `app` from start on a fresh id (renumber) or none.
    void NumberApps(wxXmlNode* start, bool renumber);
    void AssignIds(wxXmlNode* start = nullptr);
    void StripIds(wxXmlNode* start = nullptr);
    // Replaces the document by one application per installer path.
    void CreateFromFiles(const wxArrayString& paths);
    // Drops a later application with skipDuplicate="yes" whose installer path
    // and switch names equal an earlier one's.
    void RemoveDuplicateApps();
    // Writes a copy without ids and variables (clean: also without statuses,
    // workingDir and invokeCommand). Throws qvnXmlIoException.
    void SaveFile(const wxString& path, bool clean) const;

    // ----- Loading and appending ----------------------------------------------

    // Expands variables and environment references of the file's text in
    // memory, loads the expanded text and numbers the applications. The path
    // may be "product;answers". Throws qvnException / qvnXmlIoException.
    void LoadFile(const wxString& path);
    // Validates the file, then adopts it (empty model) or appends its
    // applications after this model's. Throws plain messages,
    // qvnXmlIoException and the qvnException of loading.
    void AppendFile(const wxString& path);
    // Variables of the first `variables` element of doc, overridden by the
    // answers and expanded in declaration order, merged into target.
    static void CollectVariables(const XmlData& doc, VariableList& target, const VariableList& answers);
    // Appends each source entry whose name target does not hold yet.
    static void MergeVariables(const VariableList& source, VariableList& target);
    // Replaces every "${name}" of the list's entries in text.
    static void ExpandVariables(const VariableList& list, wxString& text);
    // The value of the last entry with exactly that name, or null.
    static const wxString* FindVariable(const VariableList& list, const wxString& name);
    // Merges this model's global variables into target.
    void ExportGlobals(VariableList& target) const;
    // Merges source into this model's global variables.
    void ImportGlobals(const VariableList& source);

    // ----- Application parameters and the execution list ----------------------

    // Appends one map per `switch` and per `key` of the application (password
    // switches decrypted). Throws "Application not found in xml file".
    void GetAppParameters(const wxString& id, ParameterMapList* switches, ParameterMapList* registryValues) const;
    // Writes the edited rows back into the application's switches and
    // registry values (password switches encrypted).
    void SetAppParameters(const wxString& id, ParameterRowList* rows);
    // Walks from node over its subtree and following siblings: one entry per
    // "pending" or "skip" application to install; an "active" one becomes
    // "success" and its installer path goes to interruptedFilePath.
    void BuildExecutionList(wxXmlNode* node, std::vector<ExecutionEntry>& entries, wxString& interruptedFilePath);

    // ----- Element walks ---------------------------------------------------------

    // Children and siblings that are elements; comments and text are passed over.
    static wxXmlNode* FirstChildElement(const wxXmlNode* node);
    static wxXmlNode* NextSiblingElement(const wxXmlNode* node);

    // The id counter: the last number given to an application.
    int GetIdCounter() const { return m_idCounter; }
    // True when the first `variables` element carries global="true".
    bool HasGlobalVariables() const { return m_globalVariables; }
    // The global variables collected so far.
    const VariableList& GetGlobalVars() const { return *m_globalVars; }

private:
    // Reads the answers, decodes the product's text (bytes already read, or
    // read here when null), collects its variables and expands its lines into
    // expanded. True when the expansion changed the text; when it did not
    // and the file was parsed whole for its variables, that tree stays in
    // the model.
    bool ExpandProduct(const wxString& productPath, const std::string* productBytes, const wxString& answerPath,
                       bool answerNamed, std::string& expanded);
    // LoadFile, with the product's bytes when they are already read.
    void LoadProduct(const wxString& path, const std::string* productBytes);
    // The index FindApp looks ids up in, made on first use.
    const std::unordered_map<wxString, wxXmlNode*, WxStringHash>& AppIndex() const;
    void CollectIds(wxXmlNode* start, const wxString& installValue, wxArrayString* ids) const;
    void ReadAnswers(const wxString& answerPath, bool named, VariableList& answers) const;

    bool m_globalVariables = false;
    int m_idCounter = 0;
    std::unique_ptr<VariableList> m_globalVars;
    // Id -> first application with that id. Every edit that adds, removes
    // or renumbers applications drops it.
    mutable std::unique_ptr<std::unordered_map<wxString, wxXmlNode*, WxStringHash>> m_appIndex;
    mutable bool m_appIdsUnique = true;
    mutable const wxXmlNode* m_indexedRoot = nullptr;
    // The size of the last saved text: the next one is about as large.
    mutable size_t m_lastSaveSize = 0;
};

}  // namespace quorvane
