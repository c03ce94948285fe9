#include "file_chooser.h"

#include <string>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include "simwin/paths.h"

namespace quorvane {

const wxString FILE_CHOOSER_MESSAGE(wxS("Choose a file"));
const wxString FILE_CHOOSER_WILDCARD(wxS("*.xml"));
const wxString FOLDER_CHOOSER_MESSAGE(wxS("Select a directory"));

namespace {

// The dialogs show the host's file system; the model speaks Windows paths.
wxString WindowsPathOf(const wxString& hostPath) {
    const std::string windowsPath = simwin::toWindowsPath(std::string(hostPath.utf8_str()));
    return wxString::FromUTF8(windowsPath.data(), windowsPath.size());
}

DialogFileChooser g_dialogChooser;
FileChooser* g_installedChooser = nullptr;

}  // namespace

long FileDialogStyle(FileChoice choice) {
    // Save replaces an existing file without asking.
    return choice == FileChoice::Save ? wxFD_SAVE : wxFD_OPEN;
}

bool DialogFileChooser::ChooseFile(wxWindow* parent, FileChoice choice, wxString& path) {
    wxFileDialog dialog(parent, FILE_CHOOSER_MESSAGE, wxEmptyString, wxEmptyString, FILE_CHOOSER_WILDCARD,
                        FileDialogStyle(choice), wxDefaultPosition, wxDefaultSize);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = WindowsPathOf(dialog.GetPath());
    return true;
}

bool DialogFileChooser::ChooseFolder(wxWindow* parent, wxString& path) {
    wxDirDialog dialog(parent, FOLDER_CHOOSER_MESSAGE, wxEmptyString, wxDD_DEFAULT_STYLE, wxDefaultPosition,
                       wxDefaultSize);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = WindowsPathOf(dialog.GetPath());
    return true;
}

FileChooser& GetFileChooser() { return g_installedChooser != nullptr ? *g_installedChooser : g_dialogChooser; }

FileChooser* SetFileChooser(FileChooser* chooser) {
    FileChooser* previous = g_installedChooser;
    g_installedChooser = chooser;
    return previous;
}

}  // namespace quorvane
