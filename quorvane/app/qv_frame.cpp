#include "qv_frame.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>

#include "about_box.h"
#include "event_log.h"
#include "executor.h"
#include "list_moves.h"
#include "parameter_checks.h"
#include "parameters_edit_dialog.h"
#include "resource_image.h"
#include "run_mode.h"
#include "simwin/toolkit.h"
#include "status_icon.h"
#include "xml_data.h"

namespace quorvane {

// Drawn once at program start, in this order, before the event table below
// refers to them.
const long CQVFrame::ID_SCAN_MEDIA = wxNewId();
const long CQVFrame::ID_EXECUTE = wxNewId();
const long CQVFrame::ID_RESUME = wxNewId();
const long CQVFrame::ID_SAVE_AS = wxNewId();
const long CQVFrame::ID_OPEN = wxNewId();
const long CQVFrame::ID_APPEND = wxNewId();
const long CQVFrame::ID_AVAILABLE_LIST = wxNewId();
const long CQVFrame::ID_INSTALL_LIST = wxNewId();
const long CQVFrame::ID_REMOVE_ALL = wxNewId();
const long CQVFrame::ID_ADD_ALL = wxNewId();

namespace {

// The application identifier an entry carries as its item data.
wxString* ItemId(wxListCtrl* list, long index) { return reinterpret_cast<wxString*>(list->GetItemData(index)); }

bool IsSelected(wxListCtrl* list, long index) {
    return (list->GetItemState(index, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) != 0;
}

// The one column fills the list's width: a text too long for it ends in an
// ellipsis instead of being cut off at the list's edge.
void FitColumn(wxListCtrl* list) {
    int width = list->GetClientSize().x;
    // A vertical scrollbar takes its share of the width.
    if (list->GetItemCount() > list->GetCountPerPage()) width -= wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list);
    if (width > 0 && list->GetColumnWidth(0) != width) list->SetColumnWidth(0, width);
}

void FreeItemIds(wxListCtrl* list) {
    for (long index = 0; index < list->GetItemCount(); ++index) {
        delete ItemId(list, index);
        list->SetItemPtrData(index, 0);
    }
}

}  // namespace

wxBEGIN_EVENT_TABLE(CQVFrame, wxFrame)
    EVT_MENU(wxID_ABOUT, CQVFrame::OnAbout)
    EVT_MENU(wxID_EXIT, CQVFrame::OnExit)
    EVT_MENU(CQVFrame::ID_SCAN_MEDIA, CQVFrame::OnScanMedia)
    EVT_MENU(CQVFrame::ID_EXECUTE, CQVFrame::OnExecute)
    EVT_MENU(CQVFrame::ID_RESUME, CQVFrame::OnResume)
    EVT_MENU(CQVFrame::ID_SAVE_AS, CQVFrame::OnSaveAs)
    EVT_MENU(CQVFrame::ID_OPEN, CQVFrame::OnOpen)
    EVT_MENU(CQVFrame::ID_APPEND, CQVFrame::OnAppend)
    EVT_LIST_ITEM_ACTIVATED(CQVFrame::ID_INSTALL_LIST, CQVFrame::OnItemActivated)
    EVT_BUTTON(wxID_UP, CQVFrame::OnUp)
    EVT_BUTTON(wxID_DOWN, CQVFrame::OnDown)
    EVT_BUTTON(wxID_BACKWARD, CQVFrame::OnRemove)
    EVT_BUTTON(wxID_FORWARD, CQVFrame::OnAdd)
    EVT_BUTTON(CQVFrame::ID_REMOVE_ALL, CQVFrame::OnRemoveAll)
    EVT_BUTTON(CQVFrame::ID_ADD_ALL, CQVFrame::OnAddAll)
    EVT_CLOSE(CQVFrame::OnClose)
wxEND_EVENT_TABLE()

CQVFrame::CQVFrame(wxWindow* parent, const wxString& title, wxWindowID id, const wxPoint&, const wxSize&) {
    Create(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, wxT("id"));
    SetClientSize(640, 480);

    CreateStatusBar(1, wxST_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, wxT("status_line"));

    auto* fileMenu = new wxMenu;
    fileMenu->Append(ID_OPEN, wxT("Open"));
    fileMenu->Append(ID_APPEND, wxT("Append"));
    fileMenu->Append(ID_SCAN_MEDIA, wxT("Scan media"));
    fileMenu->Append(ID_EXECUTE, wxT("Execute installation"));
    fileMenu->Append(ID_RESUME, wxT("Resume installation"));
    fileMenu->Append(ID_SAVE_AS, wxT("Save as..."));
    fileMenu->Append(wxID_EXIT, wxT("E&xit\tAlt-X"));
    fileMenu->Enable(ID_RESUME, false);

    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, wxT("&About...\tF1"));

    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, wxT("&File"));
    menuBar->Append(helpMenu, wxT("&Help"));
    SetMenuBar(menuBar);

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, wxT("panel"));
    CreateLists();

    auto makeButton = [this](wxWindowID buttonId, const wxString& label) {
        return new wxButton(m_panel, buttonId, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            wxT("button"));
    };
    wxButton* upButton = makeButton(wxID_UP, wxEmptyString);
    wxButton* downButton = makeButton(wxID_DOWN, wxEmptyString);
    wxButton* removeButton = makeButton(wxID_BACKWARD, wxT("&Remove"));
    wxButton* addButton = makeButton(wxID_FORWARD, wxT("&Add"));
    wxButton* removeAllButton = makeButton(ID_REMOVE_ALL, wxT("Remove All"));
    wxButton* addAllButton = makeButton(ID_ADD_ALL, wxT("Add All"));

    m_continueCheck = new wxCheckBox(m_panel, wxID_ANY, wxT("Continue installation on error"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, wxT("check"));
    m_continueCheck->SetValue(false);

    // Tab follows the screen: the available list, the buttons between the
    // lists from top to bottom, the install list, Up, Down, the check box.
    addAllButton->MoveAfterInTabOrder(m_availableList);
    addButton->MoveAfterInTabOrder(addAllButton);
    removeButton->MoveAfterInTabOrder(addButton);
    removeAllButton->MoveAfterInTabOrder(removeButton);

    auto* availableBox = new wxStaticBox(m_panel, wxID_ANY, wxT("Available software"), wxDefaultPosition, wxDefaultSize,
                                         0, wxT("groupBox"));
    auto* installBox =
        new wxStaticBox(m_panel, wxID_ANY, wxT("Install list"), wxDefaultPosition, wxDefaultSize, 0, wxT("groupBox"));

    auto* availableSizer = new wxStaticBoxSizer(availableBox, wxVERTICAL);
    availableSizer->Add(m_availableList, 1, wxEXPAND | wxALL, 10);

    // The buttons between the lists are as wide as the widest, with a gap
    // between them.
    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    for (wxButton* button : {addAllButton, addButton, removeButton, removeAllButton})
        buttonColumn->Add(button, 0, wxEXPAND | wxTOP | wxBOTTOM, 4);

    auto* upDownRow = new wxBoxSizer(wxHORIZONTAL);
    upDownRow->Add(upButton, 0, wxALL, 10);
    upDownRow->Add(downButton, 0, wxALL, 10);

    auto* installColumn = new wxBoxSizer(wxVERTICAL);
    installColumn->Add(m_installList, 1, wxEXPAND | wxALL, 10);
    installColumn->Add(upDownRow, 0, wxALIGN_CENTER_HORIZONTAL, 10);
    installColumn->Add(m_continueCheck, 0, wxALIGN_CENTER_HORIZONTAL, 10);

    auto* installSizer = new wxStaticBoxSizer(installBox, wxVERTICAL);
    installSizer->Add(installColumn, 1, wxEXPAND | wxALL, 10);

    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    panelSizer->Add(availableSizer, 1, wxEXPAND | wxALL, 10);
    panelSizer->Add(buttonColumn, 0, wxALIGN_CENTER_VERTICAL, 10);
    panelSizer->Add(installSizer, 1, wxEXPAND | wxALL, 10);
    m_panel->SetSizer(panelSizer);
    // Shrunk by the operator, the window still shows every control whole.
    SetMinClientSize(panelSizer->GetMinSize());
    // The keyboard starts in the available list, where Enter and Space
    // change nothing, and the list shows that it has it.
    m_availableList->SetFocus();
    simwin::showFocusFromTheStart(*this);

    m_xml = nullptr;
    m_executor = nullptr;
    UpdateMenu();
}

CQVFrame::~CQVFrame() {
    ClearLists();
    delete m_xml;
    m_xml = nullptr;
    delete m_executor;
    m_executor = nullptr;
}

void CQVFrame::CreateLists() {
    auto makeList = [this](wxWindowID listId) {
        auto* list = new wxListCtrl(m_panel, listId, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_NO_HEADER,
                                    wxDefaultValidator, wxT("listCtrl"));
        list->InsertColumn(0, wxT("col"), wxLIST_FORMAT_LEFT);
        // GTK's list asks for 400 pixels by default, which would leave the
        // install list no room in a 640-pixel window: the sizers share the
        // width out from a small minimum instead.
        list->SetMinSize(wxSize(100, 100));
        return list;
    };
    m_availableList = makeList(ID_AVAILABLE_LIST);
    m_installList = makeList(ID_INSTALL_LIST);
    for (wxListCtrl* list : {m_availableList, m_installList}) {
        list->Bind(wxEVT_SIZE, [list](wxSizeEvent& event) {
            event.Skip();
            list->CallAfter([list] { FitColumn(list); });
        });
    }

    auto* images = new wxImageList(16, 16, true, 1);
    for (const char* name : kStatusIconResources) images->Add(LoadResourceBitmap(wxString::FromAscii(name), 16, 16));
    m_installList->AssignImageList(images, wxIMAGE_LIST_SMALL);
}

