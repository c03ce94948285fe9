// The history file of a run: every message of an interactive run, kept so
// that the run resumed after a reboot can show what happened before it.
//
// A text file in the machine's ANSI code page with CR LF line ends; each
// added line is appended in one write. Lines are read back the way a Windows
// text file reader splits them: at CR LF, LF or CR.
#pragma once

#include <vector>

#include <wx/string.h>

namespace quorvane {

class ExecutionHistory {
public:
    explicit ExecutionHistory(const wxString& windowsPath) : m_path(windowsPath) {}

    const wxString& GetPath() const { return m_path; }
    // A regular file exists at the path.
    bool Exists() const;
    // Reads the file's lines; false when it cannot be read.
    bool Open();
    // Creates an empty file (replacing nothing: false when it cannot be made).
    bool Create();
    // Adds a line and appends it to the file. Does nothing while the file
    // is not opened, so a history that could not be read is never written
    // to. False when the file could not be written.
    bool AddLineAndWrite(const wxString& line);
    const std::vector<wxString>& GetLines() const { return m_lines; }
    // Forgets the lines; the file stays.
    void Close();
    // Deletes the file; false when it was not there or cannot be removed.
    bool Remove() const;

    // Splits text into lines at CR LF, LF or CR; a final line end adds no
    // empty line.
    static std::vector<wxString> SplitLines(const wxString& text);

private:
    wxString m_path;
    std::vector<wxString> m_lines;
    bool m_opened = false;
};

}  // namespace quorvane
