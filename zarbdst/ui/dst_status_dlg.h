// CDstStatusDlg: the status dialog (template 102). It shows the operating
// system, the service pack and whether the machine's daylight-saving-time
// rule is the expected one; "Update DST" sets it through the time-zone tool.
#pragma once

#include "bk_color_dialog.h"

#include <wx/iconbndl.h>

class wxButton;
class wxStaticBitmap;
class wxStaticText;

namespace zarbdst {

// Controls of template 102.
constexpr int IDC_LOGO = 1005;
constexpr int IDC_OPERATING_SYSTEM = 1000;
constexpr int IDC_SERVICE_PACK = 1001;
constexpr int IDC_DST_STATUS = 1002;
constexpr int IDC_UPDATE_DST = 1003;

class CDstStatusDlg : public CBkColorDialog {
public:
    // Made without a parent, it belongs to the application's main window.
    explicit CDstStatusDlg(wxWindow* parent = nullptr);

    // OnInitDialog, then the modal loop: wxID_OK (Enter, the hidden default
    // button) or wxID_CANCEL (Escape, the close box).
    int DoModal();
    // The icon as big and small icon, and the first look at the machine.
    bool OnInitDialog();

    // Fills the three texts and enables "Update DST" exactly when the rule
    // is not the expected one.
    void RefreshStatus();
    void OnUpdateDst(wxCommandEvent& event);
    void EnableItem(int id);
    void DisableItem(int id);

private:
    void OnPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    wxIconBundle m_hIcon;
    wxStaticBitmap* m_logo = nullptr;
    wxButton* m_ok = nullptr;
    wxStaticText* m_operatingSystem = nullptr;
    wxStaticText* m_servicePack = nullptr;
    wxStaticText* m_dstStatus = nullptr;
    wxButton* m_updateDst = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace zarbdst