bool CQVFrame::RefreshStatusIcons(int index) {
    const bool ready = UpdateStatusIcons(m_installList, m_xml, index);
    if (m_cancelledAppId.empty()) return ready;
    const long first = index == -1 ? 0 : index;
    const long last = index == -1 ? m_installList->GetItemCount() - 1 : index;
    for (long item = first; item <= last && item < m_installList->GetItemCount(); ++item) {
        const wxString* id = ItemId(m_installList, item);
        wxListItem entry;
        entry.SetId(item);
        entry.SetMask(wxLIST_MASK_IMAGE);
        // A missing parameter still shows as such: that is what to mend.
        if (id != nullptr && *id == m_cancelledAppId && m_installList->GetItem(entry) && entry.GetImage() == ICON_READY)
            m_installList->SetItemImage(item, ICON_FAIL);
    }
    return ready;
}

void CQVFrame::SetStatus(const wxString& text) { SetStatusText(text, 0); }

wxString CQVFrame::ListText(const wxString& id) const {
    wxString text;
    try {
        m_xml->GetAppName(id, text);
    } catch (const wxString&) {
        m_xml->GetAppFilePath(id, text);
    }
    return text;
}

void CQVFrame::AddToInstallList(const wxString& id) {
    InsertIntoInstallList(id);
    FitColumn(m_installList);
}

void CQVFrame::InsertIntoInstallList(const wxString& id) {
    const long count = m_installList->GetItemCount();
    const wxString text = ListText(id);
    // The applications to install stand in the document in install-list order.
    if (count >= 1) m_xml->MoveApp(false, id, *ItemId(m_installList, count - 1));

    const long item = m_installList->InsertItem(count, text);
    m_installList->SetItem(item, 0, text, -1);
    m_installList->SetItemPtrData(item, reinterpret_cast<wxUIntPtr>(new wxString(id)));
    RefreshStatusIcons(static_cast<int>(item));
}

void CQVFrame::AddToAvailableList(const wxString& id) {
    InsertIntoAvailableList(id);
    FitColumn(m_availableList);
}

void CQVFrame::InsertIntoAvailableList(const wxString& id) {
    const long count = m_availableList->GetItemCount();
    const wxString text = ListText(id);
    const long item = m_availableList->InsertItem(count, text);
    m_availableList->SetItem(item, 0, text, -1);
    m_availableList->SetItemPtrData(item, reinterpret_cast<wxUIntPtr>(new wxString(id)));
}

