// Quorvane's main window: the available applications on the left, the
// install list (in installation order, with a status image per entry) on the
// right, the buttons that move applications within and between them, the
// continue-on-error check box, and the File and Help menus. The window owns
// the current product model and the executor of the last run.
#pragma once

#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/string.h>

class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxPanel;

namespace quorvane {

class Executor;
class XmlData;

class CQVFrame : public wxFrame {
public:
    static const long ID_SCAN_MEDIA;
    static const long ID_EXECUTE;
    static const long ID_RESUME;
    static const long ID_SAVE_AS;
    static const long ID_OPEN;
    static const long ID_APPEND;
    static const long ID_AVAILABLE_LIST;
    static const long ID_INSTALL_LIST;
    static const long ID_REMOVE_ALL;
    static const long ID_ADD_ALL;

    // Position and size are accepted for the usual frame signature; the
    // window always starts with a 640 x 480 client area.
    CQVFrame(wxWindow* parent, const wxString& title, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);
    ~CQVFrame() override;

    void SetPrefix(const wxString& prefix) { m_prefix = prefix; }
    void SetRunMode(int mode) { m_runMode = mode; }
    void SetAppPath(const wxString& path) { m_appPath = path; }
    XmlData* GetXmlData() { return m_xml; }

    // Appends the application to the install list (and behind the list's
    // last application in the document), with its status image.
    void AddToInstallList(const wxString& id);
    // Appends the application to the available list.
    void AddToAvailableList(const wxString& id);
    // Marks each application for installation (or not) and lists it; the
    // column is fitted once at the end. In a quiet run (no window) only the
    // document is changed, as listing would change it.
    void FillInstallList(const wxArrayString& ids);
    void FillAvailableList(const wxArrayString& ids);
    // Empties both lists and frees the identifiers their entries carry.
    void ClearLists();
    // "Append" is offered only while the model has a root element.
    void UpdateMenu();
    // Takes ownership of the model (deleting the previous one) and fills both
    // lists from its install flags. Throws "No XML file to scan" for null.
    void SetXmlData(XmlData* model);
    // The About box, also shown by the command line's version switch.
    static void ShowAbout();

    // Running installations.
    int Execute(bool force);
    void CheckAndExecute();
    bool IsExecutionCancelled();
    // Disables and clears the check box when no application to install may
    // continue after a failure; enables it otherwise.
    void UpdateContinueOption();

    // File commands.
    void ScanMedia();

    // Moves within and between the lists.
    void MoveSelected(bool up);
    int MoveItem(bool up, long index);
    void MoveRight(long index);
    void MoveLeft(long index);

private:
    // What a list shows for the application: its name, else its file.
    wxString ListText(const wxString& id) const;
    // Add* without fitting the column.
    void InsertIntoInstallList(const wxString& id);
    void InsertIntoAvailableList(const wxString& id);
    void CreateLists();
    void SetStatus(const wxString& text);
    // UpdateStatusIcons on the install list, then the failed image for the
    // application at which the last run was cancelled: its status is
    // "pending" again (the next run starts there), but it did fail.
    bool RefreshStatusIcons(int index);
    // Forgets that application (a new model, or a new run).
    void ForgetCancelledApp() { m_cancelledAppId.clear(); }

    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnScanMedia(wxCommandEvent& event);
    void OnExecute(wxCommandEvent& event);
    void OnResume(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnAppend(wxCommandEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRemoveAll(wxCommandEvent& event);
    void OnAddAll(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    XmlData* m_xml = nullptr;
    wxPanel* m_panel = nullptr;
    wxListCtrl* m_availableList = nullptr;
    wxListCtrl* m_installList = nullptr;
    wxCheckBox* m_continueCheck = nullptr;
    wxString m_appPath;
    wxString m_prefix;
    Executor* m_executor = nullptr;
    int m_runMode = 0;
    // The application at which the operator cancelled the last run; empty
    // when there is none.
    wxString m_cancelledAppId;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorvane
