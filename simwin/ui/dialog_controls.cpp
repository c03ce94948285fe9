#include "dialog_controls.h"

#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <typeinfo>

namespace simwin::detail {

namespace {

// Visits root and its descendants depth first until visit returns true.
bool visit(wxWindow* root, const std::function<bool(wxWindow*)>& fn) {
    if (fn(root)) return true;
    for (wxWindow* child : root->GetChildren())
        if (visit(child, fn)) return true;
    return false;
}

template <class T>
T* firstOf(wxWindow* root) {
    T* found = nullptr;
    visit(root, [&](wxWindow* w) {
        found = dynamic_cast<T*>(w);
        return found != nullptr;
    });
    return found;
}

bool setGridCell(wxWindow* dialog, const ControlSetting& setting, std::string& error) {
    wxGrid* grid = firstOf<wxGrid>(dialog);
    if (!grid) {
        error = "the dialog has no grid";
        return false;
    }
    const std::string cell = "grid(" + std::to_string(setting.row) + "," + std::to_string(setting.col) + ")";
    if (setting.row >= grid->GetNumberRows() || setting.col >= grid->GetNumberCols()) {
        error = cell + " is outside the grid (" + std::to_string(grid->GetNumberRows()) + " rows, " +
                std::to_string(grid->GetNumberCols()) + " columns)";
        return false;
    }
    if (!grid->IsEnabled() || !grid->IsEditable() || grid->IsReadOnly(setting.row, setting.col)) {
        error = cell + " cannot be edited";
        return false;
    }
    // An editor left open would write its own text back over ours later.
    if (grid->IsCellEditControlEnabled()) grid->DisableCellEditControl();

    const wxString value = wxString::FromUTF8(setting.value);
    const wxString old = grid->GetCellValue(setting.row, setting.col);

    // The grid's own editing sends CHANGING with the new text (a veto keeps
    // the old value) and CHANGED with the old one (a veto restores it).
    wxGridEvent changing(grid->GetId(), wxEVT_GRID_CELL_CHANGING, grid, setting.row, setting.col);
    changing.SetString(value);
    grid->GetEventHandler()->ProcessEvent(changing);
    if (!changing.IsAllowed()) {
        error = cell + ": the dialog refused the value";
        return false;
    }
    grid->SetCellValue(setting.row, setting.col, value);
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, setting.row, setting.col);
    changed.SetString(old);
    grid->GetEventHandler()->ProcessEvent(changed);
    if (!changed.IsAllowed()) {
        grid->SetCellValue(setting.row, setting.col, old);
        error = cell + ": the dialog refused the value";
        return false;
    }
    return true;
}

bool setNamedControl(wxWindow* dialog, const ControlSetting& setting, std::string& error) {
    wxWindow* w = findByName(dialog, wxString::FromUTF8(setting.name));
    if (!w) {
        error = "no control named " + setting.name;
        return false;
    }
    if (!w->IsEnabled()) {
        error = setting.name + " is disabled";
        return false;
    }
    if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
        if (!text->IsEditable()) {
            error = setting.name + " is read-only";
            return false;
        }
        text->SetValue(wxString::FromUTF8(setting.value));  // sends wxEVT_TEXT
        return true;
    }
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        if (setting.value != "1" && setting.value != "0") {
            error = setting.name + " is a check box: give 1 or 0";
            return false;
        }
        const bool on = setting.value == "1";
        if (check->GetValue() == on) return true;  // a person would not click
        check->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
        event.SetEventObject(check);
        event.SetInt(on ? 1 : 0);
        check->HandleWindowEvent(event);
        return true;
    }
    error = setting.name + " is a " + toUtf8(w->GetClassInfo()->GetClassName()) + ", which a script cannot set";
    return false;
}

}  // namespace

std::string toUtf8(const wxString& s) {
    const wxScopedCharBuffer buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}

void warn(const std::string& text) {
    std::fprintf(stderr, "simwin dialog script: %s\n", text.c_str());
    std::fflush(stderr);
}

void journal(const UiEntry& entry) {
    try {
        recordUiEvent(entry);
    } catch (const std::exception& e) {
        // The answer matters more than the record: a program must not stop
        // on a dialog because the journal could not be written.
        warn("cannot write the UI journal: " + std::string(e.what()));
    }
}

std::string dialogClassName(const wxWindow& dialog) {
    const char* mangled = typeid(dialog).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    if (name.find('<') == std::string::npos) {
        const size_t colons = name.rfind("::");
        if (colons != std::string::npos) name = name.substr(colons + 2);
    }
    return name;
}

std::string dialogMessage(wxWindow* dialog) {
    if (auto* named = dynamic_cast<wxStaticText*>(findByName(dialog, "ID_STATICTEXT1")))
        return toUtf8(named->GetLabelText());
    if (auto* first = firstOf<wxStaticText>(dialog)) return toUtf8(first->GetLabelText());
    return {};
}

std::string describeControls(wxWindow* dialog) {
    std::string out;
    visit(dialog, [&](wxWindow* w) {
        std::string value;
        if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
            // The journal lives in the machine database: a masked field's
            // content is a secret and never goes there, only whether it is set.
            if (text->HasFlag(wxTE_PASSWORD))
                value = text->IsEmpty() ? "" : "******";
            else
                value = toUtf8(text->GetValue());
        } else if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
            const char state = check->Is3State() && check->Get3StateValue() == wxCHK_UNDETERMINED ? '2'
                               : check->GetValue()                                                ? '1'
                                                                                                  : '0';
            value.assign(1, state);
        } else {
            return false;
        }
        if (!out.empty()) out += '\n';
        out += toUtf8(w->GetName()) + "=" + value;
        return false;
    });
    return out;
}

wxWindow* findByName(wxWindow* root, const wxString& name) {
    wxWindow* found = nullptr;
    visit(root, [&](wxWindow* w) {
        if (w->GetName() == name) found = w;
        return found != nullptr;
    });
    return found;
}

wxButton* findButton(wxWindow* dialog, const std::string& answer) {
    wxButton* byName = nullptr;
    wxButton* byLabel = nullptr;
    const wxString wanted = wxString::FromUTF8(answer);
    visit(dialog, [&](wxWindow* w) {
        auto* button = dynamic_cast<wxButton*>(w);
        if (!button) return false;
        if (button->GetName().IsSameAs(wanted, false)) {
            byName = button;
            return true;
        }
        if (!byLabel && sameLabel(toUtf8(button->GetLabel()), answer)) byLabel = button;
        return false;
    });
    return byName ? byName : byLabel;
}

wxButton* defaultButton(wxDialog* dialog) {
    if (auto* affirmative = dynamic_cast<wxButton*>(dialog->FindWindow(dialog->GetAffirmativeId()))) return affirmative;
    return dynamic_cast<wxButton*>(dialog->GetDefaultItem());
}

std::string buttonLabel(const wxButton& button) { return stripMnemonics(toUtf8(button.GetLabel())); }

bool pressButton(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    return button->HandleWindowEvent(event);
}

bool applySetting(wxWindow* dialog, const ControlSetting& setting, std::string& error) {
    if (setting.kind == ControlSetting::Kind::GridCell) return setGridCell(dialog, setting, error);
    return setNamedControl(dialog, setting, error);
}

}  // namespace simwin::detail