void CQVFrame::FillInstallList(const wxArrayString& ids) {
    // A quiet run shows no window: its lists stay empty, and only the
    // document learns what they would have shown (install flags, order).
    if (m_runMode == RUN_MODE_QUIET) {
        const long count = m_installList->GetItemCount();
        wxString previous = count >= 1 ? *ItemId(m_installList, count - 1) : wxString();
        for (const wxString& id : ids) {
            m_xml->SetInstall(true, id);
            ListText(id);  // an application without name or file fails here as it would when listed
            if (!previous.empty()) m_xml->MoveApp(false, id, previous);
            previous = id;
        }
        return;
    }
    for (const wxString& id : ids) {
        m_xml->SetInstall(true, id);
        InsertIntoInstallList(id);
    }
    // Fitted once the list is filled, not after every entry.
    FitColumn(m_installList);
}

void CQVFrame::FillAvailableList(const wxArrayString& ids) {
    if (m_runMode == RUN_MODE_QUIET) {
        for (const wxString& id : ids) {
            m_xml->SetInstall(false, id);
            ListText(id);
        }
        return;
    }
    for (const wxString& id : ids) {
        m_xml->SetInstall(false, id);
        InsertIntoAvailableList(id);
    }
    FitColumn(m_availableList);
}

void CQVFrame::ClearLists() {
    FreeItemIds(m_installList);
    FreeItemIds(m_availableList);
    m_installList->DeleteAllItems();
    m_availableList->DeleteAllItems();
}

void CQVFrame::UpdateMenu() {
    wxMenuBar* menuBar = GetMenuBar();
    if (menuBar != nullptr) menuBar->Enable(ID_APPEND, m_xml != nullptr && m_xml->GetRoot() != nullptr);
}

void CQVFrame::SetXmlData(XmlData* model) {
    ClearLists();
    if (model == nullptr) throw wxString(wxT("No XML file to scan"));
    if (m_xml != model) {
        delete m_xml;
        m_xml = model;
    }
    wxArrayString notToInstall;
    wxArrayString toInstall;
    if (wxXmlNode* root = m_xml->GetRoot()) {
        m_xml->GetAppIdsNotToInstall(root, &notToInstall);
        m_xml->GetAppIdsToInstall(root, &toInstall);
    }
    FillAvailableList(notToInstall);
    FillInstallList(toInstall);
    UpdateMenu();
}

void CQVFrame::ShowAbout() { ShowAboutBox(); }

bool CQVFrame::IsExecutionCancelled() { return m_executor == nullptr || m_executor->IsCancelled(); }

void CQVFrame::UpdateContinueOption() {
    // A model without applications, or none at all, has no application to
    // install, and so none that may continue.
    bool disabledForAll = true;
    if (m_xml != nullptr) {
        try {
            disabledForAll = m_xml->IsContinueDisabledForAll();
        } catch (const wxString&) {
            disabledForAll = true;
        }
    }
    if (disabledForAll) {
        m_continueCheck->SetValue(false);
        m_continueCheck->Enable(false);
    } else {
        m_continueCheck->Enable(true);
    }
}

void CQVFrame::MoveSelected(bool up) {
    std::vector<bool> selected(static_cast<size_t>(m_installList->GetItemCount()));
    for (size_t index = 0; index < selected.size(); ++index)
        selected[index] = IsSelected(m_installList, static_cast<long>(index));

    int moved = 0;
    for (long index : PlanSelectedMoves(selected, up)) moved += MoveItem(up, index);
    SetStatus(UpDownStatusText(moved, up));
}

int CQVFrame::MoveItem(bool up, long index) {
    const wxString text = m_installList->GetItemText(index);
    wxString* movedId = ItemId(m_installList, index);
    const long target = up ? index - 1 : index + 1;
    const wxString* targetId = ItemId(m_installList, target);
    try {
        m_xml->MoveApp(up, *movedId, *targetId);
    } catch (const wxString& message) {
        ShowError(message, true);
        return 0;
    }

    m_installList->DeleteItem(index);
    const long item = m_installList->InsertItem(target, text);
    m_installList->SetItemPtrData(item, reinterpret_cast<wxUIntPtr>(movedId));
    const long state = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    m_installList->SetItemState(item, state, state);

    RefreshStatusIcons(static_cast<int>(index));
    RefreshStatusIcons(static_cast<int>(target));
    return 1;
}

