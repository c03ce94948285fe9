// The modal editor of one application's parameters: one grid row per switch,
// then one per registry value. Values are checked as they are committed;
// passwords stay out of sight and change only through the password dialog.
#pragma once

#include <map>
#include <memory>

#include <wx/dialog.h>
#include <wx/string.h>

#include "parameters.h"

class wxButton;
class wxGrid;
class wxGridEvent;

class ParametersEditDialog : public wxDialog {
public:
    // ShowModal ends with ID_BTN_OK or ID_BTN_CANCEL (the close box gives
    // wxID_CANCEL); callers treat everything but ID_BTN_OK as Cancel.
    static const long ID_BTN_OK;
    static const long ID_BTN_CANCEL;
    static const long ID_GRID;

    // Text shown in the Value cell of a password that is set.
    static const wxString PASSWORD_MASK;

    ParametersEditDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);
    ~ParametersEditDialog() override;

    // Fills the grid once, before ShowModal: the switches first, then the
    // registry values, each in list order.
    void SetValues(const ParameterMapList& switches, const ParameterMapList& registryValues);

    // One row per grid row, in grid order; password rows carry the real text.
    std::unique_ptr<ParameterRowList> GetValues();

    wxGrid* GetGrid() const { return m_grid; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCellChange(wxGridEvent& event);
    void OnCellLeftDClick(wxGridEvent& event);

    bool IsRegistryRow(int row) const { return row >= m_switchRows; }
    void ShowPassword(int row, const wxString& password);

    wxGrid* m_grid = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;
    // Name cell of a password row -> the real password text.
    std::map<wxString, wxString> m_passwords;
    // Rows before this index hold switches, the rest registry values.
    int m_switchRows = 0;

    wxDECLARE_EVENT_TABLE();
};
