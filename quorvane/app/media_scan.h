// Scan media: the installer files found below a folder become a new product
// document, one application per file.
#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/string.h>

class wxRegEx;

namespace quorvane {

class XmlData;

// The installer file-name pattern, matched against the whole lower-cased
// path: executables, Perl, VBScript, Windows Installer packages, batch and
// command scripts, PowerShell scripts.
extern const wxString INSTALLER_FILE_PATTERN;

// Collects the full paths of installer files during a folder walk. Every
// folder is entered; the walk itself does not enter one that would lead it
// back into a folder it is already inside (a link to an enclosing folder).
class DirTraverser : public wxDirTraverser {
public:
    explicit DirTraverser(wxArrayString& files);
    ~DirTraverser() override;
    DirTraverser(const DirTraverser&) = delete;
    DirTraverser& operator=(const DirTraverser&) = delete;

    // Keeps the path, as reported, when it names an installer file.
    wxDirTraverseResult OnFile(const wxString& filename) override;
    wxDirTraverseResult OnDir(const wxString& dirname) override;

    wxArrayString GetFiles() const;

private:
    wxArrayString& m_files;
    std::unique_ptr<wxRegEx> m_pattern;
};

// The installer files below a folder (Windows path), as Windows paths, in
// walk order: depth first, each folder's subfolders (walked completely)
// before its own files, each group in the file system's order, hidden ones
// included. A folder that cannot be opened
// (missing, not a folder, no access) gives no files; so does a subfolder
// that cannot be opened.
wxArrayString FindInstallerFiles(const wxString& folder);

// Replaces the model's document by one application per installer file found
// below the folder, in walk order, numbered 1, 2, ..., none of them marked
// for installation yet.
void ScanMediaFolder(XmlData& model, const wxString& folder);

// How a failed scan is reported: to the event log with an error box, then in
// a second box captioned "Error".
void ShowScanMediaError(const wxString& message);

}  // namespace quorvane