void CQVFrame::MoveRight(long index) {
    wxString* id = ItemId(m_availableList, index);
    m_xml->SetInstall(true, *id);
    try {
        AddToInstallList(*id);
    } catch (const wxString&) {
        // The entry stays in the available list: so must the document's flag.
        m_xml->SetInstall(false, *id);
        throw;
    }
    m_availableList->DeleteItem(index);
    SetStatus(SideMoveStatusText(true));
    delete id;
}

void CQVFrame::MoveLeft(long index) {
    wxString* id = ItemId(m_installList, index);
    m_xml->SetInstall(false, *id);
    try {
        AddToAvailableList(*id);
    } catch (const wxString&) {
        m_xml->SetInstall(true, *id);
        throw;
    }
    m_installList->DeleteItem(index);
    SetStatus(SideMoveStatusText(false));
    delete id;
}

void CQVFrame::OnAbout(wxCommandEvent&) { ShowAbout(); }

void CQVFrame::OnExit(wxCommandEvent&) { Close(true); }

void CQVFrame::OnClose(wxCloseEvent&) { Destroy(); }

void CQVFrame::OnUp(wxCommandEvent&) { MoveSelected(true); }

void CQVFrame::OnDown(wxCommandEvent&) { MoveSelected(false); }

void CQVFrame::OnAdd(wxCommandEvent&) {
    try {
        for (long index = 0; index < m_availableList->GetItemCount();) {
            if (IsSelected(m_availableList, index))
                MoveRight(index);  // the next entry moves into this place
            else
                ++index;
        }
    } catch (const wxString& message) {
        ShowError(message, true);
    }
    m_availableList->Refresh(true);
    UpdateContinueOption();
}

void CQVFrame::OnRemove(wxCommandEvent&) {
    try {
        for (long index = 0; index < m_installList->GetItemCount();) {
            if (IsSelected(m_installList, index))
                MoveLeft(index);
            else
                ++index;
        }
    } catch (const wxString& message) {
        ShowError(message, true);
    }
    m_installList->Refresh(true);
    UpdateContinueOption();
}

void CQVFrame::OnAddAll(wxCommandEvent&) {
    try {
        while (m_availableList->GetItemCount() > 0) MoveRight(0);
    } catch (const wxString& message) {
        ShowError(message, true);
    }
    m_availableList->Refresh(true);
    UpdateContinueOption();
}

void CQVFrame::OnRemoveAll(wxCommandEvent&) {
    try {
        while (m_installList->GetItemCount() > 0) MoveLeft(0);
    } catch (const wxString& message) {
        ShowError(message, true);
    }
    m_installList->Refresh(true);
    UpdateContinueOption();
}

void CQVFrame::OnItemActivated(wxListEvent& event) {
    const long index = event.GetIndex();
    if (m_xml == nullptr || index < 0 || index >= m_installList->GetItemCount()) return;
    const wxString text = m_installList->GetItemText(index);
    const wxString id = *ItemId(m_installList, index);

    ParameterMapList switches;
    ParameterMapList registryValues;
    try {
        m_xml->GetAppParameters(id, &switches, &registryValues);
    } catch (const wxString& message) {
        ShowError(message, true);
        return;
    }

    if (!switches.empty() || !registryValues.empty()) {
        auto* editor = new ParametersEditDialog(this, wxNewId(), wxT("Settings for ") + text.AfterLast(wxT('\\')));
        editor->SetValues(switches, registryValues);
        // Ok stores the rows; a store that fails (no password key) is
        // reported and the editor stays open with the edits.
        editor->SetStore([this, &id](ParameterRowList& rows) { return StoreEditedParameters(*m_xml, id, rows); });
        editor->ShowModal();
        editor->Destroy();
    }
    RefreshStatusIcons(static_cast<int>(index));
}

}  // namespace quorvane
