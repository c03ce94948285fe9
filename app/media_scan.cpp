#include "media_scan.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/regex.h>

#include <simwin/paths.h>

#include "event_log.h"
#include "xml_data.h"

const wxString INSTALLER_FILE_PATTERN(wxS("^.+\\.((exe)|(pl)|(vbs)|(msi)|(bat)|(cmd)|(ps1))$"));

namespace {

std::filesystem::path FileSystemPath(const wxString& hostPath)
{
    return std::filesystem::path(std::string(hostPath.fn_str()));
}

// True when the folder is the same folder as one of the folders whose path
// leads to it: entering it would repeat the walk without end.
bool LeadsBackIntoItself(const wxString& dirname)
{
    const std::filesystem::path folder = FileSystemPath(dirname);
    std::filesystem::path enclosing = folder.parent_path();
    while (!enclosing.empty()) {
        std::error_code error;
        if (std::filesystem::equivalent(enclosing, folder, error))
            return true;
        std::filesystem::path next = enclosing.parent_path();
        if (next == enclosing)
            break;
        enclosing = std::move(next);
    }
    return false;
}

wxString FromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

}  // namespace

DirTraverser::DirTraverser(wxArrayString& files)
    : m_files(files), m_pattern(std::make_unique<wxRegEx>(INSTALLER_FILE_PATTERN, wxRE_ADVANCED))
{
}

DirTraverser::~DirTraverser() = default;

wxDirTraverseResult DirTraverser::OnFile(const wxString& filename)
{
    // Extensions count in any letter case; the path is kept as it was found.
    if (m_pattern->Matches(filename.Lower()))
        m_files.Add(filename);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult DirTraverser::OnDir(const wxString& dirname)
{
    return LeadsBackIntoItself(dirname) ? wxDIR_IGNORE : wxDIR_CONTINUE;
}

wxArrayString DirTraverser::GetFiles() const
{
    return m_files;
}

wxArrayString FindInstallerFiles(const wxString& folder)
{
    wxArrayString found;
    const std::string hostFolder = simwin::toHostPath(std::string(folder.utf8_str()));
    if (hostFolder.empty())
        return found;

    // A folder that cannot be read is passed over without a word, the chosen
    // one as much as any below it.
    wxLogNull quiet;
    wxDir dir(FromUtf8(hostFolder));
    if (!dir.IsOpened())
        return found;

    wxArrayString hostFiles;
    DirTraverser traverser(hostFiles);
    dir.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    for (const wxString& hostFile : traverser.GetFiles())
        found.Add(FromUtf8(simwin::toWindowsPath(std::string(hostFile.utf8_str()))));
    return found;
}

void ScanMediaFolder(XmlData& model, const wxString& folder)
{
    model.CreateFromFiles(FindInstallerFiles(folder));
    model.AssignIds(model.GetRoot());
}

void ShowScanMediaError(const wxString& message)
{
    ShowError(message, true);
    wxMessageBox(message, wxS("Error"), wxOK | wxICON_ERROR, nullptr);
}
