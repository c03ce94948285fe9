#include "dst_status_dlg.h"

#include "dst_status.h"
#include "resource_images.h"
#include "simwin/toolkit.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace zarbdst {

wxBEGIN_EVENT_TABLE(CDstStatusDlg, CBkColorDialog)
    EVT_PAINT(CDstStatusDlg::OnPaint)
    EVT_BUTTON(IDC_UPDATE_DST, CDstStatusDlg::OnUpdateDst)
    EVT_CHAR_HOOK(CDstStatusDlg::OnCharHook)
    EVT_CLOSE(CDstStatusDlg::OnClose)
wxEND_EVENT_TABLE()

CDstStatusDlg::CDstStatusDlg(wxWindow* parent) : m_hIcon(LoadProgramIcons()) {
    CreateFromTemplate(parent, wxS("ZARBDST"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, 320, 101);
    SetBackColor(*wxWHITE);

    // A picture control takes the size of its bitmap.
    const wxBitmap logo = LoadLogoBitmap();
    const wxRect logoPlace = DialogRect(7, 7, 163, 27);
    m_logo = new wxStaticBitmap(this, IDC_LOGO, logo, logoPlace.GetPosition(),
                                logo.IsOk() ? logo.GetSize() : logoPlace.GetSize());
    m_logo->SetName(wxS("IDC_LOGO"));

    // The default button is there for Enter only: it is never shown.
    const wxRect okPlace = DialogRect(263, 7, 50, 14);
    m_ok = new wxButton(this, wxID_OK, wxS("OK"), okPlace.GetPosition(), okPlace.GetSize());
    m_ok->SetName(wxS("IDOK"));
    m_ok->Hide();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);

    auto text = [this](int id, const char* name, const wxString& label, int y) {
        const wxRect place = DialogRect(16, y, 200, 8);
        auto* control = new wxStaticText(this, id, label, place.GetPosition(), place.GetSize(), wxST_NO_AUTORESIZE);
        control->SetName(name);
        return control;
    };
    m_operatingSystem = text(IDC_OPERATING_SYSTEM, "IDC_OPERATING_SYSTEM", wxS("Operating System:"), 42);
    m_servicePack = text(IDC_SERVICE_PACK, "IDC_SERVICE_PACK", wxS("Service Pack:"), 52);
    m_dstStatus = text(IDC_DST_STATUS, "IDC_DST_STATUS", wxS("Daylight Savings Time Status:"), 62);

    const wxRect updatePlace = DialogRect(134, 80, 50, 14);
    m_updateDst =
        new wxButton(this, IDC_UPDATE_DST, wxS("Update DST"), updatePlace.GetPosition(), updatePlace.GetSize());
    m_updateDst->SetName(wxS("IDC_UPDATE_DST"));
    ApplyBackColor();
    Centre();
    // Enter and Space answer at once: what they would press is marked from
    // the start.
    simwin::showFocusFromTheStart(*this);
}

int CDstStatusDlg::DoModal() {
    OnInitDialog();
    return ShowModal();
}

bool CDstStatusDlg::OnInitDialog() {
    if (m_hIcon.GetIconCount() > 0) SetIcons(m_hIcon);
    RefreshStatus();
    return true;
}

void CDstStatusDlg::RefreshStatus() {
    const DstStatus status = QueryDstStatus();
    m_operatingSystem->SetLabel(wxString::FromUTF8(status.operatingSystem));
    m_servicePack->SetLabel(wxString::FromUTF8(status.servicePack));
    m_dstStatus->SetLabel(wxString::FromUTF8(status.dstStatus));
    if (status.updateEnabled) {
        EnableItem(IDC_UPDATE_DST);
    } else {
        DisableItem(IDC_UPDATE_DST);
        // The disabled button cannot hold the keyboard: the dialog itself
        // takes it (as the system's dialogs do), so that Enter and Escape
        // still reach it.
        SetCanFocus(true);
        SetFocusIgnoringChildren();
    }
}

void CDstStatusDlg::OnUpdateDst(wxCommandEvent&) {
    // The tool runs on this thread: the dialog waits for it.
    const int32_t result = ApplyExpectedRule();
    wxMessageBox(wxString::FromUTF8(UpdateResultText(result)), wxString::FromUTF8(AppName()), wxOK, this);
    RefreshStatus();
}

void CDstStatusDlg::EnableItem(int id) {
    if (wxWindow* item = FindWindow(id)) item->Enable(true);
}

void CDstStatusDlg::DisableItem(int id) {
    if (wxWindow* item = FindWindow(id)) item->Enable(false);
}

void CDstStatusDlg::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // Minimized, the dialog shows its icon in the middle.
    if (IsIconized() && m_hIcon.GetIconCount() > 0) {
        const wxIcon icon = m_hIcon.GetIcon(
            wxSize(wxSystemSettings::GetMetric(wxSYS_ICON_X, this), wxSystemSettings::GetMetric(wxSYS_ICON_Y, this)));
        const wxSize client = GetClientSize();
        dc.DrawIcon(icon, (client.x - icon.GetWidth() + 1) / 2, (client.y - icon.GetHeight() + 1) / 2);
    }
}

void CDstStatusDlg::OnCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            if (IsModal()) EndModal(wxID_CANCEL);
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // A focused button takes Enter itself; anywhere else it is the
            // hidden default button's.
            if (dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
                if (IsModal()) EndModal(wxID_OK);
                return;
            }
            break;
        default:
            break;
    }
    event.Skip();
}

void CDstStatusDlg::OnClose(wxCloseEvent&) {
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        Destroy();
    }
}

}  // namespace zarbdst
