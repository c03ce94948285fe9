#include "parameters_edit_dialog.h"

#include <algorithm>
#include <numeric>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "parameter_checks.h"
#include "password_dialog.h"
#include "xml_keys.h"

namespace quorvane {

// Drawn once at program start, in this order, before the event table below
// refers to them.
const long ParametersEditDialog::ID_BTN_OK = wxNewId();
const long ParametersEditDialog::ID_BTN_CANCEL = wxNewId();
const long ParametersEditDialog::ID_GRID = wxNewId();

const wxString ParametersEditDialog::PASSWORD_MASK = wxT("******");

namespace {

enum Column { COL_NAME = 0, COL_DESCRIPTION, COL_VALUE_ONLY, COL_TYPE, COL_VALUE, COL_COUNT };

const wxString kPasswordType = wxT("password");

// The dialog's client size when it opens, at least; also its minimum size.
const wxSize kMinClientSize(520, 240);
// Border around the grid and around each button.
constexpr int kBorder = 10;
// Characters the Value column has room for at least.
constexpr int kValueColumnChars = 24;

const wxString* Find(const ParameterMap& map, const wxString& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

wxGridCellAttr* ReadOnlyAttr() {
    auto* attr = new wxGridCellAttr;
    attr->SetReadOnly();
    return attr;
}

}  // namespace

wxBEGIN_EVENT_TABLE(ParametersEditDialog, wxDialog)
    EVT_BUTTON(ParametersEditDialog::ID_BTN_OK, ParametersEditDialog::OnOk)
    EVT_BUTTON(ParametersEditDialog::ID_BTN_CANCEL, ParametersEditDialog::OnCancel)
    EVT_GRID_CMD_CELL_CHANGED(ParametersEditDialog::ID_GRID, ParametersEditDialog::OnCellChange)
    EVT_GRID_CMD_CELL_LEFT_DCLICK(ParametersEditDialog::ID_GRID, ParametersEditDialog::OnCellLeftDClick)
wxEND_EVENT_TABLE()

ParametersEditDialog::ParametersEditDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                           const wxSize& size) {
    Create(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxT("id"));
    SetClientSize(wxSize(520, 240));

    auto* column = new wxBoxSizer(wxVERTICAL);

    m_grid = new wxGrid(this, ID_GRID, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_THEME, wxT("grid"));
    m_grid->CreateGrid(0, 0, wxGrid::wxGridSelectCells);
    m_grid->SetDefaultColSize(100, false);
    m_grid->AppendCols(COL_COUNT);
    m_grid->SetColLabelSize(20);
    m_grid->SetColLabelValue(COL_NAME, wxT("Name"));
    m_grid->SetColLabelValue(COL_DESCRIPTION, wxT("Description"));
    m_grid->SetColLabelValue(COL_VALUE_ONLY, wxT("Pass value only"));
    m_grid->SetColLabelValue(COL_TYPE, wxT("Type"));
    m_grid->SetColLabelValue(COL_VALUE, wxT("Value"));
    m_grid->SetRowLabelSize(0);

    m_grid->SetColAttr(COL_NAME, ReadOnlyAttr());
    m_grid->SetColAttr(COL_DESCRIPTION, ReadOnlyAttr());
    m_grid->SetColAttr(COL_TYPE, ReadOnlyAttr());
    auto* boolAttr = new wxGridCellAttr;
    boolAttr->SetEditor(new wxGridCellBoolEditor);
    boolAttr->SetRenderer(new wxGridCellBoolRenderer);
    m_grid->SetColAttr(COL_VALUE_ONLY, boolAttr);

    column->Add(m_grid, 1, wxEXPAND | wxALL, kBorder);
    // The grid takes what the buttons leave: its own best size (every row)
    // would push the buttons out of a dialog that the screen limits.
    m_grid->SetMinSize(wxSize(100, 60));

    m_buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_okButton = new wxButton(this, ID_BTN_OK, wxT("Ok"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              wxT("ID_BTN_OK"));
    m_cancelButton = new wxButton(this, ID_BTN_CANCEL, wxT("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, wxT("ID_BTN_CANCEL"));
    m_buttonRow->Add(m_okButton, 0, wxALL, kBorder);
    m_buttonRow->Add(m_cancelButton, 0, wxALL, kBorder);
    column->Add(m_buttonRow, 0, wxALIGN_RIGHT, 0);
    SetSizer(column);

    SetMinSize(kMinClientSize);

    // The keyboard: Tab and Shift+Tab leave the grid for the buttons (the
    // arrow keys move between cells), Enter on a button presses it, Escape
    // is Cancel.
    m_okButton->SetDefault();
    SetEscapeId(ID_BTN_CANCEL);
    m_grid->Bind(wxEVT_GRID_TABBING, &ParametersEditDialog::OnGridTabbing, this);
    m_grid->Bind(wxEVT_KEY_DOWN, &ParametersEditDialog::OnGridKeyDown, this);
    // Escape while a value is being typed drops that value, as the grid
    // itself would; only the next one cancels the dialog.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && m_grid->IsCellEditControlShown()) {
            DropTypedValue();
            return;
        }
        event.Skip();
    });
    m_grid->Bind(wxEVT_SIZE, &ParametersEditDialog::OnGridSize, this);
}

// The grid and buttons are child windows and the password store a member:
// both go with the dialog.
ParametersEditDialog::~ParametersEditDialog() = default;

void ParametersEditDialog::ShowPassword(int row, const wxString& password) {
    m_grid->SetCellValue(row, COL_VALUE, password.empty() ? wxString() : PASSWORD_MASK);
}

void ParametersEditDialog::SetValues(const ParameterMapList& switches, const ParameterMapList& registryValues) {
    for (const ParameterMap& map : switches) {
        m_grid->AppendRows(1);
        const int row = m_grid->GetNumberRows() - 1;
        if (const wxString* name = Find(map, wxT("name"))) m_grid->SetCellValue(row, COL_NAME, *name);
        if (const wxString* description = Find(map, wxT("description")))
            m_grid->SetCellValue(row, COL_DESCRIPTION, *description);
        const wxString* valueOnly = Find(map, wxT("valueOnly"));
        if (valueOnly != nullptr && *valueOnly == wxT("yes")) m_grid->SetCellValue(row, COL_VALUE_ONLY, wxT("1"));
        if (const wxString* type = Find(map, wxT("type"))) {
            m_grid->SetCellValue(row, COL_TYPE, *type);
            if (*type == XmlKeys::XML_SWITCH) m_grid->SetRowAttr(row, ReadOnlyAttr());
        }
        const wxString* found = Find(map, PARAMETER_CONTENT_KEY);
        const wxString content = found ? *found : wxString();

        if (m_grid->GetCellValue(row, COL_TYPE) != kPasswordType) {
            m_grid->SetCellValue(row, COL_VALUE, content);
        } else {
            // Two password switches of one name share one stored text: the first one's.
            const wxString name = m_grid->GetCellValue(row, COL_NAME);
            m_passwords.emplace(name, content);
            ShowPassword(row, content);
            m_grid->SetReadOnly(row, COL_VALUE, true);
        }
        if (m_grid->GetCellValue(row, COL_TYPE) == XmlKeys::XML_SWITCH) m_grid->SetReadOnly(row, COL_VALUE, true);
    }
    m_switchRows = m_grid->GetNumberRows();

    for (const ParameterMap& map : registryValues) {
        m_grid->AppendRows(1);
        const int row = m_grid->GetNumberRows() - 1;
        m_grid->SetReadOnly(row, COL_VALUE_ONLY, true);
        if (const wxString* name = Find(map, wxT("name"))) m_grid->SetCellValue(row, COL_NAME, *name);
        if (const wxString* description = Find(map, wxT("description")))
            m_grid->SetCellValue(row, COL_DESCRIPTION, *description);
        if (const wxString* type = Find(map, wxT("type"))) m_grid->SetCellValue(row, COL_TYPE, *type);
        const wxString* found = Find(map, PARAMETER_CONTENT_KEY);
        const wxString content = found ? *found : wxString();
        // A registry password is kept out of sight like a switch password, so
        // that Ok hands its text back instead of an empty one.
        if (m_grid->GetCellValue(row, COL_TYPE) == kPasswordType) {
            m_passwords.emplace(m_grid->GetCellValue(row, COL_NAME), content);
            ShowPassword(row, content);
            m_grid->SetReadOnly(row, COL_VALUE, true);
        } else if (found != nullptr) {
            m_grid->SetCellValue(row, COL_VALUE, content);
        }
    }

    m_grid->AutoSizeColumns(true);
    // Values are typed in after opening: their column has room for a
    // typical one (a path, an address) even when every value is empty.
    const int valueWidth = m_grid->GetCharWidth() * kValueColumnChars;
    if (m_grid->GetColSize(COL_VALUE) < valueWidth) {
        m_grid->SetColMinimalWidth(COL_VALUE, valueWidth);
        m_grid->SetColSize(COL_VALUE, valueWidth);
    }
    m_neededWidths.clear();
    for (int col = 0; col < m_grid->GetNumberCols(); ++col) m_neededWidths.push_back(m_grid->GetColSize(col));
    FitToContents();
}

void ParametersEditDialog::FitToContents() {
    m_grid->InvalidateBestSize();
    const wxSize grid = m_grid->GetBestSize();
    const wxSize buttons = m_buttonRow->CalcMin();
    wxSize wanted(std::max(grid.x + 2 * kBorder, buttons.x), grid.y + 2 * kBorder + buttons.y);
    wanted.IncTo(kMinClientSize);

    // Within the screen the dialog opens on, with room to spare for a
    // title bar and the desktop's panels; the grid scrolls what is left.
    int display = wxDisplay::GetFromWindow(GetParent() != nullptr ? GetParent() : this);
    if (display == wxNOT_FOUND) display = 0;
    const wxSize area = wxDisplay(static_cast<unsigned>(display)).GetClientArea().GetSize();
    const wxSize limit = area * 9 / 10 - (GetSize() - GetClientSize());
    if (wanted.y > limit.y) {
        // The rows scroll: their scrollbar takes its width beside them.
        wanted.x += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    }
    wanted.DecTo(limit);
    wanted.IncTo(kMinClientSize);

    SetClientSize(wanted);
    Layout();
    CentreOnParent();
}

void ParametersEditDialog::ShareColumnWidths() {
    if (m_neededWidths.size() != static_cast<size_t>(COL_COUNT)) return;
    const int needed = std::accumulate(m_neededWidths.begin(), m_neededWidths.end(), 0);
    const int available = m_grid->GetClientSize().x - m_grid->GetRowLabelSize();
    const int extra = std::max(0, available - needed);
    // The two columns of free text share what is left over; the value, the
    // one column that is typed into, takes the odd pixel.
    std::vector<int> widths = m_neededWidths;
    widths[COL_DESCRIPTION] += extra / 2;
    widths[COL_VALUE] += extra - extra / 2;
    bool changed = false;
    for (int col = 0; col < COL_COUNT; ++col) {
        if (m_grid->GetColSize(col) != widths[col]) {
            m_grid->SetColSize(col, widths[col]);
            changed = true;
        }
    }
    if (changed) m_grid->ForceRefresh();
}

void ParametersEditDialog::OnGridSize(wxSizeEvent& event) {
    event.Skip();  // the grid lays out its own windows first
    CallAfter([this] { ShareColumnWidths(); });
}

void ParametersEditDialog::OnGridTabbing(wxGridEvent& event) {
    // A value still being typed is committed (and checked) before the focus
    // moves on.
    if (m_grid->IsCellEditControlEnabled()) m_grid->DisableCellEditControl();
    // The buttons follow the grid: forward is Ok, backward (around) Cancel.
    (event.ShiftDown() ? m_cancelButton : m_okButton)->SetFocus();
}

void ParametersEditDialog::DropTypedValue() {
    const int row = m_grid->GetGridCursorRow();
    const int col = m_grid->GetGridCursorCol();
    wxGridCellEditor* editor = m_grid->GetCellEditor(row, col);
    // Back to the value the cell had: leaving the editor then changes nothing.
    editor->Reset();
    editor->DecRef();
    m_grid->DisableCellEditControl();
}

std::unique_ptr<ParameterRowList> ParametersEditDialog::GetValues() {
    auto rows = std::make_unique<ParameterRowList>();
    for (int row = 0; row < m_grid->GetNumberRows(); ++row) {
        ParameterRow cells;
        for (int col = COL_NAME; col <= COL_TYPE; ++col) cells.Add(m_grid->GetCellValue(row, col));
        if (m_grid->GetCellValue(row, COL_TYPE) == kPasswordType)
            cells.Add(m_passwords[m_grid->GetCellValue(row, COL_NAME)]);
        else
            cells.Add(m_grid->GetCellValue(row, COL_VALUE));
        rows->push_back(cells);
    }
    return rows;
}

void ParametersEditDialog::OnOk(wxCommandEvent&) {
    // A value still being typed is committed, and so checked, before the rows
    // are handed back.
    if (m_grid->IsCellEditControlEnabled()) m_grid->DisableCellEditControl();
    if (m_store) {
        std::unique_ptr<ParameterRowList> rows = GetValues();
        if (!m_store(*rows)) return;
    }
    EndModal(ID_BTN_OK);
}

void ParametersEditDialog::OnCancel(wxCommandEvent&) { EndModal(ID_BTN_CANCEL); }

void ParametersEditDialog::OnCellChange(wxGridEvent& event) {
    const int row = event.GetRow();
    if (event.GetCol() != COL_VALUE) return;
    const wxString value = m_grid->GetCellValue(row, COL_VALUE);
    wxString type = m_grid->GetCellValue(row, COL_TYPE);
    if (IsRegistryRow(row)) type = RegistryValueCheckType(type);
    if (!ValidateParameterValue(type, value)) m_grid->SetCellValue(row, COL_VALUE, wxString());
}

void ParametersEditDialog::OnCellLeftDClick(wxGridEvent& event) {
    // Never passed on: a double click must not open the grid's own editor here.
    if (event.GetCol() != COL_VALUE) return;
    EditPassword(event.GetRow());
}

void ParametersEditDialog::OnGridKeyDown(wxKeyEvent& event) {
    // The keys that start editing a cell (Enter, F2, Space) open the
    // password dialog on a password's Value cell, as a double click does:
    // the keyboard alone can set a password.
    const int key = event.GetKeyCode();
    const bool editKey =
        key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_F2 || key == WXK_SPACE || key == WXK_NUMPAD_SPACE;
    const int row = m_grid->GetGridCursorRow();
    if (!editKey || event.HasAnyModifiers() || m_grid->IsCellEditControlEnabled() || row < 0 ||
        m_grid->GetGridCursorCol() != COL_VALUE || m_grid->GetCellValue(row, COL_TYPE) != kPasswordType) {
        event.Skip();
        return;
    }
    EditPassword(row);
}

void ParametersEditDialog::EditPassword(int row) {
    if (m_grid->GetCellValue(row, COL_TYPE) != kPasswordType) return;

    PasswordDialog dialog(this, wxNewId(), wxDefaultPosition, wxDefaultSize);
    if (dialog.ShowModal() != wxID_OK) return;
    wxString password = dialog.GetPassword();
    if (!ValidateParameterValue(kPasswordType, password)) password.clear();
    const wxString name = m_grid->GetCellValue(row, COL_NAME);
    m_passwords[name] = password;
    // Every password row of that name shows the one text they now share.
    for (int other = 0; other < m_grid->GetNumberRows(); ++other) {
        if (m_grid->GetCellValue(other, COL_TYPE) == kPasswordType && m_grid->GetCellValue(other, COL_NAME) == name)
            ShowPassword(other, password);
    }
}

}  // namespace quorvane
