#include "media_scan.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/regex.h>

#include "simwin/files.h"
#include "simwin/paths.h"

#include "event_log.h"
#include "xml_data.h"

namespace quorvane {

const wxString INSTALLER_FILE_PATTERN(wxS("^.+\\.((exe)|(pl)|(vbs)|(msi)|(bat)|(cmd)|(ps1))$"));

namespace {

constexpr unsigned EVERY_ENTRY = simwin::FIND_FILES | simwin::FIND_FOLDERS | simwin::FIND_HIDDEN | simwin::FIND_SYSTEM;

// The folder as Windows names it: a full path, the drive letter in
// capitals, every name as it is written on disk, no closing backslash
// (but for a drive's root).
std::string NamedAsOnDisk(const wxString& folder) {
    std::string full = simwin::getFullPathName(std::string(folder.utf8_str()));
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    size_t rootEnd = 0;  // the root ("C:\" or "\\server\share\") is kept as it is
    if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') {
        full[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(full[0])));
        rootEnd = 3;
    } else if (full.rfind("\\\\", 0) == 0) {
        const size_t share = full.find('\\', 2);
        const size_t end = share == std::string::npos ? std::string::npos : full.find('\\', share + 1);
        rootEnd = end == std::string::npos ? full.size() : end + 1;
    }
    std::string named = full.substr(0, rootEnd);
    size_t start = rootEnd;
    while (start < full.size()) {
        size_t end = full.find('\\', start);
        if (end == std::string::npos) end = full.size();
        const std::string name = full.substr(start, end - start);
        std::vector<simwin::FindData> found;
        simwin::findFiles(named + name, EVERY_ENTRY, &found);
        named += found.size() == 1 ? found.front().name : name;
        if (end < full.size()) named += '\\';
        start = end + 1;
    }
    return named;
}

// What a walk found in one folder, by the folder's path.
struct FolderContent {
    std::vector<std::string> subfolders;
    std::vector<std::string> files;
};

std::string ParentOf(const std::string& path) {
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Each folder's subfolders, walked completely, before its own files.
void Report(const std::map<std::string, FolderContent>& folders, const std::string& folder, DirTraverser& traverser) {
    const auto content = folders.find(folder);
    if (content == folders.end()) return;
    for (const std::string& subfolder : content->second.subfolders)
        if (traverser.OnDir(wxString::FromUTF8(subfolder)) == wxDIR_CONTINUE) Report(folders, subfolder, traverser);
    for (const std::string& file : content->second.files) traverser.OnFile(wxString::FromUTF8(file));
}

}  // namespace

DirTraverser::DirTraverser(wxArrayString& files)
    : m_files(files), m_pattern(std::make_unique<wxRegEx>(INSTALLER_FILE_PATTERN, wxRE_ADVANCED)) {}

DirTraverser::~DirTraverser() = default;

wxDirTraverseResult DirTraverser::OnFile(const wxString& filename) {
    // Extensions count in any letter case; the path is kept as it was found.
    if (m_pattern->Matches(filename.Lower())) m_files.Add(filename);
    return wxDIR_CONTINUE;
}

wxDirTraverseResult DirTraverser::OnDir(const wxString&) {
    // The walk itself never enters a link back into a folder it is inside.
    return wxDIR_CONTINUE;
}

wxArrayString DirTraverser::GetFiles() const { return m_files; }

wxArrayString FindInstallerFiles(const wxString& folder) {
    wxArrayString found;
    const std::string root = NamedAsOnDisk(folder);
    if (!simwin::isDirectory(root)) return found;

    // The walk gives a folder before what it holds; the report wants each
    // folder's subfolders before its files. A folder that cannot be read is
    // passed over without a word, the chosen one as much as any below it.
    const std::string rootKey = root.back() == '\\' ? root.substr(0, root.size() - 1) : root;
    std::map<std::string, FolderContent> folders;
    folders[rootKey];
    simwin::walkFolder(root, EVERY_ENTRY, [&folders](const std::string& path, const simwin::FindData& entry) {
        FolderContent& parent = folders[ParentOf(path)];
        if (entry.attributes & simwin::FILE_ATTRIBUTE_DIRECTORY) {
            parent.subfolders.push_back(path);
            folders[path];
        } else {
            parent.files.push_back(path);
        }
        return true;
    });
    DirTraverser traverser(found);
    Report(folders, rootKey, traverser);
    return found;
}

void ScanMediaFolder(XmlData& model, const wxString& folder) {
    model.CreateFromFiles(FindInstallerFiles(folder));
    model.AssignIds(model.GetRoot());
}

void ShowScanMediaError(const wxString& message) {
    ShowError(message, true);
    wxMessageBox(message, wxS("Error"), wxOK | wxICON_ERROR, nullptr);
}

}  // namespace quorvane
