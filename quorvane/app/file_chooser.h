// The file and folder choosers behind the File menu's commands. The window
// asks whichever chooser is installed; by default that is the toolkit's own
// dialogs. GTK's native choosers cannot be driven by a script, so tests
// install a chooser of their own that hands in paths.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace quorvane {

// Texts and filter of the choosers.
extern const wxString FILE_CHOOSER_MESSAGE;    // "Choose a file"
extern const wxString FILE_CHOOSER_WILDCARD;   // "*.xml"
extern const wxString FOLDER_CHOOSER_MESSAGE;  // "Select a directory"

// Open offers existing names (typed names of missing files are accepted
// too); Save does not ask before an existing file is replaced.
enum class FileChoice { Open, Save };

// The wxFileDialog style of each kind of choice.
long FileDialogStyle(FileChoice choice);

class FileChooser {
public:
    virtual ~FileChooser() = default;

    // True when the operator confirmed a choice; path is then the chosen
    // file as a Windows path. False (path untouched) when cancelled.
    virtual bool ChooseFile(wxWindow* parent, FileChoice choice, wxString& path) = 0;
    // The same for a folder.
    virtual bool ChooseFolder(wxWindow* parent, wxString& path) = 0;
};

// The toolkit's file and folder dialogs; the host paths they return are
// handed on in Windows form.
class DialogFileChooser : public FileChooser {
public:
    bool ChooseFile(wxWindow* parent, FileChoice choice, wxString& path) override;
    bool ChooseFolder(wxWindow* parent, wxString& path) override;
};

// The chooser the File menu uses now.
FileChooser& GetFileChooser();
// Installs a chooser (not owned; it must outlive its use) and returns the one
// installed before it; null brings back the toolkit's dialogs.
FileChooser* SetFileChooser(FileChooser* chooser);

// Installs a chooser for the lifetime of this object, then restores the
// previous one.
class ScopedFileChooser {
public:
    explicit ScopedFileChooser(FileChooser& chooser) : m_previous(SetFileChooser(&chooser)) {}
    ~ScopedFileChooser() { SetFileChooser(m_previous); }
    ScopedFileChooser(const ScopedFileChooser&) = delete;
    ScopedFileChooser& operator=(const ScopedFileChooser&) = delete;

private:
    FileChooser* m_previous;
};

}  // namespace quorvane
