// The File menu's commands of the main window: Open, Append, Save as and
// Scan media.
#include <memory>

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "event_log.h"
#include "file_chooser.h"
#include "media_scan.h"
#include "qv_frame.h"
#include "qvn_exception.h"
#include "xml_data.h"

namespace quorvane {

namespace {

// "Resume installation" of the File menu (the first menu of the bar).
void DisableResume(wxFrame* frame, long resumeId) {
    if (wxMenuBar* menuBar = frame->GetMenuBar()) menuBar->GetMenu(0)->Enable(resumeId, false);
}

}  // namespace

void CQVFrame::OnOpen(wxCommandEvent&) {
    wxString path;
    if (!GetFileChooser().ChooseFile(this, FileChoice::Open, path)) return;
    // Whatever happens to the file, the earlier run is no longer the one shown.
    DisableResume(this, ID_RESUME);
    ForgetCancelledApp();

    auto model = std::make_unique<XmlData>();
    try {
        model->AppendFile(path);
        model->RemoveDuplicateApps();
        try {
            SetXmlData(model.get());
        } catch (...) {
            // Once handed over, the document is the window's to delete.
            if (m_xml == model.get()) model.release();
            throw;
        }
        model.release();
        UpdateContinueOption();
    } catch (const qvnException& error) {
        ShowError(error.GetMessage(), true);
    } catch (const wxString& message) {
        ShowError(message, true);
    }
}

void CQVFrame::OnAppend(wxCommandEvent&) {
    // The menu item is offered only while there is a document to append to.
    if (m_xml == nullptr) return;
    wxString path;
    if (!GetFileChooser().ChooseFile(this, FileChoice::Open, path)) return;
    try {
        m_xml->AppendFile(path);
        m_xml->RemoveDuplicateApps();
        SetXmlData(m_xml);
        UpdateContinueOption();
    } catch (const qvnException& error) {
        ShowError(error.GetMessage(), true);
    } catch (const wxString& message) {
        ShowError(message, true);
    }
}

void CQVFrame::OnSaveAs(wxCommandEvent&) {
    wxString path;
    if (!GetFileChooser().ChooseFile(this, FileChoice::Save, path)) return;
    if (m_xml == nullptr) {
        wxMessageBox(wxS("File could not be saved. Please scan media or open an existing file first."),
                     wxS("Save Error"), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    try {
        m_xml->SaveFile(path, true);
    } catch (const qvnXmlIoException& error) {
        ShowError(error.GetMessage(), true);
    }
}

void CQVFrame::OnScanMedia(wxCommandEvent&) {
    try {
        ScanMedia();
    } catch (const wxString& message) {
        ShowScanMediaError(message);
    }
}

void CQVFrame::ScanMedia() {
    wxString folder;
    if (GetFileChooser().ChooseFolder(this, folder)) {
        DisableResume(this, ID_RESUME);
        ForgetCancelledApp();
        delete m_xml;
        m_xml = nullptr;
        m_xml = new XmlData;
        ScanMediaFolder(*m_xml, folder);

        wxArrayString ids;
        m_xml->GetAppIdsNotToInstall(m_xml->GetRoot(), &ids);
        ClearLists();
        FillInstallList(ids);
    }
    UpdateMenu();
}

}  // namespace quorvane
