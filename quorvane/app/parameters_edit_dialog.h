// The modal editor of one application's parameters: one grid row per switch,
// then one per registry value. Values are checked as they are committed;
// passwords stay out of sight and change only through the password dialog.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

#include "parameters.h"

class wxBoxSizer;
class wxButton;
class wxGrid;
class wxGridEvent;
class wxSizeEvent;

namespace quorvane {

class ParametersEditDialog : public wxDialog {
public:
    // ShowModal ends with ID_BTN_OK or ID_BTN_CANCEL (the close box gives
    // wxID_CANCEL); callers treat everything but ID_BTN_OK as Cancel.
    static const long ID_BTN_OK;
    static const long ID_BTN_CANCEL;
    static const long ID_GRID;

    // Text shown in the Value cell of a password that is set.
    static const wxString PASSWORD_MASK;

    ParametersEditDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);
    ~ParametersEditDialog() override;

    // Fills the grid once, before ShowModal: the switches first, then the
    // registry values, each in list order.
    void SetValues(const ParameterMapList& switches, const ParameterMapList& registryValues);

    // One row per grid row, in grid order; password rows carry the real text.
    std::unique_ptr<ParameterRowList> GetValues();

    // Stores the rows when Ok is pressed. It returns false when it could not
    // (it has told the operator why): the dialog then stays open with every
    // edit as it was. Without one, Ok just ends the dialog.
    using Store = std::function<bool(ParameterRowList& rows)>;
    void SetStore(Store store) { m_store = std::move(store); }

    wxGrid* GetGrid() const { return m_grid; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCellChange(wxGridEvent& event);
    void OnCellLeftDClick(wxGridEvent& event);

    void OnGridTabbing(wxGridEvent& event);
    void OnGridKeyDown(wxKeyEvent& event);
    // The password dialog for a password row; the stored text and the Value
    // cells of that name change when it is accepted.
    void EditPassword(int row);
    void OnGridSize(wxSizeEvent& event);
    // Leaves the cell being edited without taking what was typed.
    void DropTypedValue();

    bool IsRegistryRow(int row) const { return row >= m_switchRows; }
    void ShowPassword(int row, const wxString& password);
    // Grows the dialog to show every column and row, within the screen.
    void FitToContents();
    // Shares out the grid's width beyond what the columns need.
    void ShareColumnWidths();

    wxGrid* m_grid = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    wxBoxSizer* m_buttonRow = nullptr;
    Store m_store;
    // Column widths their contents need (set by SetValues).
    std::vector<int> m_neededWidths;
    // Name cell of a password row -> the real password text.
    std::map<wxString, wxString> m_passwords;
    // Rows before this index hold switches, the rest registry values.
    int m_switchRows = 0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorvane
