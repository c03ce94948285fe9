#include "unattended.h"

#include <memory>
#include <new>

#include <wx/arrstr.h>

#include "common_constants.h"
#include "parameter_checks.h"
#include "parameters.h"
#include "parameters_edit_dialog.h"
#include "password_cipher.h"
#include "xml_data.h"

namespace quorvane {

namespace {

bool AppParametersComplete(const XmlData& model, const wxString& id) {
    ParameterMapList switches;
    ParameterMapList registryValues;
    model.GetAppParameters(id, &switches, &registryValues);
    return ParametersComplete(switches, registryValues);
}

// The editor for one application, named by its identifier: at start-up no
// list text exists yet.
void EditParameters(XmlData& model, const wxString& id) {
    ParameterMapList switches;
    ParameterMapList registryValues;
    model.GetAppParameters(id, &switches, &registryValues);

    auto* editor = new ParametersEditDialog(nullptr, wxNewId(), wxS("Settings for ") + id);
    // Destroyed on every way out, a failure to store the rows included.
    std::unique_ptr<ParametersEditDialog, void (*)(ParametersEditDialog*)> owner(
        editor, [](ParametersEditDialog* dialog) { dialog->Destroy(); });
    editor->SetValues(switches, registryValues);
    editor->SetStore([&model, &id](ParameterRowList& rows) { return StoreEditedParameters(model, id, rows); });
    editor->ShowModal();
}

}  // namespace

bool PromptMissingParameters(XmlData& model, bool interactive) {
    wxArrayString ids;
    try {
        if (wxXmlNode* root = model.GetRoot()) model.GetAppIdsToInstall(root, &ids);
    } catch (const std::bad_alloc&) {
        throw OUT_OF_MEMORY_MESSAGE;
    }
    if (ids.empty()) return false;

    try {
        for (const wxString& id : ids) {
            if (AppParametersComplete(model, id)) continue;
            if (!interactive) return false;
            EditParameters(model, id);
        }
        if (interactive) {
            for (const wxString& id : ids) {
                if (!AppParametersComplete(model, id)) return false;
            }
        }
    } catch (const wxString& message) {
        // Without the password key nothing can be checked or run: that is
        // what the operator must learn, not that the file is invalid.
        if (IsPasswordKeyError(message)) throw;
        return false;
    }
    return true;
}

}  // namespace quorvane
